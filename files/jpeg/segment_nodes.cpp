/*
 * Presents the segments of a parsed JPEG as metadata nodes and carries edits of those nodes back
 * into the file. Loading runs NodesOf over the segments and stores the result under a prefix.
 * Applying sorts two property snapshots by node name with Collect, compares them name by name, and
 * turns a difference into a call on the JpegFile or into an error. Both directions share the
 * naming rules, so a new node name in NodesOf must also be known to the apply side, or its changes
 * are passed over. The embedded variants add a parse before and, for changes, a rebuild after.
 */
#include "jpeg/segment_nodes.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "meridel_host/utf.h"

namespace ipFilesNs {

namespace {

using ipHostNs::Value;
using Bytes = std::vector<std::uint8_t>;

std::u16string Ascii(std::string_view text) {
    return {text.begin(), text.end()};
}

// The canonical name of a component: "[k]name", or "name" for the first instance.
std::u16string Indexed(std::u16string_view name, std::uint32_t index) {
    std::u16string out;
    if (index != 0) out = u"[" + Ascii(std::to_string(index)) + u"]";
    out += name;
    return out;
}

// Marker 0xC2 splits into the nibbles c and 2 and gives "{uint=0xffc2}".
std::u16string MarkerTag(std::uint8_t marker) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    return std::u16string(u"{uint=0xff") + kHex[marker >> 4] + kHex[marker & 15] + u"}";
}

// The node name of a segment whose payload is one node of its own, "" for the others.
std::u16string PayloadNodeName(std::uint8_t marker) {
    using namespace jpegMarker;
    switch (marker) {
        case kSoi:
            return u"soi";
        case kEoi:
            return u"eoi";
        case kDqt:
            return u"dqt";
        case kDht:
            return u"dht";
        case kDri:
            return u"dri";
        case kSos:
            return u"sos";
        case kCom:
            return u"com";
        case kApp0:
            return u"app0";
        case kApp14:
            return u"app14";
        // These three carry several kinds of payload, told apart by a prefix, so NodesOf names
        // their nodes itself.
        case kApp1:
        case kApp2:
        case kApp13:
            return u"";
        default:
            break;
    }
    if (marker >= kApp0 && marker <= 0xEF) return u"app" + Ascii(std::to_string(marker - kApp0));
    return MarkerTag(marker);
}

// Application and comment payloads that an edit may replace, by node name.
std::optional<std::uint8_t> EditableMarker(std::u16string_view name) {
    if (name == u"com") return jpegMarker::kCom;
    if (name.size() < 4 || name.substr(0, 3) != u"app") return std::nullopt;
    unsigned n = 0;
    for (char16_t c : name.substr(3)) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c - u'0');
        // Leaving inside the loop keeps n small however many digits the name has.
        if (n > 15) return std::nullopt;
    }
    // APP1, APP2 and APP13 have rules of their own in ApplySegmentNodeChanges. The length and
    // leading-zero tests leave one spelling per marker: "app5" passes, "app05" and "app005" do
    // not.
    if (n == 1 || n == 2 || n == 13 || name.size() > 5 || (name.size() == 5 && name[3] == u'0'))
        return std::nullopt;
    return static_cast<std::uint8_t>(jpegMarker::kApp0 + n);
}

// Whether a first component names a segment node (the still host keeps other nodes beside them).
bool IsSegmentName(std::u16string_view name) {
    for (std::u16string_view known : {u"soi", u"eoi", u"sof", u"dqt", u"dht", u"dri", u"sos"})
        if (name == known) return true;
    if (EditableMarker(name)) return true;
    constexpr std::u16string_view kTag = u"{uint=0xff";
    // The three characters after the tag are two for the marker code and the closing brace, as
    // MarkerTag writes them.
    return name.size() == kTag.size() + 3 && name.starts_with(kTag) && name.back() == u'}';
}

struct Node {
    std::u16string path;  // relative to the prefix, starting with "/"
    Value value;
};

