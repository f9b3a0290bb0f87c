// Reading fixtures: a JSON description of one file's metadata becomes a metadata object.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fixture_values.h"
#include "json_reader.h"
#include "meridel_host/fixture.h"
#include "meridel_host/utf.h"
#include "metadata_object.h"

namespace ipHostNs {

namespace {

using Kind = JsonValue::Kind;

// The result code is appended even when a reason is known, so codes that share the general
// "failed" text can still be told apart. The buffer needs 11 characters: "0x", eight digits and
// the terminator.
std::string HostResultText(CipResult rc) {
    const char* reason = "failed";
    switch (rc) {
        case kHostAbsent:
            reason = "no such property or element";
            break;
        case kHostInvalidPath:
            reason = "path not valid for the format";
            break;
        case kHostTypeRefused:
            reason = "value of another type refused";
            break;
        case kHostOutOfMemory:
            reason = "out of memory";
            break;
        default:
            break;
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(rc));
    return std::string(reason) + " (" + code + ")";
}

// Loads one document. Helpers report a problem by filling error_ with a position and returning
// false or null, and callers pass that straight up, so the first problem ends the load and is the
// one reported. The error object is only referenced and must outlive the loader.
class FixtureLoader {
  public:
    explicit FixtureLoader(FixtureError& error) : error_(error) {}

    MetadataObject* Load(const JsonValue& document) {
        if (document.kind != Kind::kObject) return Fail(document, "a fixture is a JSON object");
        static const std::set<std::string> kMembers = {
            "format", "subKey", "container", "strictTyping", "packet", "packetHex", "properties"};
        // Unknown members are refused rather than skipped, so a misspelt optional member such as
        // "subkey" is reported instead of silently having no effect.
        if (!CheckMembers(document, kMembers)) return nullptr;

        const JsonValue* format = document.Member("format");
        if (format == nullptr) return Fail(document, "missing member \"format\"");
        std::uint32_t formatCode = 0;
        std::uint32_t subKey = 0;
        if (!ReadCode(*format, formatCode)) return nullptr;
        // An absent sub-key stays 0, but one that is present and malformed fails the load.
        // ReadCode has already filled in the error.
        if (const JsonValue* key = document.Member("subKey"); key && !ReadCode(*key, subKey)) {
            return nullptr;
        }

        // The object is created only after its codes are valid. From here on a failure must give
        // it back through Release, which also discards the properties stored so far.
        auto* metadata = new MetadataObjectImpl(formatCode, subKey);
        if (!Fill(document, *metadata)) {
            metadata->Release();
            return nullptr;
        }
        return metadata;
    }

  private:
    MetadataObject* Fail(const JsonValue& at, std::string message) {
        error_ = {at.line, at.column, std::move(message)};
        return nullptr;
    }

    // The counterpart of Fail for helpers that return bool. It takes a bare position because a
    // JsonMember or a JsonError may supply it as well as a JsonValue.
    bool Refuse(int line, int column, std::string message) {
        error_ = {line, column, std::move(message)};
        return false;
    }

    bool CheckMembers(const JsonValue& object, const std::set<std::string>& allowed) {
        for (const JsonMember& member : object.members) {
            if (allowed.count(member.key) == 0) {
                return Refuse(member.line, member.column, "unknown member \"" + member.key + "\"");
            }
        }
        return true;
    }

