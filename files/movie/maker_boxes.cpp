// The maker boxes and the XMP packet. A QuickTime movie keeps them in moov/udta (VKTH holding
// the thumbnail JPEG VKDA, VKCV, VKOP holding the identifiers VKFB, XMP_); an MP4 movie in uuid
// boxes, told apart by their user type: the XMP box by its registered user type, a maker box
// by a user type that begins with its name. The XMP uuid box is never taken for a maker box.
#include <algorithm>
#include <cstring>

#include "common/byte_cursor.h"
#include "exiv2/xmp_encoder.h"
#include "movie/movie_model.h"
#include "movie/movie_values.h"
#include "movie/text_codec.h"
#include "movie/thumbnail_exif.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs::movie {
namespace {

using bmff::Box;
using bmff::FourCC;
using ipHostNs::Value;

constexpr FourCC kVkth = bmff::Fcc("VKTH");
constexpr FourCC kVkda = bmff::Fcc("VKDA");
constexpr FourCC kVkcv = bmff::Fcc("VKCV");
constexpr FourCC kVkop = bmff::Fcc("VKOP");
constexpr FourCC kVkfb = bmff::Fcc("VKFB");

// Looks at the second-lowest byte alone: 0x0801 and 0x08FF both pass, whatever the other bytes
// are.
bool IsMp4(std::uint32_t format) {
    return (format & 0xFF00u) == 0x0800u;
}

// Packs the first four user type bytes with the first one highest, so 'V', 'K', 'T', 'H' become
// 0x564B5448, and compares that with the name. The later bytes do not matter, which is why the XMP
// user type is ruled out first.
bool NamedUuid(const Box& b, FourCC name) {
    if (b.type != bmff::kUuid || b.userType == bmff::kXmpUserType) return false;
    FourCC head = (FourCC{b.userType[0]} << 24) | (FourCC{b.userType[1]} << 16) |
                  (FourCC{b.userType[2]} << 8) | FourCC{b.userType[3]};
    return head == name;
}

// The reverse of the packing in NamedUuid: shifts of 24, 16, 8 and 0 lay out the name's four
// bytes, and the rest stay zero. A box made with this is found again by MakerBox.
bmff::UserType UserTypeFor(FourCC name) {
    bmff::UserType user{};
    for (int i = 0; i < 4; ++i)
        user[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name >> (24 - 8 * i));
    return user;
}

// The maker box called name: a child of udta (QuickTime) or a named uuid box of moov (MP4).
const Box* MakerBox(const Box& moov, std::uint32_t format, FourCC name) {
    if (IsMp4(format)) {
        for (const auto& c : moov.children)
            if (NamedUuid(c, name)) return &c;
        return nullptr;
    }
    const Box* udta = moov.Child(bmff::kUdta);
    return udta && udta->container ? udta->Child(name) : nullptr;
}

Box* MakerBox(Box& moov, std::uint32_t format, FourCC name) {
    // Casting the const away is allowed because moov came in as non-const. It lets both overloads
    // share one search.
    return const_cast<Box*>(MakerBox(static_cast<const Box&>(moov), format, name));
}

// An existing box is returned as it is, and container then has no effect. The reference points
// into a vector of children, so it must not be used after boxes are added to or removed from that
// vector.
Box& MakeMakerBox(Box& moov, std::uint32_t format, FourCC name, bool container) {
    if (Box* b = MakerBox(moov, format, name)) return *b;
    Box box = container ? Box::Container(name) : Box::Leaf(name, {});
    if (IsMp4(format)) {
        // For MP4 the name moves from the box type into the user type, since the type itself has
        // to be uuid.
        box.type = bmff::kUuid;
        box.userType = UserTypeFor(name);
        moov.children.push_back(std::move(box));
        return moov.children.back();
    }
    Box& udta = UserDataOf(moov);
    udta.children.push_back(std::move(box));
    return udta.children.back();
}

void RemoveMakerBox(Box& moov, std::uint32_t format, FourCC name) {
    if (IsMp4(format)) {
        // Drops every box of that name, whereas MakerBox finds the first. A duplicate left behind
        // would show up as the maker box on the next load.
        std::erase_if(moov.children, [&](const Box& b) { return NamedUuid(b, name); });
    } else if (Box* udta = moov.Child(bmff::kUdta)) {
        RemoveChildren(*udta, name);
    }
}

// VKFB: u32 version, then the file's own identifier, the next file's and the previous file's,
// each as a u8 length and its bytes.
constexpr const char16_t* kVkfbFields[] = {u"UID", u"NextID", u"PreID"};

std::u16string Path(std::uint32_t format, std::u16string_view tail) {
    return MakerRoot(format) + u"/" + std::u16string(tail);
}

// The XMP box: QuickTime udta/XMP_; MP4 the XMP uuid box in moov or at the top level.
const Box* XmpBox(const bmff::BoxTree& tree, std::uint32_t format) {
    const Box* moov = tree.Find(bmff::kMoov);
    if (!IsMp4(format)) {
        const Box* udta = moov ? moov->Child(bmff::kUdta) : nullptr;
        return udta && udta->container ? udta->Child(bmff::kXmpBox) : nullptr;
    }
    // A box inside moov wins over one at the top level when a movie has both.
    if (moov)
        if (const Box* b = moov->UuidChild(bmff::kXmpUserType)) return b;
    for (const auto& b : tree.boxes)
        if (b.type == bmff::kUuid && b.userType == bmff::kXmpUserType) return &b;
    return nullptr;
}

// Works out the packet to store, then removes, overwrites or adds the XMP box. The packet counts
// as changed if it differs from the one before the edit, or if encoding changed properties altered
// it. No box is touched otherwise.
Status ApplyXmp(EditContext& edit) {
    auto canonical = ipHostNs::CanonicalPath(u"/$(XMP)", edit.format);
    const std::u16string xmpPath = canonical ? *canonical : u"/$(XMP)";
    auto packet = edit.now.Packet();
    bool packetChanged = packet != edit.before.packet;
    if (!edit.Under(xmpPath + u"/").empty()) {
        // Changed XMP properties: the packet is encoded again, keeping what did not change.
        std::string encoded;
        bool changed = false;
        // Without a packet the encoder starts from an empty string, so properties can be set on a
        // movie that had no XMP.
        Status s =
            EncodeXmp(packet ? *packet : std::string(), edit.now, xmpPath, &encoded, &changed);
        if (!s.ok()) return Status::Error("the XMP packet cannot be written: " + s.message);
        if (changed) {
            packet = std::move(encoded);
            packetChanged = true;
        }
    }
    // Claimed before the early return, so the XMP path does not stay pending when the packet turns
    // out unchanged.
    edit.Take(xmpPath);
    if (!packetChanged) return Status::Ok();
    Box* xmp = const_cast<Box*>(XmpBox(edit.tree, edit.format));
    if (!packet) {
        if (!xmp) return Status::Ok();
        // Both places XmpBox searches are cleared. If one were left, the next load would find the
        // old packet there.
        if (IsMp4(edit.format)) {
            if (Box* moov = edit.tree.Find(bmff::kMoov))
                std::erase_if(moov->children, [](const Box& b) {
                    return b.type == bmff::kUuid && b.userType == bmff::kXmpUserType;
                });
            std::erase_if(edit.tree.boxes, [](const Box& b) {
                return b.type == bmff::kUuid && b.userType == bmff::kXmpUserType;
            });
        } else if (Box* moov = edit.tree.Find(bmff::kMoov)) {
            RemoveChildren(UserDataOf(*moov), bmff::kXmpBox);
        }
        return Status::Ok();
    }
    std::vector<std::uint8_t> bytes(packet->begin(), packet->end());
    if (xmp) {
        // The payload now comes from memory, and LoadMakerBoxes reads the box only when it is
        // marked loaded.
        xmp->loaded = true;
        xmp->payload = std::move(bytes);
        return Status::Ok();
    }
    Box* moov = edit.tree.Find(bmff::kMoov);
    if (!moov) return Status::Error("the movie has no moov box to hold its XMP");
    if (IsMp4(edit.format)) {
        // A new XMP uuid box goes at the top level right after moov, where readers look.
        Box box = Box::Leaf(bmff::kUuid, std::move(bytes));
        box.userType = bmff::kXmpUserType;
        auto& top = edit.tree.boxes;
        auto at = std::find_if(top.begin(), top.end(),
                               [](const Box& b) { return b.type == bmff::kMoov; });
        // Inserting can move the top-level boxes, so the moov pointer above must not be used after
        // this.
        top.insert(at == top.end() ? top.end() : at + 1, std::move(box));
    } else {
        UserDataOf(*moov).children.push_back(Box::Leaf(bmff::kXmpBox, std::move(bytes)));
    }
    return Status::Ok();
}

// A JPEG's dimensions from its first start-of-frame marker.
std::optional<std::pair<std::uint16_t, std::uint16_t>> JpegSize(
    const std::vector<std::uint8_t>& jpeg) {
    ByteCursor c(jpeg);
    if (c.U16BE() != 0xFFD8) return std::nullopt;
    // Four bytes are the least a segment needs: two for the marker and two for its length.
    while (!c.Failed() && c.Remaining() >= 4) {
        if (c.U8() != 0xFF) return std::nullopt;
        std::uint8_t marker = c.U8();
        // A marker may be preceded by extra 0xFF fill bytes; the last byte that is not 0xFF is the
        // code.
        while (marker == 0xFF && !c.Failed())
            marker = c.U8();
        // At the end of the image or the start of a scan the search is over, because the frame
        // header has to come before the scan.
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        // TEM and the restart markers have no length field, so the next marker follows at once.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        std::uint16_t length = c.U16BE();
        // The length counts its own two bytes. A smaller value would make length - 2u below wrap
        // around; a length of 17 skips 15 bytes.
        if (length < 2) return std::nullopt;
        // 0xC4, 0xC8 and 0xCC lie in the frame marker range but are not frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // The skipped byte is the sample precision. The frame header stores height before
            // width, and the pair is returned the other way round.
            c.Skip(1);
            std::uint16_t height = c.U16BE();
            std::uint16_t width = c.U16BE();
            if (c.Failed()) return std::nullopt;
            return std::make_pair(width, height);
        }
        c.Skip(length - 2u);
    }
    return std::nullopt;
}

