#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace glk::test {

// A parsed JSON value, enough to check documents that the program's tools write.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue>;

    static JsonValue null() { return JsonValue{}; }
    static JsonValue of(bool value);
    static JsonValue of(double value);
    static JsonValue of(std::string value);
    static JsonValue of(Array value);
    static JsonValue of(Object value);

    bool isNull() const { return kind_ == Kind::Null; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isObject() const { return kind_ == Kind::Object; }
    // These throw std::runtime_error when the value is of another kind.
    bool boolean() const;
    double number() const;
    const std::string& string() const;
    const Array& array() const;
    const Object& object() const;
    bool has(const std::string& key) const;
    const JsonValue& operator[](const std::string& key) const;

private:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    void require(Kind kind, const char* name) const;

    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    double number_ = 0.0;
    std::string string_;
    Array array_;
    Object object_;
};

// Parses one whole document; throws std::runtime_error naming the offset of the first fault.
JsonValue parseJson(std::string_view text);

}  // namespace glk::test
