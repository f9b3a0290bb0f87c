#include "xmp_regions.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

// One region item's fields, by their path below the item, with the array markers dropped
// ("mwg-rs:Area/stArea:x").
using Fields = std::map<std::string, std::string>;

// The steps of a property path with the "<xmpbag>"-style markers dropped.
std::vector<std::string> Steps(std::u16string_view path) {
    std::vector<std::string> steps;
    while (!path.empty()) {
        const std::size_t slash = path.find(u'/');
        std::u16string_view step = path.substr(0, slash);
        if (step.starts_with(u'<') && step.find(u'>') != std::u16string_view::npos)
            step = step.substr(step.find(u'>') + 1);
        steps.push_back(Utf8(std::u16string(step)));
        if (slash == std::u16string_view::npos) break;
        path = path.substr(slash + 1);
    }
    return steps;
}

// The item number of a "{uint=0x0001}" step, or 0.
unsigned long ItemNumber(const std::string& step) {
    constexpr std::string_view kOpen = "{uint=";
    if (!step.starts_with(kOpen) || !step.ends_with('}')) return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(step.c_str() + kOpen.size(), &end, 0);
    return end != nullptr && *end == '}' ? n : 0;
}

// The items of the array at `list` (a top-level property and its array field), in item order.
std::map<unsigned long, Fields> Items(const ipHostNs::MetadataObject& metadata,
                                      const std::u16string& root, std::string_view top,
                                      std::string_view list) {
    std::map<unsigned long, Fields> items;
    // Most files have no such list: the top-level names tell without walking every property.
    bool listed = false;
    for (std::u16string_view child : metadata.ChildNames(root.substr(0, root.size() - 1))) {
        if (child.starts_with(u'<') && child.find(u'>') != std::u16string_view::npos)
            child = child.substr(child.find(u'>') + 1);
        listed = listed || Utf8(std::u16string(child)) == top;
    }
    if (!listed) return items;
    for (const auto& [path, value] : metadata.Properties()) {
        if (!path.starts_with(root) || value.strings().empty()) continue;
        const std::vector<std::string> steps = Steps(std::u16string_view(path).substr(root.size()));
        if (steps.size() < 4 || steps[0] != top || steps[1] != list) continue;
        const unsigned long item = ItemNumber(steps[2]);
        if (item == 0) continue;
        std::string field = steps[3];
        for (std::size_t i = 4; i < steps.size(); ++i)
            field += "/" + steps[i];
        items[item][field] = Utf8(value.strings().front());
    }
    return items;
}

std::optional<double> Decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    while (end != nullptr && *end == ' ')
        ++end;
    if (end == nullptr || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

double Tidy(double v) {
    return std::round(v * 1e6) / 1e6;
}

const std::string* Field(const Fields& fields, const std::string& name) {
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

Json Region(const std::string* name, const char* type, double x, double y, double w, double h) {
    Json region = Json::object();
    region["name"] = name != nullptr && !name->empty() ? Json(*name) : Json();
    region["type"] = type;
    region["x"] = Tidy(x);
    region["y"] = Tidy(y);
    region["w"] = Tidy(w);
    region["h"] = Tidy(h);
    return region;
}

// mwg-rs:RegionList items: an area (centre and size) in normalised units; an area given in
// another unit, or missing a coordinate, is left out.
Json MwgRegions(const ipHostNs::MetadataObject& metadata, const std::u16string& root) {
    Json list = Json::array();
    static const char* const kTypes[] = {"Face", "Pet", "Focus", "BarCode"};
    for (const auto& [item, fields] :
         Items(metadata, root, "mwg-rs:Regions", "mwg-rs:RegionList")) {
        if (const std::string* unit = Field(fields, "mwg-rs:Area/stArea:unit");
            unit != nullptr && *unit != "normalized")
            continue;
        std::optional<double> area[4];
        const char* const kArea[] = {"x", "y", "w", "h"};
        bool complete = true;
        for (int i = 0; i < 4; ++i) {
            const std::string* text = Field(fields, std::string("mwg-rs:Area/stArea:") + kArea[i]);
            area[i] = text != nullptr ? Decimal(*text) : std::nullopt;
            complete = complete && area[i].has_value();
        }
        if (!complete) continue;
        // The types the policy's record knows; another or none reads as a face, as it does.
        const char* type = kTypes[0];
        if (const std::string* t = Field(fields, "mwg-rs:Type"))
            for (const char* known : kTypes)
                if (*t == known) type = known;
        list.push_back(
            Region(Field(fields, "mwg-rs:Name"), type, *area[0], *area[1], *area[2], *area[3]));
    }
    return list;
}

// MPRI:Regions items: MPReg:Rectangle "x, y, w, h" with x, y the top-left corner, normalised;
// each is a person, named by MPReg:PersonDisplayName.
Json MicrosoftPhotoRegions(const ipHostNs::MetadataObject& metadata, const std::u16string& root) {
    Json list = Json::array();
    for (const auto& [item, fields] : Items(metadata, root, "MP:RegionInfo", "MPRI:Regions")) {
        const std::string* rectangle = Field(fields, "MPReg:Rectangle");
        if (rectangle == nullptr) continue;
        std::vector<double> part;
        bool valid = true;
        for (std::size_t from = 0; valid;) {
            const std::size_t comma = rectangle->find(',', from);
            std::string text =
                rectangle->substr(from, comma == std::string::npos ? comma : comma - from);
            text.erase(0, text.find_first_not_of(' '));
            const auto v = Decimal(text);
            valid = v.has_value();
            if (valid) part.push_back(*v);
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        if (!valid || part.size() != 4) continue;
        const double w = part[2], h = part[3];
        list.push_back(Region(Field(fields, "MPReg:PersonDisplayName"), "Face", part[0] + w / 2,
                              part[1] + h / 2, w, h));
    }
    return list;
}

}  // namespace

Json XmpRegions(const ipHostNs::MetadataObject& metadata) {
    const auto root = ipHostNs::CanonicalPath(u"/$(XMP)", metadata.Format());
    if (!root) return Json::array();
    const std::u16string prefix = *root + u"/";
    Json mwg = MwgRegions(metadata, prefix);
    if (!mwg.empty()) return mwg;
    return MicrosoftPhotoRegions(metadata, prefix);
}

}  // namespace ipReportNs