    // A format code, sub-key or kind: a JSON integer, or a string holding "0x" hexadecimal or
    // decimal digits (codes read best in hexadecimal).
    bool ReadCode(const JsonValue& json, std::uint32_t& out) {
        std::string text;
        int base = 10;
        if (json.kind == Kind::kNumber) {
            text = json.number;
        } else if (json.kind == Kind::kString) {
            // A lone "0x" is too short to count as a prefix; it is read as decimal and fails at
            // the x. Leading zeros have no octal meaning, so "010" is ten.
            text = Utf8FromUtf16(json.string);
            if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
                text = text.substr(2);
                base = 16;
            }
        }
        std::uint64_t value = 0;
        // JSON kinds other than number and string leave text empty and are refused by this test.
        // Signs, fractions and exponents fail in the loop, since '-', '.' and 'e' are not decimal
        // digits.
        bool ok = !text.empty();
        for (char c : text) {
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) ok = false;
            value = value * base + static_cast<unsigned>(digit < 0 ? 0 : digit);
            // Checking after each digit keeps value below 2^32 before the next multiplication, so
            // the 64-bit sum cannot wrap however long the text is. 4294967295 passes, while
            // 4294967296 fails at its last digit.
            if (value > 0xFFFFFFFFu) ok = false;
            if (!ok) break;
        }
        if (!ok) {
            return Refuse(json.line, json.column,
                          "expected a 32-bit code (an integer or a \"0x...\" string)");
        }
        out = static_cast<std::uint32_t>(value);
        return true;
    }

    // Applies the optional members in a fixed order, whatever their order in the JSON: container,
    // properties, packet, strict typing. A failure can leave the object partly filled, and Load
    // then releases it.
    bool Fill(const JsonValue& document, MetadataObjectImpl& metadata) {
        if (const JsonValue* container = document.Member("container")) {
            if (container->kind != Kind::kObject) {
                return Refuse(container->line, container->column,
                              "\"container\" is an object with \"format\" and \"kind\"");
            }
            if (!CheckMembers(*container, {"format", "kind"})) return false;
            std::uint32_t format = 0;
            std::uint32_t kind = 0;
            const JsonValue* f = container->Member("format");
            const JsonValue* k = container->Member("kind");
            // Either member may be left out and counts as 0, so an empty container object still
            // calls SetContainer with two zeros.
            if ((f && !ReadCode(*f, format)) || (k && !ReadCode(*k, kind))) return false;
            metadata.SetContainer(format, kind);
        }
        if (const JsonValue* properties = document.Member("properties")) {
            if (properties->kind != Kind::kArray) {
                return Refuse(properties->line, properties->column,
                              "\"properties\" is an array of property objects");
            }
            for (const JsonValue& property : properties->items) {
                if (!AddProperty(property, metadata)) return false;
            }
        }
        // The packet last: its node keeps the place that the properties gave it.
        const JsonValue* packet = document.Member("packet");
        const JsonValue* packetHex = document.Member("packetHex");
        if (packet != nullptr && packetHex != nullptr) {
            return Refuse(packetHex->line, packetHex->column,
                          "give either \"packet\" or \"packetHex\", not both");
        }
        if (packet != nullptr) {
            // A JSON escape can produce half of a surrogate pair, which has no UTF-8 form, so such
            // text is refused before the conversion.
            if (packet->kind != Kind::kString || !IsWellFormedUtf16(packet->string)) {
                return Refuse(packet->line, packet->column,
                              "\"packet\" is the packet's text, a string of valid Unicode");
            }
            metadata.SetPacket(Utf8FromUtf16(packet->string));
        }
        if (packetHex != nullptr) {
            Value bytes;
            JsonError error;
            // The hex form goes through the same parser as a "bytes" property and can therefore
            // carry packets that are not valid UTF-8. The prefix added to the message tells the
            // reader which member was meant, as the inner text speaks only of bytes.
            if (!ParseFixtureValue("bytes", *packetHex, bytes, error)) {
                return Refuse(error.line, error.column, "\"packetHex\": " + error.message);
            }
            const std::vector<std::uint8_t> raw = bytes.bytes();
            metadata.SetPacket(std::string(raw.begin(), raw.end()));
        }
        if (const JsonValue* strict = document.Member("strictTyping")) {
            if (strict->kind != Kind::kBool) {
                return Refuse(strict->line, strict->column, "\"strictTyping\" is true or false");
            }
            // Set after the properties and the packet have been stored, so the value given here is
            // not yet in force while the fixture's own content goes in.
            metadata.SetStrictTyping(strict->boolean);
        }
        return true;
    }

