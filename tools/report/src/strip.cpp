// `strip`: the policy's removals by category, and the host-level paths the policy's own lists do
// not name (other makes' maker-note serials and owners, XMP copies of the GPS position and of
// the identity, the formats without a privacy list). The tables are documented in
// docs/meridel.1 under STRIP CATEGORIES.
#include <algorithm>
#include <sstream>
#include <string_view>

#include "edit_support.h"
#include "edits.h"
#include "meridel/operations.h"
#include "meridel/result_codes.h"
#include "meridel_files/gpmf.h"

namespace ipReportNs {
namespace {

using cip::Op;

struct Category {
    const char* name;
    bool StripRequest::*flag;
    std::vector<Op> operations;         // removal phases run through the policy
    std::vector<std::u16string> paths;  // then erased through the host where present
};

// XMP properties that repeat the GPS directory, and the movie location boxes and keys.
const std::vector<std::u16string> kLocationPaths = {
    u"/$(GPS)",
    u"/$(XMP)/exif:GPSLatitude",
    u"/$(XMP)/exif:GPSLongitude",
    u"/$(XMP)/exif:GPSAltitude",
    u"/$(XMP)/exif:GPSAltitudeRef",
    u"/$(XMP)/exif:GPSTimeStamp",
    u"/$(XMP)/exif:GPSVersionID",
    u"/$(XMP)/exif:GPSMapDatum",
    u"/$(XMP)/exif:GPSImgDirection",
    u"/$(XMP)/exif:GPSImgDirectionRef",
    u"/$(XMP)/exif:GPSSpeed",
    u"/$(XMP)/exif:GPSSpeedRef",
    u"/$(XMP)/exif:GPSDestLatitude",
    u"/$(XMP)/exif:GPSDestLongitude",
    u"/$(XMP)/exif:GPSProcessingMethod",
    u"/$(XMP)/exif:GPSDateStamp",
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated",
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationShown",
    u"/$(IPTC)/{ushort=0x025a}",  // IPTC city (2:90)
    u"/$(IPTC)/{ushort=0x025c}",  // sub-location (2:92)
    u"/$(IPTC)/{ushort=0x025f}",  // province-state (2:95)
    u"/$(IPTC)/{ushort=0x0264}",  // country code (2:100)
    u"/$(IPTC)/{ushort=0x0265}",  // country (2:101)
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.date']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.name']",
    u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']",
    u"/moov/udta/\u00A9xyz",
    u"/moov/udta/loci",
    u"/moov/uuid/loci",
};

// Serial numbers and owners: EXIF, IFD0, DNG, XMP, and the maker-note tags by make (the makes'
// own groups of the still-image host; the policy's $(MAKERNOTE) covers one maker's layout).
const std::vector<std::u16string> kIdentityPaths = {
    u"/$(EXIF)/{ushort=0xA430}",  // camera owner name
    u"/$(EXIF)/{ushort=0xA431}",  // body serial number
    u"/$(EXIF)/{ushort=0xA435}",  // lens serial number
    u"/$(IFD)/{ushort=0xA430}",   // the same three tags where a camera put them in IFD0
    u"/$(IFD)/{ushort=0xA431}",
    u"/$(IFD)/{ushort=0xA435}",
    u"/$(IFD)/{ushort=0x013b}",  // artist
    u"/$(IFD)/{ushort=0x9c9d}",  // Windows author
    u"/$(IFD)/{ushort=0xc62f}",  // DNG camera serial number
    u"/$(IFD)/{ushort=0xc634}",  // DNG private data: the original maker note
    u"/$(MAKERNOTE)/{ushort=0x0009}",
    u"/$(MAKERNOTE)/{ushort=0x000c}",
    u"/$(MAKERNOTE)/{ushort=0x0028}",
    u"/$(XMP)/aux:SerialNumber",
    u"/$(XMP)/aux:LensSerialNumber",
    u"/$(XMP)/aux:OwnerName",
    u"/$(XMP)/exifEX:BodySerialNumber",
    u"/$(XMP)/exifEX:LensSerialNumber",
    u"/$(XMP)/exifEX:CameraOwnerName",
    u"/$(XMP)/tiff:Artist",
    u"/$(XMP)/<xmpseq>dc:creator",
    u"/$(IPTC)/{ushort=0x0250}",  // IPTC by-line (2:80)
    u"/moov/meta/ilst['key:com.apple.quicktime.artist']",
    u"/moov/meta/ilst['key:com.apple.quicktime.author']",
    u"/moov/udta/\u00A9ART",
    u"/moov/udta/\u00A9aut",
    u"/moov/udta/meta/ilst/\u00A9ART",  // the item list's artist, album artist and author
    u"/moov/udta/meta/ilst/aART",
    u"/moov/udta/meta/ilst/\u00A9aut",
    u"/moov/udta/auth",
    u"/moov/udta/VKOP/VKFB",
    u"/moov/uuid/VKOP/VKFB",
};

const std::vector<std::u16string> kDescriptionPaths = {
    u"/$(IFD)/{ushort=0x010e}",   // image description
    u"/$(EXIF)/{ushort=0x9286}",  // user comment
    u"/$(IFD)/{ushort=0x9c9b}",   // Windows title
    u"/$(IFD)/{ushort=0x9c9c}",   // Windows comment
    u"/$(IFD)/{ushort=0x9c9e}",   // Windows keywords
    u"/$(IFD)/{ushort=0x9c9f}",   // Windows subject
    u"/$(IPTC)/{ushort=0x0278}",  // IPTC caption (2:120)
    u"/$(IPTC)/{ushort=0x0219}",  // IPTC keywords (2:25)
    u"/com",
};

// The thumbnail image; RemoveThumbnail takes the rest of its directory.
const std::vector<std::u16string> kThumbnailPaths = {
    u"/app1/[1]ifd/image",
    u"/[1]ifd/image",
};

const std::vector<Category>& Categories() {
    static const std::vector<Category> categories = {
        {"location",
         &StripRequest::location,
         {Op::GpsBlock, Op::GpsRemoval, Op::GpsBlockExtended, Op::LocationName,
          Op::LocationCreated},
         kLocationPaths},
        {"identity", &StripRequest::identity, {}, kIdentityPaths},
        {"description",
         &StripRequest::description,
         {Op::Description, Op::Subjects, Op::Collections, Op::ImageRegions},
         kDescriptionPaths},
        // Not the removal of thumbnail-size: for most formats its list reaches the main image's
        // frame size as well.
        {"thumbnail", &StripRequest::thumbnail, {}, kThumbnailPaths},
    };
    return categories;
}

// The maker-note serial and owner tags of other makes: the still host keeps a maker note it does
// not read through $(MAKERNOTE) under "makernote-" and Exiv2's group name, in lower case.
struct MakerTag {
    const char* make;
    std::u16string path;
};
const std::vector<MakerTag>& MakerIdentityTags() {
    // Sony keeps its serial number in an enciphered block that no tag path reaches; Exiv2's
    // Sony groups hold no serial or owner tag, so Sony has no row.
    static const std::vector<MakerTag> tags = {
        {"Canon", u"/$(EXIF)/makernote-canon/{ushort=0x0009}"},          // owner name
        {"Canon", u"/$(EXIF)/makernote-canon/{ushort=0x000c}"},          // serial number
        {"Canon", u"/$(EXIF)/makernote-canon/{ushort=0x0096}"},          // internal serial number
        {"Nikon", u"/$(EXIF)/makernote-nikon3/{ushort=0x001d}"},         // serial number
        {"Nikon", u"/$(EXIF)/makernote-nikon3/{ushort=0x00a0}"},         // serial number text
        {"Fujifilm", u"/$(EXIF)/makernote-fujifilm/{ushort=0x0010}"},    // serial number
        {"Olympus", u"/$(EXIF)/makernote-olympuseq/{ushort=0x0101}"},    // serial number
        {"Olympus", u"/$(EXIF)/makernote-olympuseq/{ushort=0x0102}"},    // internal serial number
        {"Olympus", u"/$(EXIF)/makernote-olympuseq/{ushort=0x0202}"},    // lens serial number
        {"Pentax", u"/$(EXIF)/makernote-pentax/{ushort=0x0229}"},        // serial number
        {"Pentax", u"/$(EXIF)/makernote-pentaxdng/{ushort=0x0229}"},     // serial number (DNG)
        {"Panasonic", u"/$(EXIF)/makernote-panasonic/{ushort=0x0025}"},  // internal serial
        {"Samsung", u"/$(EXIF)/makernote-samsung2/{ushort=0xa002}"},     // serial number
    };
    return tags;
}

// Maker notes keep serial numbers where no tag table reaches them (enciphered blocks, makes the
// host keeps as one block), and the host writes a maker note only as the camera wrote it: the
// identity category removes the maker note whole, with every property read from it.
void RemoveMakerNote(ipHostNs::MetadataObject* metadata) {
    std::vector<std::u16string> doomed;
    for (const auto& [path, value] : metadata->Properties()) {
        if (path.ends_with(u"/exif/{uint=0x927c}") ||
            path.find(u"/exif/makernote") != std::u16string::npos)
            doomed.push_back(path);
    }
    for (const std::u16string& path : doomed)
        metadata->Erase(path);
}

// XMP rows ("/$(XMP)/dc:creator") name a property of the file's XMP by its name alone: packets
// spell names in either case ("dc:Creator" as well) and may give an array another kind, so a
// row takes every top-level XMP property of that name, compared without case and array kind.
constexpr std::u16string_view kXmpRow = u"/$(XMP)/";

std::u16string_view XmpName(std::u16string_view component) {
    if (component.starts_with(u'<'))
        if (const auto close = component.find(u'>'); close != std::u16string_view::npos)
            return component.substr(close + 1);
    return component;
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

bool IsXmpRow(std::u16string_view row) {
    return row.starts_with(kXmpRow) && row.find(u'/', kXmpRow.size()) == std::u16string_view::npos;
}

void RemoveXmpProperties(ipHostNs::MetadataObject* metadata,
                         const std::vector<std::u16string>& rows) {
    std::vector<std::u16string_view> names;
    for (const std::u16string& row : rows)
        if (IsXmpRow(row))
            names.push_back(XmpName(std::u16string_view(row).substr(kXmpRow.size())));
    const auto root = ipHostNs::CanonicalPath(u"/$(XMP)", metadata->Format());
    if (names.empty() || !root) return;
    const std::u16string prefix = *root + u"/";
    std::vector<std::u16string> doomed;
    for (const auto& [path, value] : metadata->Properties()) {
        if (!path.starts_with(prefix)) continue;
        const std::u16string_view rest = std::u16string_view(path).substr(prefix.size());
        const std::u16string_view top = rest.substr(0, rest.find(u'/'));
        const bool named = std::any_of(names.begin(), names.end(), [&](std::u16string_view n) {
            return SameIgnoringCase(XmpName(top), n);
        });
        if (named && (doomed.empty() || doomed.back() != prefix + std::u16string(top)))
            doomed.push_back(prefix + std::u16string(top));
    }
    for (const std::u16string& path : doomed)
        metadata->Erase(path);
}

// The GPMF items of an action camera's APP6 segment that name the camera or the picture: the
// camera's serial number, the media's unique id, CINF (the same id, its words byte-reversed) and
// LINF (a unit identifier).
constexpr std::string_view kGpmfIdentityKeys[] = {"CASN", "MUID", "CINF", "LINF"};

// The APP6 segment ("GoPro\0" and a GPMF block) stays, without those items. A block that does not
// parse cannot be searched for them, so the segment is removed whole.
void RemoveGpmfIdentity(ipHostNs::MetadataObject* metadata) {
    const std::u16string path = u"/app6";
    const auto value = metadata->Find(path);
    if (!value || (value->type() != (CipVT_Undefined | CipVT_Array) &&
                   value->type() != (CipVT_UInt8 | CipVT_Array)))
        return;
    const std::vector<std::uint8_t> segment = value->bytes();
    const std::string_view prefix = ipFilesNs::kGpmfSegmentPrefix;
    if (segment.size() < prefix.size() ||
        !std::equal(prefix.begin(), prefix.end(), segment.begin()))
        return;
    const auto gpmf =
        ipFilesNs::GpmfWithoutKeys(std::span(segment).subspan(prefix.size()), kGpmfIdentityKeys);
    if (!gpmf) {
        metadata->Erase(path);
        return;
    }
    std::vector<std::uint8_t> stripped(prefix.begin(), prefix.end());
    stripped.insert(stripped.end(), gpmf->begin(), gpmf->end());
    if (stripped != segment) metadata->Put(path, ipHostNs::Value::Bytes(std::move(stripped)));
}

// The EXIF thumbnail's directory (IFD1), every property of it.
void RemoveThumbnail(ipHostNs::MetadataObject* metadata) {
    std::vector<std::u16string> doomed;
    for (const auto& [path, value] : metadata->Properties()) {
        if (path.starts_with(u"/app1/[1]ifd/") || path.starts_with(u"/[1]ifd/"))
            doomed.push_back(path);
    }
    for (const std::u16string& path : doomed)
        metadata->Erase(path);
}

// A packet the reader could not parse holds properties nothing can search or remove one by one:
// it goes whole. (A packet of no properties goes as well; it holds nothing to keep.)
void RemoveUnreadXmp(ipHostNs::MetadataObject* metadata) {
    const auto packet = metadata->Packet();
    if (!packet || packet->empty()) return;
    const auto root = ipHostNs::CanonicalPath(u"/$(XMP)", metadata->Format());
    if (!root) return;
    const std::u16string prefix = *root + u"/";
    const auto properties = metadata->Properties();
    const bool read = std::any_of(properties.begin(), properties.end(),
                                  [&](const auto& p) { return p.first.starts_with(prefix); });
    if (!read) metadata->SetPacket(std::string());
}

// The APP14 segments of the picture and of its thumbnail, before the removals.
using App14List = std::vector<std::pair<std::u16string, ipHostNs::Value>>;
App14List App14Copies(const ipHostNs::MetadataObject& metadata) {
    App14List copies;
    for (const auto& [path, value] : metadata.Properties())
        if (path == u"/app14" || path.ends_with(u"/image/app14")) copies.emplace_back(path, value);
    return copies;
}

// Removing the Adobe segment changes how a decoder reads the picture whenever its frame has four
// components (CMYK or YCCK) or the segment's colour transform is not YCbCr (1): RGB stored
// without a transform would be read as YCbCr. Such a segment stays, whatever the removal lists
// say; it holds the transform and nothing private.
bool App14AffectsDecode(const std::vector<std::uint8_t>& payload, unsigned components) {
    if (components == 4) return true;
    constexpr std::string_view kAdobe = "Adobe";
    constexpr std::size_t kTransformAt = 11;  // "Adobe", version, flags0, flags1, transform
    const bool adobe =
        payload.size() > kTransformAt && std::equal(kAdobe.begin(), kAdobe.end(), payload.begin());
    return adobe && payload[kTransformAt] != 1;
}

void KeepApp14WhereDecodeNeedsIt(const App14List& copies, ipHostNs::MetadataObject* metadata) {
    for (const auto& [path, value] : copies) {
        if (metadata->Contains(path)) continue;
        const std::u16string prefix =
            path.substr(0, path.size() - std::u16string_view(u"/app14").size());
        const auto components = metadata->Find(prefix + u"/sof/sampleperpixel");
        const unsigned count = components && components->count() > 0 ? components->numbers()[0] : 0;
        if (App14AffectsDecode(value.bytes(), count)) metadata->Put(path, value);
    }
}

}  // namespace

bool ParseStripCategories(const std::string& list, StripRequest* out, std::string* error) {
    StripRequest request;
    request.location = request.identity = request.description = request.thumbnail = false;
    request.privacy = false;
    std::stringstream items(list);
    std::string item;
    bool any = false;
    while (std::getline(items, item, ',')) {
        bool known = false;
        for (const Category& c : Categories()) {
            if (item == c.name) {
                request.*c.flag = true;
                known = any = true;
            }
        }
        if (!known) {
            *error = "unknown category '" + item + "' (location, identity, description, thumbnail)";
            return false;
        }
    }
    if (!any) {
        *error = "no category given";
        return false;
    }
    *out = request;
    return true;
}

EditResult StripMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                         const StripRequest& request) {
    EditResult result;
    if (!engine.ok()) {
        result.error = engine.error();
        return result;
    }
    CipPolicy_i* policy = engine.policy();
    auto remove = [&](Op op) -> bool {
        const CipResult rc = policy->Remove(cip::code(op), metadata);
        // No list for this format, or nothing of it left in the file: nothing to do.
        if (CipSucceeded(rc) || rc == cip::kNothingToDo || rc == cip::kRuleAbsent ||
            rc == ipHostNs::kHostAbsent)
            return true;
        result.error = OperationName(cip::code(op)) + ": " + ResultText(rc);
        return false;
    };
    const auto app14 = App14Copies(*metadata);
    if (request.privacy && !remove(Op::PrivacyRemoval)) return result;
    for (const Category& c : Categories()) {
        if (!(request.*c.flag)) continue;
        for (Op op : c.operations)
            if (!remove(op)) return result;
        for (const std::u16string& path : c.paths)
            if (!IsXmpRow(path) && metadata->Contains(path)) metadata->Erase(path);
        RemoveXmpProperties(metadata, c.paths);
        if (c.flag == &StripRequest::identity) {
            for (const MakerTag& t : MakerIdentityTags())
                if (metadata->Contains(t.path)) metadata->Erase(t.path);
            RemoveMakerNote(metadata);
            RemoveGpmfIdentity(metadata);
        }
        if (c.flag == &StripRequest::thumbnail) RemoveThumbnail(metadata);
    }
    if (request.location || request.identity || request.description) {
        ErasePrivate(metadata, request);
        RemoveUnreadXmp(metadata);
    }
    KeepApp14WhereDecodeNeedsIt(app14, metadata);
    if (const auto left = PrivateLeft(*metadata, request, false); !left.empty()) {
        result.error = PrivateLeftText(left);
        return result;
    }
    result.ok = true;
    return result;
}

EditResult Strip(const Engine& engine, ipHostNs::MetadataObject* metadata,
                 const StripRequest& request) {
    const Properties before = metadata->Properties();
    EditResult result = StripMetadata(engine, metadata, request);
    ListChanges(&result, DescribeDiff(before, metadata->Properties()), false);
    return result;
}

}  // namespace ipReportNs
