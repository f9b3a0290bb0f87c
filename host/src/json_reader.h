// A small strict JSON reader (RFC 8259) for fixtures: every value keeps the line and column
// where it starts, so that a fixture error can point at the text that caused it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ipHostNs {

struct JsonMember;

struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

    Kind kind = Kind::kNull;
    int line = 0;
    int column = 0;
    bool boolean = false;
    std::string number;               // the number as written, for exact conversion later
    std::u16string string;            // UTF-16; "\uD800" escapes may leave lone surrogates
    std::vector<JsonValue> items;     // array elements
    std::vector<JsonMember> members;  // object members in document order

    const JsonValue* Member(std::string_view key) const;
};

struct JsonMember {
    std::string key;  // UTF-8
    int line = 0;
    int column = 0;
    JsonValue value;
};

struct JsonError {
    int line = 0;
    int column = 0;
    std::string message;
};

// Parses one JSON text (surrounding white space allowed). Refuses duplicate keys, nesting
// deeper than 64 levels, malformed UTF-8 and anything RFC 8259 does not allow.
bool ParseJson(std::string_view text, JsonValue& out, JsonError& error);

}  // namespace ipHostNs
