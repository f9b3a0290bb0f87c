/*
 * Turns the Exif block of a JPEG into metadata properties and builds a JPEG whose block is made
 * anew from such properties. Loading goes from FindExif through the TIFF structure layer, with
 * NodeOf naming each directory and TiffReader decoding its values. Rewriting goes the other way:
 * Collect sorts the properties into two Directory trees and TiffWriter serialises them, big-endian
 * whatever the old block used. The two directions meet in the path spelling, so NodeOf and TagName
 * must agree with what Collect parses. Offsets are not reported as properties but worked out again
 * on writing, and the IFD1 image is carried over from the old block.
 */
#include "movie/thumbnail_exif.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "movie/text_codec.h"
#include "tiff/tiff_structure.h"

namespace ipFilesNs::movie {
namespace {

using ipHostNs::Value;

// The three pointer tags hold offsets of sub-directories, which change whenever the block is laid
// out again. In a Directory they serve as keys of children, and the maker note's tag is used the
// same way when its content is a directory.
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteropPointer = 0xA005;
constexpr std::uint16_t kMakerNote = 0x927C;
constexpr std::uint16_t kThumbnailOffset = 0x0201;
constexpr std::uint16_t kThumbnailLength = 0x0202;

// Tag 0x010F becomes "{uint=0x010f}". That is 13 characters and a terminator, which fits the
// 16-byte buffer. Collect reads the same spelling back with sscanf.
std::u16string TagName(std::uint16_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "{uint=0x%04x}", tag);
    return Utf16String(text);
}

// The TIFF block of an APP1 Exif segment: where it lies in the JPEG.
struct Segment {
    // All three are offsets into the JPEG, while offsets inside the TIFF block count from its
    // header. For a segment right after SOI with length 100, start is 2, end is 104 and tiff is
    // 12.
    std::size_t start = 0;  // the marker
    std::size_t end = 0;    // past the segment
    std::size_t tiff = 0;   // the TIFF header
};

// Walks the marker segments after SOI and returns the first APP1 that has the Exif signature. An
// APP1 with other content, such as XMP, is stepped over.
std::optional<Segment> FindExif(const std::vector<std::uint8_t>& jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        std::uint8_t marker = jpeg[at + 1];
        // After start of scan comes entropy-coded data without segment lengths, and after end of
        // image there is nothing to walk, so the search ends at either.
        if (marker == 0xDA || marker == 0xD9) break;
        // The stored length counts its own two bytes but not the marker's two, hence 2 + length
        // for the whole segment. A length below 2 cannot be valid, and one past the end of the
        // JPEG ends the search.
        std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size()) break;
        // Eight is the two length bytes plus the six of the signature, so the comparison stays
        // inside the segment.
        if (marker == 0xE1 && length >= 8 && std::memcmp(&jpeg[at + 4], "Exif\0\0", 6) == 0)
            return Segment{at, at + 2 + length, at + 10};
        at += 2 + length;
    }
    return std::nullopt;
}

// Decodes entry values of a thumbnail's TIFF stream; where the entries lie comes from the
// structure layer, which has checked every offset and count.
class TiffReader {
  public:
    explicit TiffReader(std::span<const std::uint8_t> tiff, bool bigEndian)
        : tiff_(tiff), little_(!bigEndian) {}

