#include "output.h"

#include <cstdio>

#include "meridel/result_codes.h"
#include "record_text.h"

namespace meridel_tool {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (ch < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(ch));
                }
        }
    }
    return out + "\"";
}

JsonObject& JsonObject::add(const std::string& key, const std::string& rawJson) {
    members_.emplace_back(key, rawJson);
    return *this;
}
JsonObject& JsonObject::addString(const std::string& key, const std::string& text) {
    return add(key, JsonString(text));
}
JsonObject& JsonObject::addNumber(const std::string& key, long long number) {
    return add(key, std::to_string(number));
}
std::string JsonObject::str() const {
    std::string out = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ", ";
        out += JsonString(members_[i].first) + ": " + members_[i].second;
    }
    return out + "}";
}

std::string JsonArray(const std::vector<std::string>& rawItems) {
    std::string out = "[";
    for (std::size_t i = 0; i < rawItems.size(); ++i) {
        if (i) out += ", ";
        out += rawItems[i];
    }
    return out + "]";
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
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
    std::string text = Hex(static_cast<std::uint32_t>(rc), 8);
    if (name != nullptr) text += std::string(" ") + name;
    return text;
}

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
