/*
 * Formats results for printing: JSON values, spaced hex bytes, result codes and the differences
 * between two property maps. JSON passes between the helpers as text, so what JsonString,
 * JsonArray or str() returns can go into add() or JsonArray, which parse it again. Malformed JSON
 * text makes that parse throw.
 */
#include "output.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "meridel/result_codes.h"
#include "record_text.h"

namespace meridel_tool {

std::string JsonString(const std::string& text) {
    // The replace handler turns invalid UTF-8 into U+FFFD where the default one would throw;
    // indent -1 keeps the text on one line.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

JsonObject& JsonObject::add(const std::string& key, const std::string& rawJson) {
    members_[key] = nlohmann::ordered_json::parse(rawJson);
    return *this;
}
JsonObject& JsonObject::addString(const std::string& key, const std::string& text) {
    members_[key] = text;
    return *this;
}
JsonObject& JsonObject::addNumber(const std::string& key, long long number) {
    members_[key] = number;
    return *this;
}
std::string JsonObject::str() const {
    return members_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonArray(const std::vector<std::string>& rawItems) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const std::string& raw : rawItems)
        items.push_back(nlohmann::ordered_json::parse(raw));
    return items.dump();
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Room for two digits and a separator per byte: {0x0A, 0xFF} becomes "0a ff".
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(' ');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

std::string ResultText(std::int32_t rc) {
    const char* name = cip::ResultName(rc);
    // Without the unsigned cast a negative code would sign-extend to 64 bits and print as
    // 0xFFFFFFFF8020E000 instead of 0x8020E000.
    std::string text = Hex(static_cast<std::uint32_t>(rc), 8);
    if (name != nullptr) text += std::string(" ") + name;
    return text;
}

// The first pass finds removed and changed paths, the second added ones, so additions come last,
// each pass in key order.
std::vector<MetadataChange> Diff(const std::map<std::u16string, ipHostNs::Value>& before,
                                 const std::map<std::u16string, ipHostNs::Value>& after) {
    std::vector<MetadataChange> changes;
    for (const auto& [path, value] : before) {
        auto it = after.find(path);
        if (it == after.end()) {
            changes.push_back({"removed", Utf8(path), value.describe(), ""});
        } else if (!(it->second == value)) {
            changes.push_back({"changed", Utf8(path), value.describe(), it->second.describe()});
        }
    }
    for (const auto& [path, value] : after) {
        if (before.find(path) == before.end()) {
            changes.push_back({"added", Utf8(path), "", value.describe()});
        }
    }
    return changes;
}

}  // namespace meridel_tool