std::vector<Node> NodesOf(const JpegFile& file) {
    std::vector<Node> nodes;
    std::map<std::u16string, std::uint32_t> counts;
    // The count goes up after use, so the first DQT becomes "/dqt", the second "/[1]dqt" and the
    // third "/[2]dqt".
    auto add = [&](const std::u16string& name, Value value) {
        nodes.push_back({u"/" + Indexed(name, counts[name]++), std::move(value)});
    };
    bool exif = false, icc = false, mpf = false, irb = false, frame = false;
    for (const JpegSegment& s : file.Segments()) {
        if (s.marker == jpegMarker::kApp1) {
            // Only the first EXIF segment becomes the node. Other APP1 segments, XMP among them,
            // give none here.
            if (!exif && s.HasPrefix(kExifPrefix)) add(u"app1", Value::Bytes(s.payload));
            exif = exif || s.HasPrefix(kExifPrefix);
        } else if (s.marker == jpegMarker::kApp2) {
            if (!icc && s.HasPrefix(kIccPrefix)) {
                // Set at the first chunk, whether or not a profile comes out: file.Icc() answers
                // for the whole file, so later chunks must not add the node again.
                icc = true;
                // Chunks too short for their sequence numbers give no profile.
                if (auto profile = file.Icc())
                    nodes.push_back({u"/app2/icc", Value::Bytes(*profile)});
            } else if (!mpf && s.HasPrefix(kMpfPrefix)) {
                mpf = true;
                auto data = s.AfterPrefix(kMpfPrefix);
                nodes.push_back({u"/app2/mpf", Value::Bytes(Bytes(data.begin(), data.end()))});
            }
        } else if (s.marker == jpegMarker::kApp13) {
            if (!irb && s.HasPrefix(kPhotoshopPrefix)) {
                irb = true;
                add(u"app13", Value::Bytes(*file.PhotoshopIrb()));
            }
        } else if (jpegMarker::IsSof(s.marker) && !frame) {
            frame = true;
            counts[u"sof"] = 1;  // a later SOF0 is "[1]sof"
            auto parsed = ParseFrame(s.marker, s.payload);
            // The frame flag is already set, so an unreadable first frame leaves no /sof nodes and
            // a later frame does not take its place.
            if (!parsed) continue;
            nodes.push_back({u"/sof/width", Value::UInt16(parsed->width)});
            nodes.push_back({u"/sof/height", Value::UInt16(parsed->height)});
            nodes.push_back({u"/sof/sampleperpixel",
                             Value::UInt8(static_cast<std::uint8_t>(parsed->components.size()))});
            for (std::uint32_t k = 0; k < parsed->components.size(); ++k) {
                const auto& c = parsed->components[k];
                // Both factors share one byte: horizontal 2 and vertical 1 give 2 << 4 | 1 = 0x21.
                const auto sampling = static_cast<std::uint8_t>(c.horizontal << 4 | c.vertical);
                nodes.push_back({u"/sof/" + Indexed(u"subsampling", k),
                                 Value::Bytes({c.id, sampling, c.quantTable})});
            }
        } else {
            std::u16string name = PayloadNodeName(s.marker);
            // Further frames of the first frame's marker count on from it.
            if (s.marker == jpegMarker::kSof0) name = u"sof";
            if (name.empty()) continue;
            // An application or comment marker is one node for all its segments, so that
            // removing the node (as the privacy removal does) leaves none of them behind.
            if (EditableMarker(name) && counts[name] > 0) continue;
            add(name, Value::Bytes(s.payload));
        }
    }
    // The end marker may sit in the file's tail instead of the segment list. The count test keeps
    // the node from appearing twice.
    if (counts[u"eoi"] == 0 && file.TailHasEndOfImage()) add(u"eoi", Value::Bytes({}));
    return nodes;
}

// The nodes of a snapshot below the prefix, by their first component and the rest of the path.
struct Snapshot {
    // name -> (index, rest) -> value; name without index, rest "" for the node itself.
    std::map<std::u16string, std::map<std::pair<std::uint32_t, std::u16string>, Value>> byName;
};

