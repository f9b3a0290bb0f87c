// Output of the tool: readable text by default, JSON with --json.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "meridel_host/value.h"

namespace meridel_tool {

// A JSON object built member by member (nlohmann-json underneath), keys in insertion order;
// add() takes a value that is already JSON text.
class JsonObject {
  public:
    JsonObject& add(const std::string& key, const std::string& rawJson);
    JsonObject& addString(const std::string& key, const std::string& text);
    JsonObject& addNumber(const std::string& key, long long number);
    std::string str() const;

  private:
    nlohmann::ordered_json members_ = nlohmann::ordered_json::object();
};
std::string JsonArray(const std::vector<std::string>& rawItems);
std::string JsonString(const std::string& text);

std::string HexBytes(const std::vector<std::uint8_t>& bytes);
std::string ResultText(std::int32_t rc);  // "0x8020E000 NothingToDo"

// What changed between two snapshots of a metadata object's properties.
struct MetadataChange {
    std::string kind;  // "added", "removed", "changed"
    std::string path;
    std::string before;
    std::string after;
};
std::vector<MetadataChange> Diff(const std::map<std::u16string, ipHostNs::Value>& before,
                                 const std::map<std::u16string, ipHostNs::Value>& after);

}  // namespace meridel_tool
