/*
 * Moves XMP between packets and a metadata object. LoadXmpPacket decodes a packet and stores each
 * leaf under a prefix; the two XmpLeavesOf functions go the other way, from the object's nodes or
 * from a property map. PlanXmpRewrite decodes the original packet, compares it with the leaves the
 * metadata holds now, and lists the top-level names that differ. The comparison is by path, so it
 * needs the prefix the leaves were stored under.
 */
#include "xmp/xmp_room.h"

#include <map>
#include <set>

#include "meridel_host/utf.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

// Looks at the last step alone: "<xmpbag>dc:subject" is an array,
// "<xmpbag>dc:subject/{uint=0x0001}" is an item of one.
bool IsArrayName(std::u16string_view path) {
    auto slash = path.rfind(u'/');
    auto last = path.substr(slash == std::u16string_view::npos ? 0 : slash + 1);
    return last.starts_with(u"<xmpbag>") || last.starts_with(u"<xmpseq>") ||
           last.starts_with(u"<xmpalt>");
}

bool IsAltName(std::u16string_view path) {
    auto slash = path.rfind(u'/');
    return path.substr(slash == std::u16string_view::npos ? 0 : slash + 1).starts_with(u"<xmpalt>");
}

std::u16string TextOf(const Value& v, std::uint32_t i) {
    Value e = v.element(i);
    switch (e.baseType()) {
        case CipVT_String:
            return e.strings().empty() ? std::u16string() : e.strings()[0];
        case CipVT_Int8:
        case CipVT_Int16:
        case CipVT_Int32:
        case CipVT_Int64:
            // Signed types are cast to a signed integer before printing, so that a negative number
            // keeps its minus sign.
            return ipHostNs::Utf16FromUtf8(
                std::to_string(static_cast<std::int64_t>(e.numbers()[0])),
                ipHostNs::Utf8Repair::Latin1);
        case CipVT_UInt8:
        case CipVT_UInt16:
        case CipVT_UInt32:
        case CipVT_UInt64:
            return ipHostNs::Utf16FromUtf8(std::to_string(e.numbers()[0]),
                                           ipHostNs::Utf8Repair::Latin1);
        default: {
            auto text = e.describe();
            return ipHostNs::Utf16FromUtf8(text, ipHostNs::Utf8Repair::Latin1);
        }
    }
}

using LeafMap = std::map<std::u16string, std::vector<XmpLeaf>>;

LeafMap ByTop(const std::vector<XmpLeaf>& leaves) {
    LeafMap out;
    for (const auto& leaf : leaves)
        out[XmpTopName(leaf.path)].push_back(leaf);
    return out;
}

// Compares values by path, whatever the order of the leaves, and leaves isArray out. If a path
// occurs twice its last values count, though the size check still sees the extra leaf.
bool SameLeaves(const std::vector<XmpLeaf>& a, const std::vector<XmpLeaf>& b) {
    if (a.size() != b.size()) return false;
    std::map<std::u16string, std::vector<std::u16string>> x, y;
    for (const auto& l : a)
        x[l.path] = l.values;
    for (const auto& l : b)
        y[l.path] = l.values;
    return x == y;
}

}  // namespace

Status LoadXmpPacket(std::string_view packet, std::u16string_view prefix,
                     ipHostNs::MetadataObject* metadata) {
    std::vector<XmpLeaf> leaves;
    Status decoded = DecodeXmp(packet, &leaves);
    // Set before the status is checked, so the object gets the packet even when it cannot be
    // decoded.
    metadata->SetPacket(std::string(packet));
    if (!decoded.ok()) return decoded;
    std::u16string root(prefix);
    for (const auto& leaf : leaves) {
        std::u16string path = root + u"/" + leaf.path;
        Value value;
        // A language alternative with a single text is stored as a plain string, one with several
        // as a string array. XmpLeavesOf gets the array flag back from the path's marker.
        if (leaf.isArray && IsAltName(leaf.path) && leaf.values.size() == 1)
            value = Value::String(leaf.values[0]);
        else if (leaf.isArray)
            value = Value::StringArray(leaf.values);
        else
            value = Value::String(leaf.values.empty() ? std::u16string() : leaf.values[0]);
        // A failure here ends the load, and the leaves stored before it remain in the object.
        CipResult rc = metadata->Store(path, value);
        if (rc != 0)
            return Status::Error("XMP property " + ipHostNs::Utf8FromUtf16(leaf.path) +
                                 " could not be stored");
    }
    return Status::Ok();
}

