#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glk {

// Builds one indented JSON document. Inside an object every value is preceded by key();
// commas and indentation follow from the nesting. Numbers that JSON cannot carry (NaN,
// infinities) are written as null.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& key(std::string_view name);
    JsonWriter& string(std::string_view text);
    JsonWriter& number(double value);
    JsonWriter& integer(int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    // The document so far, ending with a newline once the outermost object is closed.
    const std::string& text() const { return text_; }

    static std::string quoted(std::string_view text);

private:
    void beforeValue();
    void newline();

    std::string text_;
    // One entry per open object: whether it has a member yet.
    std::vector<bool> hasMembers_;
    bool afterKey_ = false;
};

}  // namespace glk