// The two places a maker box may be: udta (the QuickTime form) or a uuid box of moov (the MP4
// form). Both are read for any movie; a new box goes where the path says.
constexpr std::uint32_t kForms[] = {kQuickTimeFormat, kMp4Format};

// Puts whatever maker boxes one form holds into metadata. Missing or unloaded boxes are passed
// over without an error, since a movie usually has just some of them.
void LoadMakerForm(const Box& moov, std::uint32_t form, ipHostNs::MetadataObject* metadata) {
    if (const Box* vkth = MakerBox(moov, form, kVkth); vkth && vkth->container) {
        if (const Box* vkda = vkth->Child(kVkda); vkda && vkda->loaded) {
            metadata->Put(Path(form, u"VKTH/VKDA"), Value::Bytes(vkda->payload));
            LoadThumbnailExif(vkda->payload, Path(form, u"VKTH/VKDA"), metadata);
            if (auto size = JpegSize(vkda->payload)) {
                metadata->Put(Path(form, u"VKTH/VKDA/sof/width"), Value::UInt16(size->first));
                metadata->Put(Path(form, u"VKTH/VKDA/sof/height"), Value::UInt16(size->second));
            }
        }
    }
    if (const Box* vkcv = MakerBox(moov, form, kVkcv); vkcv && vkcv->loaded)
        metadata->Put(Path(form, u"VKCV"), Value::Bytes(vkcv->payload));
    if (const Box* vkop = MakerBox(moov, form, kVkop); vkop && vkop->container) {
        if (const Box* vkfb = vkop->Child(kVkfb); vkfb && vkfb->loaded) {
            ByteCursor c(vkfb->payload);
            std::uint32_t version = c.U32BE();
            if (!c.Failed())
                metadata->Put(Path(form, u"VKOP/VKFB/Version"), Value::UInt32(version));
            // The fields have no tags, so the order of kVkfbFields is the layout. After the
            // version, the bytes 02 41 42 00 00 give a two-byte UID and empty NextID and PreID. A
            // field that is cut off ends the loop, and those read before it stay.
            for (const char16_t* field : kVkfbFields) {
                std::uint8_t length = c.U8();
                auto bytes = c.Span(length);
                if (c.Failed()) break;
                metadata->Put(Path(form, u"VKOP/VKFB/") + field,
                              Value::Bytes({bytes.begin(), bytes.end()}));
            }
        }
    }
}