    // The shape of the entry is checked first, then its type name, its path and finally its value.
    // Where a member is missing the error points at the property itself, as there is no better
    // position to give.
    bool AddProperty(const JsonValue& property, MetadataObjectImpl& metadata) {
        if (property.kind != Kind::kObject) {
            return Refuse(property.line, property.column,
                          "a property is an object with \"path\", \"type\" and \"value\"");
        }
        if (!CheckMembers(property, {"path", "type", "value"})) return false;
        const JsonValue* path = property.Member("path");
        const JsonValue* type = property.Member("type");
        const JsonValue* value = property.Member("value");
        if (path == nullptr || path->kind != Kind::kString) {
            return Refuse(property.line, property.column, "a property needs a \"path\" string");
        }
        if (type == nullptr || type->kind != Kind::kString) {
            return Refuse(property.line, property.column, "a property needs a \"type\" string");
        }
        const std::string typeName = Utf8FromUtf16(type->string);
        // "node" belongs to the loader alone: it creates a node without a value and is not among
        // the names that IsFixtureTypeName accepts.
        if (typeName != "node" && !IsFixtureTypeName(typeName)) {
            return Refuse(type->line, type->column, "unknown type \"" + typeName + "\"");
        }
        const bool valueless = typeName == "node" || TypeTakesNoValue(typeName);
        if (valueless && value != nullptr) {
            return Refuse(value->line, value->column,
                          "a property of type \"" + typeName + "\" has no \"value\"");
        }
        if (!valueless && value == nullptr) {
            return Refuse(property.line, property.column, "a property needs a \"value\"");
        }

        // The canonical form serves to validate the path and to detect duplicates; the path as
        // written is what goes to AddNode or Store below.
        const auto canonical = CanonicalPath(path->string, metadata.Format());
        if (!canonical) {
            char format[16];
            std::snprintf(format, sizeof format, "0x%03X", metadata.Format());
            return Refuse(path->line, path->column,
                          "path is not valid for format " + std::string(format));
        }
        const auto [first, inserted] = seen_.emplace(*canonical, path->line);
        if (!inserted) {
            return Refuse(path->line, path->column,
                          "duplicate property path (first given on line " +
                              std::to_string(first->second) + ")");
        }

        CipResult rc = 0;
        if (typeName == "node") {
            rc = metadata.AddNode(path->string);
        } else {
            Value parsed;
            JsonError error;
            // After the checks above, a missing value is possible here only for a type that takes
            // none, and an empty Value is stored for it.
            if (value == nullptr) {
                parsed = Value();
            } else if (!ParseFixtureValue(typeName, *value, parsed, error)) {
                // The position comes from the value parser and may lie deeper than the property,
                // for instance at the one bad item of a long array.
                return Refuse(error.line, error.column, error.message);
            }
            rc = metadata.Store(path->string, parsed);
        }
        if (CipFailed(rc)) {
            return Refuse(property.line, property.column,
                          "cannot store the property: " + HostResultText(rc));
        }
        return true;
    }

    FixtureError& error_;
    std::map<std::u16string, int> seen_;  // canonical path -> line of its first entry
};

}  // namespace

// A caller that doesn't want details may pass null, and the messages then go to a local object. On
// success *error is left untouched, so the returned pointer is what tells success from failure.
MetadataObject* LoadFixture(const std::string& json, FixtureError* error) {
    FixtureError ignored;
    FixtureError& out = error != nullptr ? *error : ignored;
    JsonValue document;
    JsonError parseError;
    if (!ParseJson(json, document, parseError)) {
        out = {parseError.line, parseError.column, parseError.message};
        return nullptr;
    }
    // A new loader for each document means the record of seen paths starts out empty.
    return FixtureLoader(out).Load(document);
}

MetadataObject* LoadFixtureFile(const std::string& path, FixtureError* error) {
    // Binary mode hands the parser the file's bytes without newline translation.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Line and column 0 mark an error that has no place in the text, because nothing was read.
        if (error != nullptr) *error = {0, 0, "cannot read " + path};
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return LoadFixture(text.str(), error);
}

}  // namespace ipHostNs
