/*
 * Turns the meta box of a HEIF file into a checked HeifImage and reads item bytes through it.
 * ReadHeif loads the child payloads, parses them into tables, then tests references, extents and a
 * grid primary against each other. FileRanges and ReadItemData add offsets without a test because
 * they lean on those checks, so they need an image that ReadHeif accepted and the same source.
 * ReadExif and ReadXmp pick the first item from ExifItems or XmpItems and fetch it with
 * ReadItemData.
 */
#include "heif/heif_image.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "heif/image_orientation.h"

namespace ipFilesNs::heif {
namespace {

inline constexpr bmff::FourCC kPict = bmff::Fcc("pict");

// Name "a.heic", box "/meta/iloc" and why "missing" give "a.heic: box /meta/iloc: missing"; an
// empty name drops the prefix.
Status Refuse(const std::string& name, const std::string& box, const std::string& why) {
    return Status::Error((name.empty() ? "" : name + ": ") + "box " + box + ": " + why);
}

// A child's payload: loaded by the box layer, or read here for the large ones.
Status Payload(const bmff::Box& box, const bmff::ByteSource& source,
               std::vector<std::uint8_t>* out) {
    if (box.container) return Status::Error("is a container");
    if (box.loaded) {
        *out = box.payload;
        return Status::Ok();
    }
    // The size is a number from the file, so it is held to the allocation cap before a buffer of
    // that size is asked for.
    if (box.payloadSize > kMaxAllocationFromFile)
        return Status::Error("payload of " + std::to_string(box.payloadSize) + " bytes");
    return source.Read(box.payloadOffset, box.payloadSize, out);
}

bool IsStillBrand(bmff::FourCC brand) {
    static constexpr bmff::FourCC kBrands[] = {
        bmff::Fcc("heic"), bmff::Fcc("heix"), bmff::Fcc("heim"), bmff::Fcc("heis"),
        bmff::Fcc("mif1"), bmff::Fcc("msf1"), bmff::Fcc("avif"), bmff::Fcc("avis"),
    };
    return std::find(std::begin(kBrands), std::end(kBrands), brand) != std::end(kBrands);
}

// dimg links may not form a loop: an item derived, at any depth, from itself.
bool HasDerivationLoop(const ItemReferences& refs) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> edges;
    for (const auto& r : refs.references)
        if (r.type == kRefDerived)
            edges[r.from].insert(edges[r.from].end(), r.to.begin(), r.to.end());
    std::map<std::uint32_t, int> state;  // 1 on the path, 2 done
    // Iterative depth-first walk: a hostile file may chain many items.
    for (const auto& [start, unused] : edges) {
        (void)unused;
        if (state[start] == 2) continue;
        std::vector<std::pair<std::uint32_t, std::size_t>> stack{{start, 0}};
        state[start] = 1;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            // The lookup may add an empty list for an item that derives from nothing. A std::map
            // keeps its iterators and references valid through that, so the outer loop can go on.
            const auto& out = edges[node];
            if (next == out.size()) {
                state[node] = 2;
                stack.pop_back();
                continue;
            }
            // The index is advanced before the push, so the node later resumes at its next target.
            // The push may move the stack's storage and leave node and next dangling, so neither
            // is used after it.
            const std::uint32_t to = out[next++];
            // A target still on the path closes a loop: with 5 derived from 6 and 6 from 5, the
            // walk starts at 5, pushes 6 and finds 5 in state 1. A target in state 2 is merely
            // shared, such as one tile used by two grids.
            if (state[to] == 1) return true;
            if (state[to] == 0) {
                state[to] = 1;
                stack.push_back({to, 0});
            }
        }
    }
    return false;
}

}  // namespace