std::vector<XmpLeaf> XmpLeavesOf(const ipHostNs::MetadataObject& metadata,
                                 std::u16string_view prefix) {
    std::vector<XmpLeaf> out;
    std::u16string root = std::u16string(prefix) + u"/";
    for (const auto& node : metadata.Nodes()) {
        if (!node.path.starts_with(root) || !node.value || node.derived) continue;
        XmpLeaf leaf;
        leaf.path = node.path.substr(root.size());
        const Value& v = *node.value;
        // An emptied property gives no leaf, so PlanXmpRewrite sees it as missing and lists its
        // top-level name if the packet had it.
        if (v.baseType() == CipVT_Empty || v.baseType() == CipVT_Interface) continue;
        for (std::uint32_t i = 0; i < v.count(); ++i)
            leaf.values.push_back(TextOf(v, i));
        leaf.isArray = IsArrayName(leaf.path);
        // Without an array marker the path names a single value, so just the first one is kept.
        if (!leaf.isArray && leaf.values.size() > 1) leaf.values.resize(1);
        out.push_back(std::move(leaf));
    }
    return out;
}

std::vector<XmpLeaf> XmpLeavesOf(const std::map<std::u16string, ipHostNs::Value>& properties,
                                 std::u16string_view prefix) {
    std::vector<XmpLeaf> out;
    const std::u16string root = std::u16string(prefix) + u"/";
    // The map is sorted, so the paths under root stand together and the loop can stop at the first
    // one outside.
    for (auto it = properties.lower_bound(root); it != properties.end(); ++it) {
        const auto& [path, v] = *it;
        if (!path.starts_with(root)) break;
        if (v.baseType() == CipVT_Empty || v.baseType() == CipVT_Interface) continue;
        auto slash = path.rfind(u'/');
        // The slash is always found, because root ends in one. Where "<xmpbag>dc:subject" holds a
        // value, its "{uint=0x0001}" entry is skipped, or that item would be given twice; items of
        // an array without a value stay as leaves.
        if (std::u16string_view(path).substr(slash + 1).starts_with(u"{uint=")) {
            auto parent = properties.find(path.substr(0, slash));
            if (parent != properties.end() && parent->second.baseType() != CipVT_Empty)
                continue;  // an item of an array that holds a value
        }
        XmpLeaf leaf;
        leaf.path = path.substr(root.size());
        for (std::uint32_t i = 0; i < v.count(); ++i)
            leaf.values.push_back(TextOf(v, i));
        leaf.isArray = IsArrayName(leaf.path);
        if (!leaf.isArray && leaf.values.size() > 1) leaf.values.resize(1);
        out.push_back(std::move(leaf));
    }
    return out;
}

XmpRewrite PlanXmpRewrite(std::string_view originalPacket, const ipHostNs::MetadataObject& metadata,
                          std::u16string_view prefix) {
    std::vector<XmpLeaf> before;
    if (!originalPacket.empty()) {
        Status decoded = DecodeXmp(originalPacket, &before);
        // A packet that cannot be decoded counts as empty, so each top-level name in the metadata
        // is then listed as new.
        if (!decoded.ok()) before.clear();
    }
    for (auto& leaf : before)
        leaf.isArray = IsArrayName(leaf.path);
    XmpRewrite plan;
    plan.leaves = XmpLeavesOf(metadata, prefix);
    LeafMap a = ByTop(before), b = ByTop(plan.leaves);
    // Finds the names that are gone or changed; the loop after it finds the added ones. Markers
    // are part of the name, so turning "<xmpbag>x:a" into "<xmpseq>x:a" lists both.
    for (const auto& [top, leaves] : a)
        if (!b.count(top) || !SameLeaves(leaves, b[top])) plan.tops.insert(top);
    for (const auto& [top, leaves] : b)
        if (!a.count(top)) plan.tops.insert(top);
    return plan;
}

}  // namespace ipFilesNs
