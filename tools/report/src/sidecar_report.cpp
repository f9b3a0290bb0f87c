// The info report of a file merged with its sidecar's: the sidecar's values win for the facts
// it holds; the file keeps what only its own bytes can say (its image's size, its thumbnail, the
// policy's records).
#include <set>
#include <string_view>

#include "meridel_report/report.h"

namespace ipReportNs {
namespace {

// Keys that describe the file itself, not a fact a sidecar can hold.
bool FileOnly(std::string_view key) {
    static const std::set<std::string_view> kKeys = {
        "file",        "file_bytes", "ok",     "error",     "skipped", "format",
        "format_name", "width",      "height", "thumbnail", "records", "sources"};
    return kKeys.contains(key);
}

// Keys that travel together: a sidecar's capture time brings every capture_* key with it (its
// offset, its UTC time), its orientation code the rotation that follows from it.
std::string_view GroupOf(std::string_view key) {
    if (key.starts_with("capture_")) return "capture_time";
    if (key == "rotation") return "orientation";
    return key;
}

bool Holds(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !((value.is_array() || value.is_object()) && value.empty());
}

}  // namespace

Json MergeSidecarReport(const Json& file, const Json& sidecar, const std::string& sidecarName) {
    if (!file.is_object() || !file.value("ok", false)) return file;
    Json merged = file;
    Json sources = Json::object();
    const bool usable = sidecar.is_object() && sidecar.value("ok", false);
    for (auto it = file.begin(); it != file.end(); ++it) {
        const std::string& key = it.key();
        if (FileOnly(key)) continue;
        const std::string group(GroupOf(key));
        const bool fromSidecar = usable && sidecar.contains(group) && Holds(sidecar[group]);
        if (fromSidecar) {
            merged[key] = sidecar.contains(key) ? sidecar[key] : Json();
            if (Holds(merged[key])) sources[key] = sidecarName;
        } else if (Holds(it.value())) {
            sources[key] = "file";
        }
    }
    if (!usable) {
        const Json error = sidecar.is_object() ? sidecar.value("error", Json()) : Json();
        sources["error"] = error.is_string() ? error : Json(sidecarName + ": cannot be read");
    }
    merged["sources"] = std::move(sources);
    return merged;
}

}  // namespace ipReportNs