// Writes the pending changes of one form. The order matters: the thumbnail bytes are stored first,
// so that the EXIF changes after them go into the new JPEG and not the one it replaced.
Status ApplyMakerForm(EditContext& edit, Box& moov, std::uint32_t format) {
    const std::u16string thumbnail = Path(format, u"VKTH/VKDA");
    // The thumbnail's dimensions follow from its bytes.
    for (const auto& p : edit.Under(thumbnail + u"/sof"))
        edit.Take(p);
    // Erasing the exact path, instead of calling Take, leaves changes below /app1 pending for the
    // next block.
    if (edit.pending.erase(thumbnail) > 0) {
        auto v = edit.Now(thumbnail);
        // A missing node means removal, while a node whose value is not bytes is an error, so the
        // two cases are kept apart.
        auto bytes = v ? BytesOf(*v) : std::nullopt;
        if (!v) {
            // The whole VKTH box goes, not just the VKDA inside it.
            RemoveMakerBox(moov, format, kVkth);
        } else if (!bytes) {
            return Status::Error("cannot store " + Utf8String(thumbnail) + ": not bytes");
        } else {
            Box& vkth = MakeMakerBox(moov, format, kVkth, true);
            PutChild(vkth, Box::Leaf(kVkda, *bytes));
        }
    }
    if (!edit.Under(thumbnail + u"/app1").empty()) {
        Box* vkth = MakerBox(moov, format, kVkth);
        Box* vkda = vkth && vkth->container ? vkth->Child(kVkda) : nullptr;
        if (!vkda || !vkda->loaded) {
            // No thumbnail to hold them: the GPS stamps the location rules leave are noted.
            for (const auto& p : edit.Under(thumbnail + u"/app1")) {
                edit.notes.push_back("not stored: " + Utf8String(p) +
                                     " (the movie has no thumbnail)");
                edit.notStored.push_back(p);
            }
        } else {
            std::vector<std::uint8_t> jpeg;
            // The result goes to a separate buffer and replaces the payload only on success, so a
            // failure leaves the thumbnail as it was.
            Status s = RewriteThumbnailExif(vkda->payload, thumbnail, edit.now.Properties(), &jpeg);
            if (!s.ok()) return s;
            vkda->payload = std::move(jpeg);
        }
        // Reached with and without a thumbnail: the changes have either been written or been
        // listed as not stored, so they must not stay pending.
        edit.Take(thumbnail + u"/app1");
    }
    const std::u16string vkcvPath = Path(format, u"VKCV");
    if (edit.Take(vkcvPath)) {
        auto v = edit.Now(vkcvPath);
        auto bytes = v ? BytesOf(*v) : std::nullopt;
        if (!v) {
            RemoveMakerBox(moov, format, kVkcv);
        } else if (!bytes) {
            return Status::Error("cannot store " + Utf8String(vkcvPath) + ": not bytes");
        } else {
            Box& vkcv = MakeMakerBox(moov, format, kVkcv, false);
            vkcv.loaded = true;
            vkcv.payload = *bytes;
        }
    }
    const std::u16string vkfbPath = Path(format, u"VKOP/VKFB");
    if (edit.Take(vkfbPath)) {
        if (!edit.now.Contains(vkfbPath)) {
            // VKFB alone is removed here, and the VKOP box around it stays. Returning early skips
            // nothing, because this is the last step.
            if (Box* vkop = MakerBox(moov, format, kVkop)) RemoveChildren(*vkop, kVkfb);
            return Status::Ok();
        }
        // The box is rebuilt whole from the current metadata, so one changed field rewrites all of
        // them. Without a Version node the four bytes stay zero; version 258 is written as 00 00
        // 01 02.
        std::vector<std::uint8_t> payload(4, 0);
        if (auto v = edit.Now(vkfbPath + u"/Version")) {
            auto n = IntegerOf(*v);
            if (!n) return Status::Error("cannot store the VKFB version: not a number");
            for (int i = 0; i < 4; ++i)
                payload[static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(static_cast<std::uint64_t>(*n) >> (24 - 8 * i));
        }
        for (const char16_t* field : kVkfbFields) {
            std::vector<std::uint8_t> bytes;
            if (auto v = edit.Now(vkfbPath + u"/" + field)) {
                auto b = BytesOf(*v);
                // The length is stored in one byte, so 255 bytes is the most a field can hold.
                if (!b || b->size() > 255)
                    return Status::Error("cannot store the VKFB " + Utf8String(field));
                bytes = *b;
            }
            // A field without a node is written as a zero length and not left out, because the
            // reader finds fields by position. A two-byte UID alone gives 4 + 3 + 1 + 1 = 9 bytes.
            payload.push_back(static_cast<std::uint8_t>(bytes.size()));
            payload.insert(payload.end(), bytes.begin(), bytes.end());
        }
        Box& vkop = MakeMakerBox(moov, format, kVkop, true);
        PutChild(vkop, Box::Leaf(kVkfb, std::move(payload)));
    }
    return Status::Ok();
}

}  // namespace