    // Reads n elements starting at offset at of the TIFF block and gathers them as 64-bit words,
    // the raw form Value takes together with a base type. There is no bounds check here: the
    // caller must pass a known type, a count above zero and a value that lies wholly in the block.
    Value Decode(std::uint16_t type, std::uint32_t n, std::size_t at) const {
        std::vector<std::uint64_t> words;
        auto take = [&](std::size_t width, bool signedValue) {
            for (std::uint32_t i = 0; i < n; ++i) {
                std::uint64_t v = width == 1   ? tiff_[at + i]
                                  : width == 2 ? U16(at + i * 2)
                                               : U32(at + i * 4);
                // Sign-extends to 64 bits, so the 16-bit 0xFFFE becomes the word for -2 and not
                // 65534.
                if (signedValue) {
                    if (width == 1)
                        v = static_cast<std::uint64_t>(
                            static_cast<std::int64_t>(static_cast<std::int8_t>(v)));
                    if (width == 2)
                        v = static_cast<std::uint64_t>(
                            static_cast<std::int64_t>(static_cast<std::int16_t>(v)));
                    if (width == 4)
                        v = static_cast<std::uint64_t>(
                            static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
                }
                words.push_back(v);
            }
        };
        std::uint16_t base = CipVT_UInt8;
        switch (type) {
            case 2: {
                // Text ends at the first NUL or at the count, whichever comes first: "abc" and a
                // NUL with count 4 gives "abc". Text without a terminator is therefore read whole.
                std::size_t end = at;
                while (end < at + n && tiff_[end] != 0)
                    ++end;
                return Value::String(FromUtf8(tiff_.subspan(at, end - at)));
            }
            case 7:
                return Value::Bytes({tiff_.begin() + static_cast<std::ptrdiff_t>(at),
                                     tiff_.begin() + static_cast<std::ptrdiff_t>(at + n)});
            case 1:
                take(1, false);
                break;
            case 6:
                take(1, true);
                base = CipVT_Int8;
                break;
            case 3:
                take(2, false);
                base = CipVT_UInt16;
                break;
            case 8:
                take(2, true);
                base = CipVT_Int16;
                break;
            case 4:
            // Type 13 is a directory offset stored like a LONG. It becomes a UInt32, which Encode
            // writes as type 4, so the distinction does not survive a rewrite.
            case 13:
                take(4, false);
                base = CipVT_UInt32;
                break;
            case 9:
                take(4, true);
                base = CipVT_Int32;
                break;
            case 11:
                // The float's bit pattern is carried as an unsigned word, not converted to a
                // number; Encode writes the same bits back.
                take(4, false);
                base = CipVT_Float;
                break;
            case 5:
            case 10:
                // One word holds both halves, the numerator in the upper 32 bits: 1/50 becomes
                // 0x0000000100000032. Encode writes the upper bytes first, which puts the
                // numerator first in the file again.
                for (std::uint32_t i = 0; i < n; ++i)
                    words.push_back((std::uint64_t{U32(at + i * 8)} << 32) | U32(at + i * 8 + 4));
                base = type == 5 ? CipVT_URational : CipVT_SRational;
                break;
            case 12:
                for (std::uint32_t i = 0; i < n; ++i) {
                    // U32 corrects the byte order within each half only. In a little-endian stream
                    // the low half comes first, so the halves must change places as well.
                    std::uint64_t hi = U32(at + i * 8), lo = U32(at + i * 8 + 4);
                    words.push_back(little_ ? (lo << 32) | hi : (hi << 32) | lo);
                }
                base = CipVT_Double;
                break;
        }
        // A single element becomes a scalar and more become an array, so the shape of the value
        // follows the entry's count.
        if (n == 1) return Value::Scalar(base, words[0]);
        return Value::Array(base, std::move(words));
    }

    std::uint32_t U16(std::size_t at) const {
        return little_ ? tiff_[at] | (tiff_[at + 1] << 8) : (tiff_[at] << 8) | tiff_[at + 1];
    }
    std::uint32_t U32(std::size_t at) const {
        std::uint32_t a = U16(at), b = U16(at + 2);
        return little_ ? a | (b << 16) : (a << 16) | b;
    }

    // A view of the caller's JPEG bytes, so a reader must not outlive them.
    std::span<const std::uint8_t> tiff_;
    bool little_ = false;
};

// The thumbnail's path of a directory of the structure ("ifd0/exif" -> ".../app1/ifd/exif").
std::optional<std::u16string> NodeOf(const std::string& path) {
    std::string rest;
    std::u16string node;
    if (path.starts_with("ifd0")) {
        node = u"/app1/ifd";
        rest = path.substr(4);
    } else if (path.starts_with("ifd1")) {
        node = u"/app1/[1]ifd";
        rest = path.substr(4);
    } else {
        return std::nullopt;
    }
    // Here at stands on the slash before a part. "ifd0/exif/interop" leaves "/exif/interop", which
    // yields "exif", then "interop", and the node /app1/ifd/exif/interop. For plain "ifd0" nothing
    // is left and the loop does not run.
    for (std::size_t at = 0; at < rest.size();) {
        auto next = rest.find('/', at + 1);
        const std::string part =
            rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // Only names that Collect can turn back into a pointer tag are accepted; a directory with
        // another part in its path is not reported.
        if (part != "exif" && part != "gps" && part != "interop") return std::nullopt;
        node += u"/" + Utf16String(part.c_str());
        if (next == std::string::npos) break;
        at = next;
    }
    return node;
}

// A directory to write: its tags' values, and sub-directories by pointer tag.
struct Directory {
    std::map<std::uint16_t, Value> values;
    std::map<std::uint16_t, Directory> children;  // exif, gps, interop, maker note
    // Looks at this level only and counts a child even if that child is empty. Collect creates
    // children on the way to a property, so after it succeeds each child leads to at least one
    // value.
    bool Empty() const { return values.empty() && children.empty(); }
};

// Big-endian TIFF writer.
class TiffWriter {
  public:
    // The header's last four bytes say that the first directory lies at offset 8, directly behind
    // it. The first call of Write must therefore be the one for IFD0.
    std::vector<std::uint8_t> bytes{'M', 'M', 0, 42, 0, 0, 0, 8};

