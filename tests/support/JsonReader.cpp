/*
 * Turns JSON text into a tree of JsonValue objects by recursive descent and gives checked access
 * to the result. One cursor runs forward through the text; the parse methods call each other for
 * nested values and each leaves the cursor just behind what it consumed. The first fault throws,
 * so a caller gets either a whole tree or no value at all. The accessors compare the stored kind
 * before they hand out a member, which turns a wrong assumption in a test into an exception.
 */
#include "JsonReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace glk::test {

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_{text} {}

    JsonValue document() {
        JsonValue value = parseValue();
        // Whitespace may follow the value, but anything else is refused: "1 2" parses 1 and then
        // fails at offset 2.
        skipSpace();
        if (at_ != text_.size()) {
            fail("text after the document");
        }
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("bad JSON at offset " + std::to_string(at_) + ": " + what);
    }

    void skipSpace() {
        // std::isspace is undefined for negative values, which a plain char can hold for bytes
        // from 0x80 up, hence the cast.
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
    }

    // Skips whitespace even when it returns false, so a failure raised right afterwards names the
    // offset of the offending character and not of the gap before it.
    bool take(char expected) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == expected) {
            ++at_;
            return true;
        }
        return false;
    }

    void expect(char expected) {
        if (!take(expected)) {
            fail(std::string{"expected '"} + expected + "'");
        }
    }

    // Matches a prefix only and does not look at what follows. In "nullx" it takes "null", and the
    // leftover x is refused by whichever caller next expects a comma, a bracket or the end.
    bool takeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    // The first character decides the kind. Whatever matches no other kind goes to parseNumber,
    // which therefore also reports stray characters as "expected a value".
    JsonValue parseValue() {
        skipSpace();
        if (at_ >= text_.size()) {
            fail("missing value");
        }
        const char c = text_[at_];
        if (c == '{') {
            return parseObject();
        }
        if (c == '[') {
            return parseArray();
        }
        if (c == '"') {
            return JsonValue::of(parseString());
        }
        if (takeWord("null")) {
            return JsonValue::null();
        }
        if (takeWord("true")) {
            return JsonValue::of(true);
        }
        if (takeWord("false")) {
            return JsonValue::of(false);
        }
        return JsonValue::of(parseNumber());
    }

    JsonValue parseObject() {
        expect('{');
        JsonValue::Object object;
        // The empty object is settled here because the loop below demands a key on every pass;
        // that is also why a trailing comma, as in {"a":1,}, fails.
        if (take('}')) {
            return JsonValue::of(std::move(object));
        }
        do {
            skipSpace();
            std::string key = parseString();
            // Checked explicitly because emplace would silently keep the first value of a repeated
            // key.
            if (object.contains(key)) {
                fail("key \"" + key + "\" twice");
            }
            expect(':');
            // std::move is only a cast here: the key is not moved from until emplace itself runs,
            // after parseValue has returned.
            object.emplace(std::move(key), parseValue());
        } while (take(','));
        expect('}');
        return JsonValue::of(std::move(object));
    }

    JsonValue parseArray() {
        expect('[');
        JsonValue::Array array;
        // As with objects, "[]" needs its own exit; "[1,]" fails because a value must follow the
        // comma.
        if (take(']')) {
            return JsonValue::of(std::move(array));
        }
        do {
            array.push_back(parseValue());
        } while (take(','));
        expect(']');
        return JsonValue::of(std::move(array));
    }

    // Expects the cursor on the opening quote and skips no whitespace itself, so callers do that
    // first.
    std::string parseString() {
        if (at_ >= text_.size() || text_[at_] != '"') {
            fail("expected a string");
        }
        ++at_;
        std::string result;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            // Without the cast, the bytes of UTF-8 sequences would be negative where char is
            // signed and would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in a string");
            }
            if (c == '\\') {
                if (at_ >= text_.size()) {
                    fail("unfinished escape");
                }
                c = text_[at_++];
                switch (c) {
                    case 'n':
                        result += '\n';
                        break;
                    case 't':
                        result += '\t';
                        break;
                    case 'r':
                        result += '\r';
                        break;
                    case 'b':
                        result += '\b';
                        break;
                    case 'f':
                        result += '\f';
                        break;
                    case '"':
                    case '\\':
                    case '/':
                        result += c;
                        break;
                    case 'u':
                        result += parseAsciiEscape();
                        break;
                    default:
                        fail("unknown escape");
                }
            } else {
                result += c;
            }
        }
        if (at_ >= text_.size()) {
            fail("unfinished string");
        }
        ++at_;
        return result;
    }

    // Only the escapes below 0x80 are needed here.
    char parseAsciiEscape() {
        unsigned code = 0;
        const auto [end, error] =
            std::from_chars(text_.data() + at_, text_.data() + std::min(at_ + 4, text_.size()), code, 16);
        if (error != std::errc{} || end != text_.data() + at_ + 4 || code >= 0x80) {
            fail("unsupported \\u escape");
        }
        at_ += 4;
        return static_cast<char>(code);
    }

    double parseNumber() {
        const size_t start = at_;
        // This only gathers characters that may occur in a number; from_chars judges their order.
        // For "1-2" all three are gathered, from_chars stops after the 1, and the mismatch is an
        // error.
        while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) ||
                                      std::string_view{"+-.eE"}.find(text_[at_]) != std::string_view::npos)) {
            ++at_;
        }
        double number = 0.0;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, number);
        if (start == at_ || error != std::errc{} || end != text_.data() + at_) {
            // Rewinds so that the reported offset is where the value begins.
            at_ = start;
            fail("expected a value");
        }
        return number;
    }

    // A view, so the text must outlive the parser; parseJson uses the parser within a single call.
    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

