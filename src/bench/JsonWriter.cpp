/*
 * Appends JSON text piece by piece to one growing string. Two pieces of state decide what may come
 * next: a stack with one flag per open object, and a flag that is set between a key and its value.
 * Values pass through one check that uses up the pending key, while keys and closing braces
 * consult the stack to place commas and line breaks. A call out of order throws std::logic_error
 * before it adds any text.
 */
#include "bench/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace glk {

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    text_ += '{';
    hasMembers_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    if (hasMembers_.empty() || afterKey_) {
        throw std::logic_error("JSON object closed where it cannot be");
    }
    const bool hadMembers = hasMembers_.back();
    // Popped before the line break, so the brace lines up with the line that opened the object; an
    // object without members stays {}.
    hasMembers_.pop_back();
    if (hadMembers) {
        newline();
    }
    text_ += '}';
    if (hasMembers_.empty()) {
        text_ += '\n';
    }
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    if (hasMembers_.empty() || afterKey_) {
        throw std::logic_error("JSON key outside an object");
    }
    if (hasMembers_.back()) {
        text_ += ',';
    }
    hasMembers_.back() = true;
    newline();
    text_ += quoted(name);
    text_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    beforeValue();
    text_ += quoted(text);
    return *this;
}

JsonWriter& JsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        // null() uses up the pending key itself; calling beforeValue() first would make its check
        // throw.
        return null();
    }
    beforeValue();
    // to_chars writes the shortest text that reads back as the same double, at most 24 characters,
    // and no terminator, hence the end pointer.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text_.append(buffer, result.ptr);
    return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
    beforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    text_ += "null";
    return *this;
}

std::string JsonWriter::quoted(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string result = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes are negative and would be taken for control characters
        // below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20) {
            result += "\\u00";
            result += HEX[byte >> 4];
            result += HEX[byte & 0xF];
        } else {
            result += c;  // UTF-8 passes through unchanged
        }
    }
    result += '"';
    return result;
}

void JsonWriter::beforeValue() {
    // A value stands either after a key or alone as the whole document.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty() || !text_.empty()) {
        throw std::logic_error("JSON value without a key");
    }
}

void JsonWriter::newline() {
    text_ += '\n';
    text_.append(hasMembers_.size() * 2, ' ');
}

}  // namespace glk
