// Typed values in fixtures: the type names ("uint16", "urational[]", "bytes", ...) and the
// JSON form of each value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json_reader.h"
#include "meridel_host/value.h"

namespace ipHostNs {

// The fixture type name of a value that has a text form of its own; nullopt for interface
// values (an object is written as "object" with the bytes it saves, see SaveFixture).
std::optional<std::string> FixtureTypeName(const Value& value);

// True for a name of a value type ("uint16", "string[]", "bytes", "object", "empty", ...).
bool IsFixtureTypeName(std::string_view typeName);

// True for a type name that takes no "value" member ("empty").
bool TypeTakesNoValue(std::string_view typeName);

// Builds the value that the JSON text gives for the type; on failure fills error with the
// position of the offending text. An "object" becomes a new host packet object that saves the
// given bytes.
bool ParseFixtureValue(std::string_view typeName, const JsonValue& json, Value& out,
                       JsonError& error);

// Appends the JSON form of a value whose FixtureTypeName exists.
void AppendFixtureValue(std::string& out, const Value& value);

// Appends bytes as a JSON string of hexadecimal digit pairs (the form of "bytes" and "object").
void AppendHexBytes(std::string& out, std::string_view bytes);

}  // namespace ipHostNs