// Splits a key into name, index and rest. Below an empty prefix, "/[2]dqt" is stored as name "dqt"
// with index 2 and an empty rest, and "/sof/[1]subsampling" as name "sof" with index 0 and rest
// "[1]subsampling". Grouping by name lets the caller compare all instances of a node at once.
Snapshot Collect(const PropertyMap& properties, std::u16string_view prefix) {
    Snapshot out;
    const std::u16string start = std::u16string(prefix) + u"/";
    // The map is sorted, so the keys below the prefix stand together and the first foreign key
    // ends the walk. The slash in start keeps a sibling such as "/ab" out when the prefix is "/a".
    for (auto it = properties.lower_bound(start); it != properties.end(); ++it) {
        std::u16string_view key = it->first;
        if (!key.starts_with(start)) break;
        key.remove_prefix(start.size());
        const std::size_t slash = key.find(u'/');
        std::u16string_view component = key.substr(0, slash);
        const std::u16string rest(slash == key.npos ? u"" : key.substr(slash + 1));
        std::uint32_t index = 0;
        if (component.starts_with(u"[")) {
            const std::size_t close = component.find(u']');
            if (close == component.npos) continue;
            for (char16_t c : component.substr(1, close - 1))
                index = index * 10 + static_cast<std::uint32_t>(c - u'0');
            component.remove_prefix(close + 1);
        }
        out.byName[std::u16string(component)][{index, rest}] = it->second;
    }
    return out;
}

std::string Utf8(std::u16string_view text) {
    return ipHostNs::Utf8FromUtf16(text);
}

// The bytes a node's value stands for: a byte array as it is, a text as UTF-8.
std::optional<Bytes> PayloadOf(const Value& value) {
    // Other types give nullopt, which the callers turn into a refusal. Of several strings the
    // first one counts.
    const auto base = value.baseType();
    if (value.isArray() && (base == CipVT_UInt8 || base == CipVT_Undefined || base == CipVT_Int8))
        return value.bytes();
    if (value.type() == CipVT_String && !value.strings().empty()) {
        const std::string text = Utf8(value.strings().front());
        return Bytes(text.begin(), text.end());
    }
    return std::nullopt;
}

// Looks up the first instance (index 0) only. The pointer leads into the snapshot, which has to
// outlive it.
std::optional<const Value*> Own(const Snapshot& s, std::u16string_view name,
                                std::u16string_view rest = u"") {
    auto named = s.byName.find(std::u16string(name));
    if (named == s.byName.end()) return std::nullopt;
    auto it = named->second.find({0, std::u16string(rest)});
    if (it == named->second.end()) return std::nullopt;
    return &it->second;
}

// Two absent values count as the same, and an absent one differs from a present one. The double
// dereference compares the values, not their addresses.
bool SameValue(std::optional<const Value*> a, std::optional<const Value*> b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || **a == **b;
}

Status Refuse(std::u16string_view prefix, const std::u16string& name, const char* why) {
    std::string path = Utf8(prefix) + "/" + Utf8(name);
    return Status::Error("JPEG segment node " + path + ": " + why);
}

}  // namespace

Status LoadSegmentNodes(const JpegFile& file, ipHostNs::MetadataObject* metadata,
                        std::u16string_view prefix) {
    for (Node& node : NodesOf(file)) {
        const std::u16string path = std::u16string(prefix) + node.path;
        // Nodes stored before a failing one stay in the metadata.
        if (!metadata->Put(path, std::move(node.value)))
            return Status::Error("cannot store the JPEG segment node " + Utf8(path));
    }
    return Status::Ok();
}

Status LoadEmbeddedSegmentNodes(std::span<const std::uint8_t> jpeg,
                                ipHostNs::MetadataObject* metadata, std::u16string_view prefix) {
    JpegFile file;
    Status status = JpegFile::Parse(jpeg, &file, JpegParseMode::Salvage);
    if (!status.ok()) return status;
    return LoadSegmentNodes(file, metadata, prefix);
}