    // Writes a directory at the end; returns its offset.
    std::optional<std::uint32_t> Write(const Directory& dir,
                                       std::optional<std::vector<std::uint8_t>> thumbnail = {}) {
        struct Entry {
            std::uint16_t tag, type;
            std::uint32_t count;
            std::vector<std::uint8_t> data;
            const Directory* child = nullptr;
        };
        // The entries are gathered before anything is written, because the size of the table
        // depends on their number and the values and sub-directories go behind it.
        std::vector<Entry> entries;
        for (const auto& [tag, value] : dir.values) {
            Entry e{tag, 0, 0, {}};
            // After a failure the buffer may already hold other directories, so the writer has to
            // be dropped and not used further.
            if (!Encode(value, &e.type, &e.count, &e.data)) return std::nullopt;
            entries.push_back(std::move(e));
        }
        for (const auto& [tag, child] : dir.children)
            if (!child.Empty())
                entries.push_back(
                    {tag, static_cast<std::uint16_t>(tag == kMakerNote ? 7 : 4), 1, {}, &child});
        if (thumbnail) {
            entries.push_back({kThumbnailOffset, 4, 1, {}});
            entries.push_back({kThumbnailLength, 4, 1, {}});
        }
        // TIFF wants entries in ascending tag order. Values, sub-directories and thumbnail fields
        // were appended as separate groups, so their tags may interleave.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        const auto offset = static_cast<std::uint32_t>(bytes.size());
        // Reserves the count, 12 bytes for each entry and the 4-byte offset of the next directory:
        // three entries take 42 bytes. The zero fill leaves that offset at 0, meaning no further
        // directory, until Link sets it.
        bytes.resize(bytes.size() + 2 + entries.size() * 12 + 4, 0);
        Put16(offset, static_cast<std::uint32_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto& e = entries[i];
            const std::size_t at = offset + 2 + i * 12;
            Put16(at, e.tag);
            Put16(at + 2, e.type);
            std::uint32_t value = 0;
            if (e.child) {
                // The child lands behind everything written so far. Growing the buffer may move
                // it, which is why positions are kept as offsets and not as pointers.
                auto child = Write(*e.child);
                if (!child) return std::nullopt;
                value = *child;
                if (e.tag == kMakerNote) {
                    // The maker note's size: up to the end of what it wrote.
                    e.count = static_cast<std::uint32_t>(bytes.size() - *child);
                }
                Put32(at + 4, e.count);
                Put32(at + 8, value);
                continue;
            }
            // The image goes last, so its offset is not known yet. The positions of the two value
            // fields are noted in tag order, offset first and length second.
            if (e.tag == kThumbnailOffset || e.tag == kThumbnailLength) {
                Put32(at + 4, 1);
                thumbnailFields_.push_back(at + 8);
                continue;
            }
            Put32(at + 4, e.count);
            // A value of up to four bytes sits in the entry itself, left-aligned with zeros after
            // it: a single UInt16 of 1 is stored as 00 01 00 00. Anything longer goes to the end
            // and the entry holds its offset.
            if (e.data.size() <= 4) {
                std::copy(e.data.begin(), e.data.end(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
            } else {
                // TIFF places values at even offsets, so an odd end gets one byte of padding
                // first.
                if (bytes.size() % 2) bytes.push_back(0);
                Put32(at + 8, static_cast<std::uint32_t>(bytes.size()));
                bytes.insert(bytes.end(), e.data.begin(), e.data.end());
            }
        }
        // Fills in the two noted fields. They are addressed as elements 0 and 1, so one writer can
        // take a thumbnail in a single Write call only.
        if (thumbnail) {
            Put32(thumbnailFields_[0], static_cast<std::uint32_t>(bytes.size()));
            Put32(thumbnailFields_[1], static_cast<std::uint32_t>(thumbnail->size()));
            bytes.insert(bytes.end(), thumbnail->begin(), thumbnail->end());
        }
        return offset;
    }

    // The next-directory offset follows the last entry, so the count stored at from tells where it
    // is. With from 8 and three entries it lies at 8 + 2 + 36 = 46.
    void Link(std::uint32_t from, std::uint32_t next) {
        std::size_t count = (std::size_t{bytes[from]} << 8) | bytes[from + 1];
        Put32(from + 2 + count * 12, next);
    }

  private:
    static bool Encode(const Value& v, std::uint16_t* type, std::uint32_t* count,
                       std::vector<std::uint8_t>* data) {
        // Writes the low width bytes of a word, highest first. Sign-extended words lose just their
        // extension: -2 at width 2 becomes FF FE.
        auto put = [&](std::uint64_t w, std::size_t width) {
            for (std::size_t i = 0; i < width; ++i)
                data->push_back(static_cast<std::uint8_t>(w >> (8 * (width - 1 - i))));
        };
        switch (v.baseType()) {
            case CipVT_String: {
                // Only the first string is stored, and a value without strings becomes a lone NUL.
                // The terminator is added before the count is taken because TIFF counts it.
                std::string text = Utf8String(v.strings().empty() ? u"" : v.strings()[0]);
                data->assign(text.begin(), text.end());
                data->push_back(0);
                *type = 2;
                *count = static_cast<std::uint32_t>(data->size());
                return true;
            }
            case CipVT_Undefined:
                *type = 7;
                break;
            case CipVT_UInt8:
                *type = 1;
                break;
            case CipVT_Int8:
                *type = 6;
                break;
            case CipVT_UInt16:
                *type = 3;
                break;
            case CipVT_Int16:
                *type = 8;
                break;
            case CipVT_UInt32:
                *type = 4;
                break;
            case CipVT_Int32:
                *type = 9;
                break;
            case CipVT_Float:
                *type = 11;
                break;
            case CipVT_URational:
                *type = 5;
                break;
            case CipVT_SRational:
                *type = 10;
                break;
            case CipVT_Double:
                *type = 12;
                break;
            default:
                // A base type without a TIFF counterpart in this list fails the whole write, which
                // RewriteThumbnailExif reports as an error.
                return false;
        }
        *count = v.count();
        const std::size_t width = tiff::TypeSize(*type);
        for (std::uint64_t w : v.numbers())
            put(w, width);
        return true;
    }
    void Put16(std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<std::uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(v);
    }
    void Put32(std::size_t at, std::uint32_t v) {
        Put16(at, v >> 16);
        Put16(at + 2, v & 0xFFFF);
    }
    std::vector<std::size_t> thumbnailFields_;
};

// The JPEG thumbnail IFD1 points at, when it lies in the block.
std::optional<std::vector<std::uint8_t>> Ifd1Image(std::span<const std::uint8_t> tiff) {
    // The old block is parsed again because loading leaves the thumbnail's offset and length out
    // of the properties. Without an image there, Write gets no thumbnail and adds neither field.
    tiff::Structure structure;
    if (!tiff::Parse(tiff, &structure).ok()) return std::nullopt;
    for (const tiff::Block& b : structure.blocks)
        if (b.what.starts_with("ifd1 thumbnail") && b.size != 0)
            return std::vector<std::uint8_t>(
                tiff.begin() + static_cast<std::ptrdiff_t>(b.offset),
                tiff.begin() + static_cast<std::ptrdiff_t>(b.offset + b.size));
    return std::nullopt;
}

// Sorts the properties below base/app1 into directories; false for a path no directory holds.
bool Collect(const Properties& properties, const std::u16string& base, Directory* ifd0,
             Directory* ifd1, std::string* refused) {
    // The map is ordered by path, so the properties with this prefix stand together: lower_bound
    // finds the first and the loop ends at the first path without it. The closing slash keeps out
    // siblings whose names merely begin with "app1".
    const std::u16string root = base + u"/app1/";
    for (auto it = properties.lower_bound(root);
         it != properties.end() && it->first.rfind(root, 0) == 0; ++it) {
        std::u16string rest = it->first.substr(root.size());
        Directory* dir = nullptr;
        if (rest.rfind(u"ifd/", 0) == 0) {
            dir = ifd0;
            rest = rest.substr(4);
        } else if (rest.rfind(u"[1]ifd/", 0) == 0) {
            dir = ifd1;
            rest = rest.substr(7);
        }
        // Goes down one directory for each name before the last slash. "ifd/exif/{uint=0x9003}"
        // selects ifd0, then its child under 0x8769, and leaves "{uint=0x9003}" for the tag.
        while (dir) {
            auto slash = rest.find(u'/');
            if (slash == std::u16string::npos) break;
            std::u16string name = rest.substr(0, slash);
            std::uint16_t tag = name == u"exif"        ? kExifPointer
                                : name == u"gps"       ? kGpsPointer
                                : name == u"interop"   ? kInteropPointer
                                : name == u"makernote" ? kMakerNote
                                                       : 0;
            if (tag == 0) {
                dir = nullptr;
                break;
            }
            dir = &dir->children[tag];
            rest = rest.substr(slash + 1);
        }
        unsigned tag = 0;
        // A path outside the two directories, an unknown directory name or a tag above 16 bits
        // stops the collection with that path in refused, so a property is not dropped silently.
        if (!dir || std::sscanf(Utf8String(rest).c_str(), "{uint=0x%x}", &tag) != 1 ||
            tag > 0xFFFF) {
            *refused = Utf8String(it->first);
            return false;
        }
        dir->values[static_cast<std::uint16_t>(tag)] = it->second;
    }
    return true;
}

}  // namespace

// Leaves the metadata as it is when there is no Exif segment or its TIFF structure cannot be
// parsed; a thumbnail's EXIF does not stop the movie from loading.
void LoadThumbnailExif(const std::vector<std::uint8_t>& jpeg, const std::u16string& base,
                       ipHostNs::MetadataObject* metadata) {
    auto segment = FindExif(jpeg);
    if (!segment) return;
    // Begins at the TIFF header, from which TIFF offsets count, and ends with the segment, so a
    // value cannot be taken from later parts of the JPEG.
    std::span<const std::uint8_t> tiff(jpeg.data() + segment->tiff, segment->end - segment->tiff);
    tiff::Structure structure;
    if (!tiff::Parse(tiff, &structure).ok()) return;
    const TiffReader reader(tiff, structure.bigEndian);
    auto put = [&](const std::u16string& node, const tiff::Entry& e) {
        if (e.valueSize == 0 || !e.valueInStream) return;  // unknown type, or past the block
        metadata->Put(node + u"/" + TagName(e.tag),
                      reader.Decode(e.type, e.count, static_cast<std::size_t>(e.valueOffset)));
    };
    for (const tiff::Directory& d : structure.directories) {
        auto found = NodeOf(d.path);
        if (!found) continue;
        const std::u16string node = base + *found;
        for (const tiff::Entry& e : d.entries) {
            if (e.tag == kExifPointer || e.tag == kGpsPointer || e.tag == kInteropPointer ||
                e.tag == kThumbnailOffset || e.tag == kThumbnailLength)
                continue;  // structure; the writer keeps the thumbnail
            // Maker notes have no common layout, so the directory reading is used only if it
            // succeeds, finds entries and knows the type of each one. Otherwise the note falls
            // through to put and is reported as one value. Offsets in the note are resolved
            // against the whole TIFF block.
            tiff::Directory note;
            // A maker note that is a plain directory of known types is read by its tags.
            if (e.tag == kMakerNote && d.path.ends_with("/exif") && e.valueInStream &&
                tiff::ReadDirectoryAt(tiff, e.valueOffset, structure.bigEndian,
                                      d.path + "/makernote", 256, &note)
                    .ok() &&
                !note.entries.empty() &&
                std::all_of(note.entries.begin(), note.entries.end(),
                            [](const tiff::Entry& x) { return tiff::TypeSize(x.type) != 0; })) {
                for (const tiff::Entry& x : note.entries)
                    put(node + u"/makernote", x);
                continue;
            }
            put(node, e);
        }
    }
}

// Each check comes before the first write to out, so an error leaves out unchanged. As out is
// assigned from ranges of jpeg, the two must be different vectors.
Status RewriteThumbnailExif(const std::vector<std::uint8_t>& jpeg, const std::u16string& base,
                            const Properties& properties, std::vector<std::uint8_t>* out) {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return Status::Error("the thumbnail is not a JPEG; its EXIF cannot be written");
    Directory ifd0, ifd1;
    std::string refused;
    if (!Collect(properties, base, &ifd0, &ifd1, &refused))
        return Status::Error("a thumbnail's EXIF has no place for " + refused);
    auto segment = FindExif(jpeg);
    std::optional<std::vector<std::uint8_t>> image;
    if (segment) image = Ifd1Image({jpeg.data() + segment->tiff, segment->end - segment->tiff});
    std::vector<std::uint8_t> app1;
    // With no property left, app1 stays empty and the old segment is cut out, the image in its
    // IFD1 included.
    if (!ifd0.Empty() || !ifd1.Empty()) {
        TiffWriter w;
        auto first = w.Write(ifd0);
        if (!first) return Status::Error("a thumbnail EXIF value has a type TIFF cannot hold");
        // IFD1 is needed for its own values or just to hold the image. It is reached through
        // IFD0's next offset, so IFD0 is written even when it has no entries.
        if (!ifd1.Empty() || image) {
            auto second = w.Write(ifd1, image);
            if (!second) return Status::Error("a thumbnail EXIF value has a type TIFF cannot hold");
            w.Link(*first, *second);
        }
        // The 16-bit segment length counts itself (2), the signature (6) and the TIFF bytes, which
        // leaves room for at most 65527 of them.
        if (w.bytes.size() + 8 > 0xFFFF) return Status::Error("the thumbnail's EXIF is too large");
        const std::size_t length = w.bytes.size() + 8;
        app1 = {0xFF,
                0xE1,
                static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length),
                'E',
                'x',
                'i',
                'f',
                0,
                0};
        app1.insert(app1.end(), w.bytes.begin(), w.bytes.end());
    }
    // Without an old segment both ends are 2, so nothing is cut and the new segment goes in
    // directly after SOI.
    const std::size_t start = segment ? segment->start : 2;
    const std::size_t end = segment ? segment->end : 2;
    out->assign(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(start));
    out->insert(out->end(), app1.begin(), app1.end());
    out->insert(out->end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return Status::Ok();
}

}  // namespace ipFilesNs::movie