// Compares the major brand, skips the four-byte minor version, then tries the compatible brands.
// One match is enough, and a tail shorter than four bytes is left out.
bool HasStillImageBrand(const bmff::BoxTree& tree) {
    const bmff::Box* ftyp = tree.Find(bmff::kFtyp);
    if (!ftyp || !ftyp->loaded) return false;
    ByteCursor c(ftyp->payload);
    if (IsStillBrand(c.U32BE())) return true;
    c.Skip(4);
    while (c.Remaining() >= 4)
        if (IsStillBrand(c.U32BE())) return true;
    return false;
}

std::vector<std::uint32_t> HeifImage::ExifItems() const {
    std::vector<std::uint32_t> out;
    for (const auto& item : info.items)
        if (item.type == kItemExif) out.push_back(item.id);
    // The partition is stable, so both groups keep their iinf order. ReadExif and the writer take
    // the front: with items 7 and 9, where 9 alone describes the primary, the result is 9, 7; if
    // neither does, 7 stays first.
    std::stable_partition(out.begin(), out.end(), [&](std::uint32_t id) {
        auto targets = references.Targets(kRefDescribes, id);
        return std::find(targets.begin(), targets.end(), primaryId) != targets.end();
    });
    return out;
}

std::vector<std::uint32_t> HeifImage::XmpItems() const {
    std::vector<std::uint32_t> out;
    for (const auto& item : info.items)
        if (item.type == kItemMime && item.contentType == kXmpContentType) out.push_back(item.id);
    std::stable_partition(out.begin(), out.end(), [&](std::uint32_t id) {
        auto targets = references.Targets(kRefDescribes, id);
        return std::find(targets.begin(), targets.end(), primaryId) != targets.end();
    });
    return out;
}

// CheckImageItemsKept passes over what this accepts, so a type added here would no longer be
// compared after a write.
bool HeifImage::IsMetadataItem(std::uint32_t id) const {
    const ItemInfo* item = info.Find(id);
    return item && (item->type == kItemExif ||
                    (item->type == kItemMime && item->contentType == kXmpContentType));
}

std::vector<FileRange> HeifImage::FileRanges(std::uint32_t id) const {
    std::vector<FileRange> out;
    const ItemLocation* loc = locations.Find(id);
    if (!loc || loc->ConstructionMethod() != 0 || loc->dataReferenceIndex != 0) return out;
    for (const auto& e : loc->extents) {
        const std::uint64_t start = loc->baseOffset + e.offset;  // checked when read
        out.push_back({start, e.length == 0 ? tree.sourceSize - start : e.length});
    }
    return out;
}

std::optional<ImageSize> HeifImage::PrimarySize() const {
    // A grid's size comes from the grid item's own data, which ReadHeif has parsed; other
    // primaries use their size property.
    if (primaryGrid) return ImageSize{primaryGrid->width, primaryGrid->height};
    return properties.Size(primaryId);
}

unsigned HeifImage::PrimaryOrientation() const {
    return OrientationOf(properties.Transforms(primaryId));
}