Status ApplySegmentNodeChanges(const PropertyMap& before, const PropertyMap& after, JpegFile* file,
                               std::u16string_view prefix) {
    const Snapshot was = Collect(before, prefix);
    const Snapshot now = Collect(after, prefix);
    // Nothing left below the prefix: the whole image went (a removed thumbnail), which is its
    // owner's change, not a change of its segments.
    if (now.byName.empty()) return Status::Ok();
    // The union of both sides is needed: a removed node has its name only in the old snapshot, a
    // new one only in the current one.
    std::set<std::u16string> names;
    for (const auto* s : {&was, &now})
        for (const auto& [name, values] : s->byName)
            names.insert(name);

    for (const std::u16string& name : names) {
        auto wasIt = was.byName.find(name);
        auto nowIt = now.byName.find(name);
        const bool inWas = wasIt != was.byName.end();
        const bool inNow = nowIt != now.byName.end();
        if (name == u"app1") {
            // Below /app1 the still host decides; only the removal of the whole node is ours.
            if (inWas && !inNow) file->RemoveSegments(jpegMarker::kApp1);
            continue;
        }
        if (name == u"app2") {
            const auto icc = Own(now, name, u"icc");
            if (!SameValue(Own(was, name, u"icc"), icc)) {
                std::optional<Bytes> profile;
                // The assignment inside the condition fills profile. When the node is gone,
                // profile stays empty and SetIcc gets nullopt, which removes the profile.
                if (icc && !(profile = PayloadOf(**icc)))
                    return Refuse(prefix, u"app2/icc", "the value is not a byte array");
                Status s = profile ? file->SetIcc(*profile) : file->SetIcc(std::nullopt);
                if (!s.ok()) return s;
            }
            const auto mpf = Own(now, name, u"mpf");
            if (!SameValue(Own(was, name, u"mpf"), mpf)) {
                // An empty list removes the index. Otherwise the prefix that NodesOf stripped is
                // put back in front of the data, since the node holds just the bytes after it.
                std::vector<Bytes> payloads;
                if (mpf) {
                    auto data = PayloadOf(**mpf);
                    if (!data) return Refuse(prefix, u"app2/mpf", "the value is not a byte array");
                    Bytes payload(kMpfPrefix.begin(), kMpfPrefix.end());
                    payload.insert(payload.end(), data->begin(), data->end());
                    payloads.push_back(std::move(payload));
                }
                Status s =
                    file->ReplaceSegments(jpegMarker::kApp2, kMpfPrefix, std::move(payloads));
                if (!s.ok()) return s;
            }
            continue;
        }
        if (name == u"app13") {
            // There are three outcomes for a change: a value is written, a node gone with
            // everything below it removes the resources, and a lost value with nodes still below
            // leaves the file alone here.
            const auto value = Own(now, name);
            if (SameValue(Own(was, name), value)) continue;
            if (value) {
                auto irb = PayloadOf(**value);
                if (!irb) return Refuse(prefix, name, "the value is not a byte array");
                Status s = file->SetPhotoshopIrb(*irb);
                if (!s.ok()) return s;
            } else if (!inNow) {
                // Nodes left below a valueless /app13 are the still host's to write.
                (void)file->SetPhotoshopIrb(std::nullopt);
            }
            continue;
        }
        if (!IsSegmentName(name)) continue;
        // Compares every instance and subpath of the name, so an edit of "/[1]dqt" or "/sof/width"
        // counts as a change. The iterators are read only when both snapshots have the name.
        const bool same = inWas == inNow && (!inWas || wasIt->second == nowIt->second);
        if (same) continue;
        const auto marker = EditableMarker(name);
        if (!marker) return Refuse(prefix, name, "image structure cannot be changed or removed");
        std::vector<Bytes> payloads;
        // Without a value at the node itself the list stays empty, and the ReplaceSegments call
        // below then removes the marker's segments.
        if (const auto value = Own(now, name)) {
            auto payload = PayloadOf(**value);
            if (!payload) return Refuse(prefix, name, "the value is not a byte array or text");
            // An application node is its marker's first segment: a change is that segment's,
            // and the marker's further segments stay. The comment is one text, in one segment.
            if (*marker != jpegMarker::kCom) {
                Status s = file->ReplaceFirstSegment(*marker, std::move(*payload));
                if (!s.ok()) return s;
                continue;
            }
            payloads.push_back(std::move(*payload));
        }
        // The empty prefix selects by marker alone. This point is reached for a removal, or for a
        // comment with its one new payload.
        Status s = file->ReplaceSegments(*marker, {}, std::move(payloads));
        if (!s.ok()) return s;
    }
    return Status::Ok();
}

Status ApplyEmbeddedSegmentChanges(const PropertyMap& before, const PropertyMap& after,
                                   std::u16string_view prefix, std::vector<std::uint8_t>* jpeg) {
    JpegFile file;
    Status status = JpegFile::Parse(*jpeg, &file, JpegParseMode::Salvage);
    if (!status.ok()) return status;
    status = ApplySegmentNodeChanges(before, after, &file, prefix);
    // With no change the function returns before Serialize, so *jpeg keeps its exact bytes instead
    // of being rebuilt.
    if (!status.ok() || !file.Changed()) return status;
    return file.Serialize(jpeg);
}

}  // namespace ipFilesNs