// A string literal would select this overload, since pointer to bool is a standard conversion and
// beats the one to std::string. Pass text as std::string, as parseValue does.
JsonValue JsonValue::of(bool value) {
    JsonValue result;
    result.kind_ = Kind::Boolean;
    result.boolean_ = value;
    return result;
}

JsonValue JsonValue::of(double value) {
    JsonValue result;
    result.kind_ = Kind::Number;
    result.number_ = value;
    return result;
}

JsonValue JsonValue::of(std::string value) {
    JsonValue result;
    result.kind_ = Kind::String;
    result.string_ = std::move(value);
    return result;
}

JsonValue JsonValue::of(Array value) {
    JsonValue result;
    result.kind_ = Kind::Array;
    result.array_ = std::move(value);
    return result;
}

JsonValue JsonValue::of(Object value) {
    JsonValue result;
    result.kind_ = Kind::Object;
    result.object_ = std::move(value);
    return result;
}

// The members of the other kinds keep their defaults, so without this check a wrong access would
// quietly read false, 0 or an empty container.
void JsonValue::require(Kind kind, const char* name) const {
    if (kind_ != kind) {
        throw std::runtime_error(std::string{"JSON value is not "} + name);
    }
}

bool JsonValue::boolean() const {
    require(Kind::Boolean, "a boolean");
    return boolean_;
}

double JsonValue::number() const {
    require(Kind::Number, "a number");
    return number_;
}

const std::string& JsonValue::string() const {
    require(Kind::String, "a string");
    return string_;
}

const JsonValue::Array& JsonValue::array() const {
    require(Kind::Array, "an array");
    return array_;
}

const JsonValue::Object& JsonValue::object() const {
    require(Kind::Object, "an object");
    return object_;
}

bool JsonValue::has(const std::string& key) const { return object().contains(key); }

// Throws for a missing key, unlike std::map's operator[], which would insert one. The reference
// points into this value and is valid only as long as it lives.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    const Object& members = object();
    const auto found = members.find(key);
    if (found == members.end()) {
        throw std::runtime_error("JSON object has no \"" + key + "\"");
    }
    return found->second;
}

JsonValue parseJson(std::string_view text) { return Parser{text}.document(); }

}  // namespace glk::test