// Stops at the first broken rule, and *out may then be partly filled, so use it only when the
// status is ok. The order matters: tables are parsed before they are compared, and extents are
// checked before a grid item's data is read through them.
Status ReadHeif(const bmff::ByteSource& source, const std::string& name, HeifImage* out) {
    *out = {};
    out->name = name;
    Status s = bmff::ReadBoxTree(source, &out->tree);
    if (!s.ok()) return Status::Error((name.empty() ? "" : name + ": ") + s.message);
    auto& tree = out->tree;
    if (tree.Count(bmff::kMeta) != 1)
        return Refuse(name, "/meta", tree.Count(bmff::kMeta) == 0 ? "missing" : "more than one");
    for (std::size_t i = 0; i < tree.boxes.size(); ++i)
        if (tree.boxes[i].type == bmff::kMeta) out->metaIndex = i;
    const bmff::Box& meta = out->Meta();
    // A cut file can still be read when the cut falls after the meta box; the writer refuses it in
    // either case.
    if (tree.truncated && meta.sourceOffset + meta.sourceSize >= tree.sourceSize)
        return Refuse(name, "/meta", "the file ends inside it");
    if (!meta.container || meta.prefix.size() != 4)
        return Refuse(name, "/meta", "not a full box of the item form");
    out->metaStart = meta.sourceOffset;
    out->metaEnd = meta.sourceOffset + meta.sourceSize;

    const bmff::Box* hdlr = meta.Child(bmff::kHdlr);
    if (!hdlr || !hdlr->loaded) return Refuse(name, "/meta/hdlr", "missing");
    {
        ByteCursor c(hdlr->payload);
        c.Skip(8);
        const bmff::FourCC handler = c.U32BE();
        if (c.Failed() || handler != kPict)
            return Refuse(name, "/meta/hdlr",
                          "handler " + bmff::FourCCText(handler) + " is not pict");
    }
    // These are fetched by type alone below, so with two of a kind one would be ignored without a
    // word.
    for (bmff::FourCC type : {kPitm, kIinf, kIloc, kIref, kIprp, kIdat}) {
        int count = 0;
        for (const auto& child : meta.children)
            if (child.type == type) ++count;
        if (count > 1) return Refuse(name, "/meta/" + bmff::FourCCText(type), "more than one");
    }

    const bmff::Box* pitm = meta.Child(kPitm);
    if (!pitm || !pitm->loaded) return Refuse(name, "/meta/pitm", "missing");
    {
        ByteCursor c(pitm->payload);
        // The version is the top byte of the version-and-flags word; version 0 stores a 16-bit
        // item ID, later ones 32 bits.
        const std::uint8_t version = static_cast<std::uint8_t>(c.U32BE() >> 24);
        out->primaryId = version == 0 ? c.U16BE() : c.U32BE();
        if (c.Failed()) return Refuse(name, "/meta/pitm", "shorter than its fields");
    }

    // Fills a payload from a meta child. An absent optional box is no error: its payload stays
    // empty, and present tells it from a box that is there but empty.
    auto load = [&](bmff::FourCC type, std::vector<std::uint8_t>* payload, bool required,
                    bool* present) -> Status {
        const bmff::Box* box = meta.Child(type);
        if (present) *present = box != nullptr;
        const std::string path = "/meta/" + bmff::FourCCText(type);
        if (!box) return required ? Refuse(name, path, "missing") : Status::Ok();
        Status p = Payload(*box, source, payload);
        return p.ok() ? p : Refuse(name, path, p.message);
    };
    bool haveIref = false, haveIprp = false;
    if (!(s = load(kIinf, &out->iinfPayload, true, nullptr)).ok()) return s;
    if (!(s = load(kIloc, &out->ilocPayload, true, nullptr)).ok()) return s;
    if (!(s = load(kIref, &out->irefPayload, false, &haveIref)).ok()) return s;
    if (!(s = load(kIprp, &out->iprpPayload, false, &haveIprp)).ok()) return s;
    if (!(s = load(kIdat, &out->idatPayload, false, &out->hasIdat)).ok()) return s;

    if (!(s = ParseItemInfoTable(out->iinfPayload, &out->info)).ok())
        return Refuse(name, "/meta/iinf", s.message);
    if (!(s = ParseItemLocations(out->ilocPayload, &out->locations)).ok())
        return Refuse(name, "/meta/iloc", s.message);
    if (haveIref && !(s = ParseItemReferences(out->irefPayload, &out->references)).ok())
        return Refuse(name, "/meta/iref", s.message);
    if (haveIprp && !(s = ParseItemProperties(out->iprpPayload, &out->properties)).ok())
        return Refuse(name, "/meta/" + s.message, "bad property box");

    // The grid step below uses the primary's entry without a null test and relies on this check.
    if (!out->info.Find(out->primaryId))
        return Refuse(name, "/meta/pitm",
                      "primary item " + std::to_string(out->primaryId) + " is not in iinf");

    // References name existing items, never the item itself; derivations form no loop.
    for (const auto& r : out->references.references) {
        const std::string what =
            bmff::FourCCText(r.type) + " reference of item " + std::to_string(r.from);
        if (!out->info.Find(r.from)) return Refuse(name, "/meta/iref", what + ": no such item");
        for (auto to : r.to) {
            if (to == r.from) return Refuse(name, "/meta/iref", what + " names itself");
            if (!out->info.Find(to))
                return Refuse(name, "/meta/iref",
                              what + " names item " + std::to_string(to) + ", which is missing");
        }
    }
    if (HasDerivationLoop(out->references))
        return Refuse(name, "/meta/iref", "dimg references form a loop");

    // Every extent lies inside the file (or idat) and clear of the meta box.
    std::set<std::uint32_t> located;
    for (const auto& loc : out->locations.items) {
        const std::string what = "item " + std::to_string(loc.itemId);
        // Lookups by item ID give one location, so a second entry for the ID would be ambiguous.
        if (!located.insert(loc.itemId).second)
            return Refuse(name, "/meta/iloc", what + " is located twice");
        if (loc.dataReferenceIndex != 0) continue;  // in another file: never read
        const unsigned method = loc.ConstructionMethod();
        // Method 2 offsets count inside another item's data, so neither limit fits; ReadItemData
        // refuses such items.
        if (method == 2) continue;
        const std::uint64_t limit = method == 0 ? tree.sourceSize : out->idatPayload.size();
        if (method == 1 && !out->hasIdat)
            return Refuse(name, "/meta/iloc", what + " lies in idat, and there is none");
        for (const auto& e : loc.extents) {
            // The sum is tested for overflow here, so that FileRanges, ReadItemData and the writer
            // can add the two plainly. A start equal to the limit passes this test, but then
            // nothing except an empty range fits.
            auto start = CheckedAdd(loc.baseOffset, e.offset);
            if (!start || *start > limit)
                return Refuse(
                    name, "/meta/iloc",
                    what + " begins past the end of the " + (method == 0 ? "file" : "idat box"));
            // A zero length runs to the limit: a start of 900 in a file of 1000 bytes gives 100.
            const std::uint64_t length = e.length == 0 ? limit - *start : e.length;
            if (!RangeFits(*start, length, limit))
                return Refuse(
                    name, "/meta/iloc",
                    what + " runs past the end of the " + (method == 0 ? "file" : "idat box"));
            // Both ranges are half-open. With meta at 24 to 424, an extent of 50 bytes at 400 is
            // refused (400 < 424 and 450 > 24), while one at 424 passes. The writer rebuilds the
            // meta box, so item data inside it would not be carried over.
            if (method == 0 && length > 0 && *start<out->metaEnd&& * start + length> out->metaStart)
                return Refuse(name, "/meta/iloc", what + " overlaps the meta box");
        }
    }

    // A grid primary: its tiles are the dimg references, one per cell.
    const ItemInfo* primary = out->info.Find(out->primaryId);
    if (primary->type == kItemGrid) {
        std::vector<std::uint8_t> data;
        // ReadItemData relies on the extent checks above, so this step cannot come earlier.
        if (!(s = ReadItemData(*out, source, out->primaryId, &data)).ok()) return s;
        ImageGrid grid;
        if (!(s = ParseImageGrid(data, &grid)).ok())
            return Refuse(name, "/meta/iloc",
                          "grid item " + std::to_string(primary->id) + ": " + s.message);
        const auto tiles = out->references.Targets(kRefDerived, primary->id);
        // A grid of 2 rows and 3 columns needs six references; the product is taken in 64 bits so
        // that it does not wrap.
        if (tiles.size() != std::uint64_t{grid.rows} * grid.columns)
            return Refuse(name, "/meta/iref",
                          "grid item " + std::to_string(primary->id) + " has " +
                              std::to_string(tiles.size()) + " tiles for " +
                              std::to_string(grid.rows) + " x " + std::to_string(grid.columns));
        out->primaryGrid = grid;
    }
    return Status::Ok();
}

