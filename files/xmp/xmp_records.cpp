/*
 * Turns records into leaves by rewriting each key as a path with container markers. SplitXmpKey
 * cuts a key into steps; a container's record notes its marker in a map, and records below it find
 * that marker through PathOf. A container therefore has to come before its contents, as it does in
 * the order of the walk. Arrays left with nothing below them are added in a last pass.
 */
#include "xmp/xmp_records.h"

#include <map>

#include "common/property_path.h"
#include "meridel_host/utf.h"

namespace ipFilesNs {
namespace {

std::u16string Marker(XmpForm form) {
    switch (form) {
        case XmpForm::Struct:
            return u"<xmpstruct>";
        case XmpForm::Bag:
            return u"<xmpbag>";
        case XmpForm::Seq:
            return u"<xmpseq>";
        case XmpForm::Alt:
            return u"<xmpalt>";
        default:
            return {};
    }
}

// Spells the first count steps as one string, such as "dc:a[2]/x:b". Storing and looking up
// markers both use it, so the spellings agree.
std::string PathOf(const std::vector<XmpKeyStep>& steps, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (steps[i].item > 0) {
            path += "[" + std::to_string(steps[i].item) + "]";
        } else if (i == 0) {
            path = steps[i].name;
        } else {
            path += "/" + steps[i].name;
        }
    }
    return path;
}

}  // namespace

bool SplitXmpKey(const std::string& key, std::vector<XmpKeyStep>* steps) {
    if (key.rfind("Xmp.", 0) != 0) return false;
    // The search starts just past "Xmp.". "Xmp.mwg-rs.Regions/mwg-rs:RegionList[1]" gives
    // mwg-rs:Regions, mwg-rs:RegionList and item 1: the first name gets the prefix added, later
    // ones carry their own.
    auto dot = key.find('.', 4);
    if (dot == std::string::npos) return false;
    std::string prefix = key.substr(4, dot - 4);
    std::string rest = key.substr(dot + 1);
    std::size_t i = 0;
    bool first = true;
    while (i < rest.size()) {
        if (rest[i] == '/') {
            ++i;
            continue;
        }
        if (rest[i] == '[') {
            auto close = rest.find(']', i);
            if (close == std::string::npos) return false;
            long n = 0;
            for (std::size_t k = i + 1; k < close; ++k) {
                // n is tested before it grows, so it cannot pass 10,000,009 and fits a 32-bit
                // long.
                if (rest[k] < '0' || rest[k] > '9' || n > 1000000) return false;
                n = n * 10 + (rest[k] - '0');
            }
            // Refuses "[]" and "[0]": items count from 1, and an item of 0 marks a step as a name.
            if (n <= 0) return false;
            steps->push_back({{}, n});
            i = close + 1;
            continue;
        }
        auto end = rest.find_first_of("/[", i);
        if (end == std::string::npos) end = rest.size();
        std::string name = rest.substr(i, end - i);
        if (!name.empty() && name[0] == '?') return false;  // a qualifier
        steps->push_back({first ? prefix + ":" + name : name, 0});
        first = false;
        i = end;
    }
    return !steps->empty();
}

void LeavesFromRecords(const std::vector<XmpRecord>& records, std::vector<XmpLeaf>* leaves) {
    // Markers of the containers seen so far, by path.
    std::map<std::string, std::u16string> markers;
    // Array containers (position among the leaves, path): an empty one becomes a leaf.
    std::vector<std::pair<std::size_t, std::u16string>> arrays;
    for (const auto& r : records) {
        std::vector<XmpKeyStep> steps;
        if (!SplitXmpKey(r.key, &steps)) continue;
        std::u16string path;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (!path.empty()) path += u'/';
            if (steps[i].item > 0) {
                path += TagSelector(static_cast<std::uint32_t>(steps[i].item));
                continue;
            }
            std::u16string marker;
            if (i + 1 == steps.size()) {
                marker = Marker(r.form);
            } else {
                auto it = markers.find(PathOf(steps, i + 1));
                if (it != markers.end()) {
                    // With no container record for this step, the next one decides: an index means
                    // an array, taken as ordered, and a name means a structure.
                    marker = it->second;
                } else if (steps[i + 1].item > 0) {
                    marker = u"<xmpseq>";
                } else {
                    marker = u"<xmpstruct>";
                }
            }
            path += marker + ipHostNs::Utf16FromUtf8(steps[i].name, ipHostNs::Utf8Repair::Latin1);
        }
        if (r.kind == XmpRecord::Kind::Container) {
            markers[PathOf(steps, steps.size())] = Marker(r.form);
            // Remembers where the array's first leaf would land, which is also where an empty
            // array has to be inserted.
            if (r.form != XmpForm::Struct) arrays.push_back({leaves->size(), path});
            continue;
        }
        XmpLeaf leaf;
        leaf.path = std::move(path);
        leaf.isArray = r.kind != XmpRecord::Kind::Text;
        if (leaf.isArray) {
            for (const auto& v : r.values)
                leaf.values.push_back(ipHostNs::Utf16FromUtf8(v, ipHostNs::Utf8Repair::Latin1));
        } else {
            leaf.values.push_back(ipHostNs::Utf16FromUtf8(
                r.values.empty() ? std::string() : r.values[0], ipHostNs::Utf8Repair::Latin1));
        }
        leaves->push_back(std::move(leaf));
    }
    // Goes backwards so that an insertion does not shift the positions still to be handled. An
    // empty inner array is also inserted before the array around it is checked, which then finds a
    // leaf below itself.
    for (auto it = arrays.rbegin(); it != arrays.rend(); ++it) {
        const auto& [at, path] = *it;
        bool hasItems = at < leaves->size() && Below((*leaves)[at].path, path);
        if (!hasItems) leaves->insert(leaves->begin() + static_cast<long>(at), {path, {}, true});
    }
}

}  // namespace ipFilesNs
