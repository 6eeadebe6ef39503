#pragma once

#include <optional>
#include <span>
#include <string>

namespace glk {

// The checks on a PLY file (ascii or binary) that keep the import library's PLY reader from
// allocating what the file only declares, from looping for ever, and from writing past what it
// allocated. The reader trusts the header's element counts and each list's entry count, and
// allocates for them before it finds that the data is not there; it spins without end on a
// header that never ends; and it sizes its vertex and face arrays by the first element of each
// kind, then fills them from every element of that kind.
//
// To judge a file exactly as that reader will read it, the header and the data are walked with
// the reader's own buffering and tokenising (the library's public parsing helpers), including
// its habits of reading on past the end of a line or of the file; only what the reader keeps is
// left out. The walk costs time in proportion to the file.
class PlyScreen {
public:
    // Why the reader must not be given these bytes, or nothing. Bytes whose first line, as the
    // reader reads it (after any line ends and zero bytes), does not begin with "ply" pass: the
    // reader refuses them itself.
    static std::optional<std::string> refusal(std::span<const unsigned char> bytes);
};

}  // namespace glk