// Joins the extents in the order iloc lists them. The source must be the one the image was read
// from, since the extents were checked against its size.
Status ReadItemData(const HeifImage& image, const bmff::ByteSource& source, std::uint32_t id,
                    std::vector<std::uint8_t>* out) {
    out->clear();
    const std::string what = "item " + std::to_string(id);
    const ItemLocation* loc = image.locations.Find(id);
    if (!loc) return Refuse(image.name, "/meta/iloc", what + " has no location");
    if (loc->dataReferenceIndex != 0)
        return Refuse(image.name, "/meta/iloc", what + " lies in another file");
    const unsigned method = loc->ConstructionMethod();
    if (method == 2)
        return Refuse(image.name, "/meta/iloc", what + " is built from another item's data");
    std::uint64_t total = 0;
    for (const auto& e : loc->extents) {
        const std::uint64_t start = loc->baseOffset + e.offset;  // checked when read
        const std::uint64_t limit = method == 0 ? source.Size() : image.idatPayload.size();
        const std::uint64_t length = e.length == 0 ? limit - start : e.length;
        // The running sum is tested before the extent is read, so many extents that repeat the
        // same bytes cannot add up past the cap.
        total += length;
        if (total > kMaxAllocationFromFile)
            return Refuse(image.name, "/meta/iloc", what + " is too large to read");
        if (method == 0) {
            std::vector<std::uint8_t> part;
            Status s = source.Read(start, length, &part);
            if (!s.ok()) return Refuse(image.name, "/meta/iloc", what + ": " + s.message);
            out->insert(out->end(), part.begin(), part.end());
        } else {
            auto begin = image.idatPayload.begin() + static_cast<std::ptrdiff_t>(start);
            out->insert(out->end(), begin, begin + static_cast<std::ptrdiff_t>(length));
        }
    }
    return Status::Ok();
}