void LoadMakerBoxes(const bmff::BoxTree& tree, std::uint32_t format,
                    ipHostNs::MetadataObject* metadata) {
    // The XMP comes before the moov test because an MP4 movie may hold it in a top-level box.
    if (const Box* xmp = XmpBox(tree, format); xmp && xmp->loaded) {
        // A packet the XMP model cannot parse is still kept and reported as the packet.
        auto prefix = ipHostNs::CanonicalPath(u"/$(XMP)", format);
        std::string packet(xmp->payload.begin(), xmp->payload.end());
        if (!prefix || !LoadXmpPacket(packet, *prefix, metadata).ok()) metadata->SetPacket(packet);
    }
    const Box* moov = tree.Find(bmff::kMoov);
    if (!moov) return;
    for (std::uint32_t form : kForms)
        LoadMakerForm(*moov, form, metadata);
}

Status ApplyMakerBoxes(EditContext& edit) {
    Status xmp = ApplyXmp(edit);
    if (!xmp.ok()) return xmp;
    // Looked up after ApplyXmp, which may insert a top-level box and so move moov; a pointer taken
    // earlier could dangle.
    Box* moov = edit.tree.Find(bmff::kMoov);
    if (!moov) return Status::Ok();
    // Both forms are applied whatever the movie's format, since loading reads both and the path of
    // a change tells which form it belongs to.
    for (std::uint32_t form : kForms) {
        Status s = ApplyMakerForm(edit, *moov, form);
        if (!s.ok()) return s;
    }
    return Status::Ok();
}

}  // namespace ipFilesNs::movie