// The offset counts from the end of its own four bytes: with 0, 0, 0, 6 and six bytes of marker
// text, the TIFF stream starts at 4 + 6 = 10.
Status SplitExifItem(const std::vector<std::uint8_t>& data, std::size_t* tiffStart) {
    ByteCursor c(data);
    const std::uint32_t offset = c.U32BE();
    if (c.Failed()) return Status::Error("EXIF item shorter than its header offset");
    // The read above proves at least four bytes, so the subtraction cannot wrap. An offset equal
    // to what is left passes and gives an empty stream.
    if (offset > data.size() - 4) return Status::Error("EXIF header offset past the item");
    *tiffStart = 4 + std::size_t{offset};
    return Status::Ok();
}

// A file without an EXIF item is a success, not an error, so callers must look at *found as well
// as the status. With several items, those after the first are left unread.
Status ReadExif(const HeifImage& image, const bmff::ByteSource& source,
                std::vector<std::uint8_t>* tiff, bool* found) {
    tiff->clear();
    const auto items = image.ExifItems();
    *found = !items.empty();
    if (items.empty()) return Status::Ok();
    std::vector<std::uint8_t> data;
    Status s = ReadItemData(image, source, items.front(), &data);
    if (!s.ok()) return s;
    std::size_t start = 0;
    if (!(s = SplitExifItem(data, &start)).ok())
        return Refuse(image.name, "/meta/iloc",
                      "item " + std::to_string(items.front()) + ": " + s.message);
    tiff->assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
    return Status::Ok();
}

// Takes the item's bytes whole, with no header to split off as in ReadExif.
Status ReadXmp(const HeifImage& image, const bmff::ByteSource& source, std::string* packet,
               bool* found) {
    packet->clear();
    const auto items = image.XmpItems();
    *found = !items.empty();
    if (items.empty()) return Status::Ok();
    std::vector<std::uint8_t> data;
    Status s = ReadItemData(image, source, items.front(), &data);
    if (!s.ok()) return s;
    packet->assign(data.begin(), data.end());
    return Status::Ok();
}

}  // namespace ipFilesNs::heif
