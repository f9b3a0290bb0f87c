/*
 * Translates metadata between Exiv2's containers and the host's own entries, for bare EXIF and
 * IPTC blocks and for whole image files. Readers let Exiv2 parse the bytes, then flatten the
 * result with Collect and CollectIptc. Writers parse the original, change it through ApplyEdits
 * and FillIptc, and encode it again, so tags without an edit come from the original. Functions
 * that return a Status to callers run inside Guarded, which turns exceptions into error texts.
 * Work that can touch XMP also holds the toolkit lock.
 */
#include "exiv2/exif_io.h"

#include <cstdio>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <map>

#include "common/checked.h"
#include "exiv2/exiv2_runtime.h"
#include "meridel_host/utf.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

std::string Describe(const Exiv2::AnyError& e) {
    return std::string(e.what()) + " (Exiv2 error " + std::to_string(e.code()) + ")";
}

// Runs fn with Exiv2 set up and turns what it throws into a Status that starts with what. An
// output can be partly filled when an exception cuts fn short, so callers should use it only after
// an ok Status.
template <class Fn>
Status Guarded(const char* what, Fn&& fn) {
    EnsureExiv2();
    try {
        return fn();
    } catch (const Exiv2::AnyError& e) {
        return Status::Error(std::string(what) + ": " + Describe(e));
    } catch (const std::bad_alloc&) {
        return Status::Error(std::string(what) + ": out of memory");
    } catch (...) {
        return Status::Error(std::string(what) + ": unexpected failure");
    }
}

// Exiv2 numbers the TIFF types by their TIFF codes, so those pass through unchanged. Its comment
// type exists only in the library; in the file such a value is UNDEFINED, code 7.
std::uint16_t TiffTypeOf(Exiv2::TypeId t) {
    switch (t) {
        case Exiv2::comment:
        case Exiv2::undefined:
            return 7;
        default:
            return static_cast<std::uint16_t>(t) <= 13 ? static_cast<std::uint16_t>(t) : 7;
    }
}

std::vector<std::uint8_t> RawBytes(const Exiv2::Value& v, Exiv2::ByteOrder order) {
    // size() counts bytes, not elements: three SHORTs give six bytes, written in the given order.
    std::vector<std::uint8_t> bytes(v.size());
    if (!bytes.empty()) v.copy(bytes.data(), order);
    return bytes;
}

// The value as the file stores it: each TIFF type as its variant type, a count above one as
// an array.
Value ToHost(const Exiv2::Value& v, Exiv2::ByteOrder order) {
    const long n = v.count();
    // Collects one 64-bit pattern per element. One element gives a scalar, any other count an
    // array, so an empty value becomes an empty array and bits[0] is never read from nothing.
    auto numbers = [&](std::uint16_t base, auto element) {
        std::vector<std::uint64_t> bits;
        bits.reserve(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i)
            bits.push_back(element(i));
        return n == 1 ? Value::Scalar(base, bits[0]) : Value::Array(base, std::move(bits));
    };
    switch (v.typeId()) {
        case Exiv2::asciiString: {
            std::string s = v.toString();
            // The text ends at its first NUL; padding or a second string behind it is not passed
            // on.
            auto nul = s.find('\0');
            if (nul != std::string::npos) s.resize(nul);
            return Value::String(ipHostNs::Utf16FromUtf8(s, ipHostNs::Utf8Repair::Latin1));
        }
        case Exiv2::unsignedByte: {
            auto bytes = RawBytes(v, order);
            if (bytes.size() == 1) return Value::UInt8(bytes[0]);
            return Value::Array(CipVT_UInt8, {bytes.begin(), bytes.end()});
        }
        case Exiv2::signedByte: {
            auto bytes = RawBytes(v, order);
            std::vector<std::uint64_t> bits;
            // Widening through int8_t extends the sign: byte 0xFF becomes -1, with all 64 bits
            // set, which is how InRange and ToExiv read signed elements.
            for (auto b : bytes)
                bits.push_back(static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int8_t>(b))));
            if (bits.size() == 1) return Value::Scalar(CipVT_Int8, bits[0]);
            return Value::Array(CipVT_Int8, std::move(bits));
        }
        case Exiv2::unsignedShort:
            return numbers(CipVT_UInt16, [&](long i) {
                return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v.toLong(i)));
            });
        case Exiv2::signedShort:
            return numbers(CipVT_Int16, [&](long i) {
                return static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int16_t>(v.toLong(i))));
            });
        case Exiv2::unsignedLong:
        case Exiv2::tiffIfd:
            // Where long has 32 bits, toLong gives 0xFFFFFFFF as -1; the cast to uint32_t brings
            // back the unsigned number before it is widened.
            return numbers(CipVT_UInt32, [&](long i) {
                return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.toLong(i)));
            });
        case Exiv2::signedLong:
            return numbers(CipVT_Int32, [&](long i) {
                return static_cast<std::uint64_t>(
                    static_cast<std::int64_t>(static_cast<std::int32_t>(v.toLong(i))));
            });
        case Exiv2::unsignedRational: {
            // Read from the typed value because toRational returns signed halves, which would turn
            // a numerator above 0x7FFFFFFF negative.
            const auto* r = dynamic_cast<const Exiv2::URationalValue*>(&v);
            return numbers(CipVT_URational, [&](long i) {
                auto q = r != nullptr ? r->value_.at(static_cast<std::size_t>(i))
                                      : Exiv2::URational(0, 0);
                // numbers()[0] is the fraction packed in one word, numerator high and denominator
                // low: 1/200 is 0x00000001000000C8.
                return Value::URational(q.first, q.second).numbers()[0];
            });
        }
        case Exiv2::signedRational:
            return numbers(CipVT_SRational, [&](long i) {
                auto q = v.toRational(i);
                return Value::SRational(q.first, q.second).numbers()[0];
            });
        case Exiv2::tiffFloat:
            return numbers(CipVT_Float,
                           [&](long i) { return Value::Float(v.toFloat(i)).numbers()[0]; });
        case Exiv2::tiffDouble: {
            // Taken from the typed value where possible, since toFloat would cut a double down to
            // float precision.
            const auto* d = dynamic_cast<const Exiv2::ValueType<double>*>(&v);
            return numbers(CipVT_Double, [&](long i) {
                return Value::Double(d != nullptr ? d->value_.at(static_cast<std::size_t>(i))
                                                  : static_cast<double>(v.toFloat(i)))
                    .numbers()[0];
            });
        }
        // UNDEFINED, the library's comment type and everything else not listed go out as plain
        // bytes.
        default:
            return Value::Bytes(RawBytes(v, order));
    }
}

bool IsIntegerBase(std::uint16_t base) {
    switch (base) {
        case CipVT_UInt8:
        case CipVT_Int8:
        case CipVT_UInt16:
        case CipVT_Int16:
        case CipVT_UInt32:
        case CipVT_Int32:
        case CipVT_UInt64:
        case CipVT_Int64:
            return true;
        default:
            return false;
    }
}

bool IsSignedBase(std::uint16_t base) {
    return base == CipVT_Int8 || base == CipVT_Int16 || base == CipVT_Int32 || base == CipVT_Int64;
}

// The type for a value when neither the type stored with the tag nor the tag's standard type takes
// it. Bytes, and any base not listed, become UNDEFINED.
Exiv2::TypeId NaturalType(const Value& v) {
    switch (v.baseType()) {
        case CipVT_String:
            return Exiv2::asciiString;
        case CipVT_UInt8:
            return Exiv2::unsignedByte;
        case CipVT_Int8:
            return Exiv2::signedByte;
        case CipVT_UInt16:
            return Exiv2::unsignedShort;
        case CipVT_Int16:
            return Exiv2::signedShort;
        case CipVT_UInt32:
        case CipVT_UInt64:
            return Exiv2::unsignedLong;
        case CipVT_Int32:
        case CipVT_Int64:
            return Exiv2::signedLong;
        case CipVT_URational:
            return Exiv2::unsignedRational;
        case CipVT_SRational:
            return Exiv2::signedRational;
        case CipVT_Float:
            return Exiv2::tiffFloat;
        case CipVT_Double:
            return Exiv2::tiffDouble;
        default:
            return Exiv2::undefined;
    }
}

// Whether a value of the host's base type can be stored as the TIFF type without loss of kind.
bool Fits(const Value& v, Exiv2::TypeId t) {
    // Compares kinds only. Integers of any width and sign fit any integer type here, and signed
    // and unsigned rationals fit each other; InRange then looks at the numbers. Text fits only
    // ASCII.
    const std::uint16_t b = v.baseType();
    switch (t) {
        case Exiv2::asciiString:
            return b == CipVT_String;
        case Exiv2::undefined:
        case Exiv2::comment:
            return b == CipVT_Undefined || b == CipVT_UInt8 || b == CipVT_Int8;
        case Exiv2::unsignedByte:
        case Exiv2::signedByte:
        case Exiv2::unsignedShort:
        case Exiv2::signedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedLong:
        case Exiv2::tiffIfd:
            // Plain bytes may also go into a BYTE tag; ToExiv has a matching branch that copies
            // them unparsed.
            return IsIntegerBase(b) || (b == CipVT_Undefined && (t == Exiv2::unsignedByte));
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
            return b == CipVT_URational || b == CipVT_SRational;
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble:
            return b == CipVT_Float || b == CipVT_Double;
        default:
            return false;
    }
}

// Whether every element of an integer value lies in the range of the TIFF integer type.
bool InRange(const Value& v, Exiv2::TypeId t) {
    // lo stays 0 for the unsigned types, which is what refuses negative numbers for them.
    std::int64_t lo = 0, hi = 0;
    switch (t) {
        case Exiv2::unsignedByte:
            hi = 0xFF;
            break;
        case Exiv2::signedByte:
            lo = -0x80;
            hi = 0x7F;
            break;
        case Exiv2::unsignedShort:
            hi = 0xFFFF;
            break;
        case Exiv2::signedShort:
            lo = -0x8000;
            hi = 0x7FFF;
            break;
        case Exiv2::unsignedLong:
        case Exiv2::tiffIfd:
            hi = 0xFFFFFFFFll;
            break;
        case Exiv2::signedLong:
            lo = -0x80000000ll;
            hi = 0x7FFFFFFFll;
            break;
        // Rationals need no bounds; they leave the switch for the test of their two halves below.
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
            break;
        default:
            return true;
    }
    if (v.baseType() == CipVT_URational || v.baseType() == CipVT_SRational) {
        // Between the signed and unsigned kind: both halves must mean the same number.
        if (v.baseType() == (t == Exiv2::signedRational ? CipVT_SRational : CipVT_URational))
            return true;
        // Bit 63 is the top bit of the numerator, bit 31 that of the denominator. With either set,
        // the signed and unsigned readings differ: 0x80000000/1 would turn into -2147483648/1.
        // 1/200 has neither and passes.
        for (std::uint64_t bits : v.numbers())
            if ((bits >> 63) != 0 || ((bits >> 31) & 1) != 0) return false;
        return true;
    }
    if (!IsIntegerBase(v.baseType())) return true;  // bytes read as bytes
    const bool sign = IsSignedBase(v.baseType());
    for (std::uint64_t bits : v.numbers()) {
        // Compared as signed or unsigned according to the source, so that a huge UInt64 is not
        // taken for a negative number. Int16 -1 is refused for SHORT (below 0), UInt32 70000 too
        // (above 65535), while Int32 40 passes even for BYTE.
        if (sign ? static_cast<std::int64_t>(bits) < lo || static_cast<std::int64_t>(bits) > hi
                 : bits > static_cast<std::uint64_t>(hi))
            return false;
    }
    return true;
}

// A value the policy writes takes the type the tag has: of the same kind and, for integers,
// within the type's range, so nothing of it is lost.
bool Converts(const Value& v, Exiv2::TypeId t) {
    return Fits(v, t) && InRange(v, t);
}

// The bits of a Float sit in the low half of the word and are widened exactly; otherwise the whole
// word is read as a double. An element without numbers counts as 0.
double AsDouble(const Value& e) {
    std::uint64_t bits = e.numbers().empty() ? 0 : e.numbers()[0];
    if (e.baseType() == CipVT_Float) {
        float f;
        std::uint32_t w = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Builds the Exiv2 value of the given type. Numbers travel as text, which Exiv2 parses for the
// type: two rationals become "1/200 1/8". Bytes are copied as they are. The type must already suit
// the value, which ApplyEdits settles with Converts or NaturalType.
std::unique_ptr<Exiv2::Value> ToExiv(const Value& v, Exiv2::TypeId type, Exiv2::ByteOrder order) {
    auto out = Exiv2::Value::create(type);
    if (type == Exiv2::asciiString) {
        // Only the first string is stored; a value without strings becomes empty text.
        out->read(v.strings().empty() ? std::string() : ipHostNs::Utf8FromUtf16(v.strings()[0]));
        return out;
    }
    // Has to come before the text route, which would write the bytes as decimal numbers separated
    // by spaces.
    if (type == Exiv2::undefined || type == Exiv2::comment ||
        (v.baseType() == CipVT_Undefined && type == Exiv2::unsignedByte)) {
        auto bytes = v.bytes();
        out->read(bytes.data(), static_cast<long>(bytes.size()), order);
        return out;
    }
    std::string text;
    for (std::uint32_t i = 0; i < v.count(); ++i) {
        if (i) text += ' ';
        Value e = v.element(i);
        std::uint64_t bits = e.numbers().empty() ? 0 : e.numbers()[0];
        // Long enough for each form below: the largest unsigned 64-bit number has 20 digits, and
        // two signed 32-bit halves with their slash take at most 23 characters.
        char buf[64];
        if (IsIntegerBase(e.baseType())) {
            if (IsSignedBase(e.baseType()))
                std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(bits));
            else
                std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(bits));
        } else if (e.baseType() == CipVT_URational || e.baseType() == CipVT_SRational) {
            // Packed: denominator in the low word, numerator in the high word.
            auto den = static_cast<std::uint32_t>(bits & 0xFFFFFFFFu);
            auto num = static_cast<std::uint32_t>(bits >> 32);
            // When signed and unsigned kinds meet, InRange has already made sure that the halves
            // mean the same number in both, so the choice of format does not change the value.
            if (e.baseType() == CipVT_SRational || type == Exiv2::signedRational)
                std::snprintf(buf, sizeof buf, "%d/%d", static_cast<std::int32_t>(num),
                              static_cast<std::int32_t>(den));
            else
                std::snprintf(buf, sizeof buf, "%u/%u", num, den);
        } else {
            // 17 significant digits are enough to get the same double back from the text.
            std::snprintf(buf, sizeof buf, "%.17g", AsDouble(e));
        }
        text += buf;
    }
    out->read(text);
    return out;
}

// Whether a group is a maker-note group; the library's test is a linear search, so the answer
// is kept per group for one block.
class MakerGroups {
  public:
    bool Is(const std::string& group) {
        auto it = known_.find(group);
        if (it == known_.end())
            it = known_.emplace(group, Exiv2::ExifTags::isMakerGroup(group)).first;
        return it->second;
    }

  private:
    // Seeded with groups that are not a maker's, so their tags never start the search.
    std::map<std::string, bool> known_{{"Image", false},     {"Photo", false},
                                       {"GPSInfo", false},   {"Iop", false},
                                       {"Thumbnail", false}, {"MakerNote", false}};
};

// Flattens the parsed tags into out->entries, in the library's order, and gathers what is known of
// the maker note on the way. It appends, so out should start empty.
void Collect(const Exiv2::ExifData& data, Exiv2::ByteOrder order, ExifBlock* out) {
    out->bigEndian = order == Exiv2::bigEndian;
    std::string makerGroup;
    MakerGroups makers;
    for (const auto& d : data) {
        const std::string group = d.groupName();
        if (group == "MakerNote") {
            // Exiv2 reports the maker note's place and byte order as two pseudo-tags, 1 for the
            // offset and 2 for the order ("MM" or "II"). They fill makerNote and do not become
            // entries.
            if (d.tag() == 0x0001) {
                out->makerNote.offset = static_cast<std::uint64_t>(d.toLong());
                out->makerNote.present = true;
            } else if (d.tag() == 0x0002) {
                out->makerNote.bigEndian = d.toString() == "MM";
            }
            continue;
        }
        // The make's main group has the shortest name of its family (derived groups add a suffix).
        const bool maker = makers.Is(group);
        // With CanonCs seen first and Canon later, the shorter Canon replaces it; among equal
        // lengths the first one stays.
        if (maker && (makerGroup.empty() || group.size() < makerGroup.size())) makerGroup = group;
        ExifEntry entry;
        entry.group = group;
        entry.tag = d.tag();
        // Kept beside the value because ToHost gives several TIFF types one variant type: LONG and
        // IFD both arrive as UInt32.
        entry.tiffType = TiffTypeOf(d.typeId());
        entry.makerGroup = maker;
        entry.value = ToHost(d.value(), order);
        out->entries.push_back(std::move(entry));
    }
    // An offset without a single decoded maker tag does not count as a maker note, so present is
    // taken back.
    out->makerNote.group = makerGroup;
    if (makerGroup.empty()) out->makerNote.present = false;
}

// Returns the first match, or end(). A block can hold the same tag more than once, so a removal
// has to search again until nothing is found.
Exiv2::ExifData::iterator FindTag(Exiv2::ExifData& data, const std::string& group,
                                  std::uint16_t tag) {
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it->tag() == tag && it->groupName() == group) return it;
    return data.end();
}

// Applies the edits in the order given, so a later edit of a tag wins. An error stops at once and
// leaves data partly changed; both callers then return without encoding it.
Status ApplyEdits(Exiv2::ExifData& data, Exiv2::ByteOrder order, const std::vector<ExifEdit>& edits,
                  const std::optional<ThumbnailEdit>& thumb) {
    for (const auto& edit : edits) {
        // An edit of this group always removes; its value is not looked at.
        if (edit.group == kWholeMakerNote) {
            // The maker note as a whole: its tags in every maker-note group and its container.
            for (auto it = data.begin(); it != data.end();) {
                const std::string g = it->groupName();
                bool note = Exiv2::ExifTags::isMakerGroup(g) || g == "MakerNote" ||
                            (g == "Photo" && it->tag() == 0x927C);
                // erase() invalidates the iterator and returns the next one, so the loop steps by
                // hand.
                it = note ? data.erase(it) : std::next(it);
            }
            continue;
        }
        // Tested before the value, so removal is refused as well.
        if (edit.group == "MpfInfo")
            return Status::Error("the multi-picture index cannot be edited");
        auto it = FindTag(data, edit.group, edit.tag);
        if (!edit.value) {
            // Removes every copy of the tag, searching from the start because erasing invalidates
            // iterators. A tag that is not there is no error.
            while (it != data.end()) {
                data.erase(it);
                it = FindTag(data, edit.group, edit.tag);
            }
            continue;
        }
        Exiv2::ExifKey key(edit.tag, edit.group);
        Exiv2::TypeId type = Exiv2::invalidTypeId;
        // A tag already in the block keeps its type, so readers find what they expect. The comment
        // type is treated as the UNDEFINED it is in the file, and the new value goes in as raw
        // bytes. For a new tag the type stays invalid and is chosen below.
        if (it != data.end())
            type = it->typeId() == Exiv2::comment ? Exiv2::undefined : it->typeId();
        // The edit is refused rather than the tag's type changed: UInt32 70000 for a SHORT tag
        // ends here. Type 0 is let through because it is no real type; the tag gets a proper one
        // next.
        if (type != Exiv2::invalidTypeId && type != 0 && !Converts(*edit.value, type)) {
            char tag[8];
            std::snprintf(tag, sizeof tag, "0x%04x", edit.tag);
            return Status::Error(std::string("EXIF not written: the value for ") + edit.group +
                                 " " + tag + " (" + edit.value->describe() +
                                 ") does not convert without loss to the tag's TIFF type " +
                                 std::to_string(static_cast<int>(type)));
        }
        if (type == Exiv2::invalidTypeId || type == 0) {
            Exiv2::TypeId standard = key.defaultTypeId();
            // The standard type comes first: a UInt16 for a tag defined as LONG is stored as LONG.
            // A value that does not convert, such as text for a numeric tag, keeps its own kind.
            type = Converts(*edit.value, standard) ? standard : NaturalType(*edit.value);
        }
        auto value = ToExiv(*edit.value, type, order);
        // Both calls store a clone, so value can be released at the end of the round.
        if (it != data.end())
            it->setValue(value.get());
        else
            data.add(key, value.get());
    }
    // Done after the tag edits, so the thumbnail's own tags end up matching the new picture, or
    // gone with it, whatever an edit set before.
    if (thumb) {
        Exiv2::ExifThumb thumbnail(data);
        if (thumb->remove)
            thumbnail.erase();
        else
            thumbnail.setJpegThumbnail(thumb->jpeg.data(), static_cast<long>(thumb->jpeg.size()));
    }
    return Status::Ok();
}

// Numbers and raw bytes keep their kind; the rest, dates and times included, goes out as the
// library's text for it. Text that is not valid UTF-8 is read as Latin-1.
void CollectIptc(const Exiv2::IptcData& iptc, std::vector<IptcEntry>* out) {
    for (const auto& d : iptc) {
        IptcEntry e;
        e.record = d.record();
        e.dataset = d.tag();
        switch (d.typeId()) {
            case Exiv2::unsignedShort:
                e.value = Value::UInt16(static_cast<std::uint16_t>(d.toLong()));
                break;
            case Exiv2::unsignedLong:
                e.value = Value::UInt32(static_cast<std::uint32_t>(d.toLong()));
                break;
            case Exiv2::undefined:
                e.value = Value::Bytes(RawBytes(d.value(), Exiv2::bigEndian));
                break;
            default:
                e.value = Value::String(
                    ipHostNs::Utf16FromUtf8(d.toString(), ipHostNs::Utf8Repair::Latin1));
                break;
        }
        out->push_back(std::move(e));
    }
}

// Adds the entries to iptc without clearing it, so callers pass an empty container when the list
// is to replace what was there. Text and numbers take the dataset's standard type where that works
// and plain text otherwise.
Status FillIptc(const std::vector<IptcEntry>& entries, Exiv2::IptcData* iptc) {
    for (const auto& e : entries) {
        Exiv2::IptcKey key(e.dataset, e.record);
        Exiv2::TypeId type = Exiv2::IptcDataSets::dataSetType(e.dataset, e.record);
        std::string text;
        if (e.value.baseType() == CipVT_String) {
            text = e.value.strings().empty() ? std::string()
                                             : ipHostNs::Utf8FromUtf16(e.value.strings()[0]);
            // Text for a numeric dataset is stored as text, not parsed into a number.
            if (type == Exiv2::unsignedShort || type == Exiv2::unsignedLong) type = Exiv2::string;
        } else if (e.value.baseType() == CipVT_Undefined) {
            // Bytes skip the text route below and are stored unchanged.
            auto v = Exiv2::Value::create(Exiv2::undefined);
            auto bytes = e.value.bytes();
            v->read(bytes.data(), static_cast<long>(bytes.size()), Exiv2::bigEndian);
            iptc->add(key, v.get());
            continue;
        } else {
            // Only the first number counts. For a dataset that is not numeric it is written in
            // digits, so 5 becomes "5".
            text = std::to_string(e.value.numbers().empty() ? 0 : e.value.numbers()[0]);
            if (type != Exiv2::unsignedShort && type != Exiv2::unsignedLong) type = Exiv2::string;
        }
        auto v = Exiv2::Value::create(type);
        // A nonzero result means that the text does not parse as the dataset's type, as with a
        // date not written like one; it is then kept as plain text instead of being lost.
        if (v->read(text) != 0) {
            v = Exiv2::Value::create(Exiv2::string);
            v->read(text);
        }
        iptc->add(key, v.get());
    }
    return Status::Ok();
}

// Exiv2 sorts an entry of TIFF type 0 to the front of its IFD when it writes the IFD anew;
// readers then take the IFD0 as damaged and drop all of it (with the thumbnail it points to).
Status RefuseTypeZeroInIfd0(const Exiv2::ExifData& data) {
    for (const auto& d : data)
        if (d.typeId() == 0 && d.groupName() == "Image") {
            char tag[8];
            std::snprintf(tag, sizeof tag, "0x%04x", d.tag());
            return Status::Error(std::string("EXIF not written: IFD0 entry ") + tag +
                                 " has TIFF type 0; a rewrite would move it to the front of "
                                 "IFD0 and readers would then drop IFD0 and the thumbnail");
        }
    return Status::Ok();
}

// Offsets and lengths of image data: strips, tiles and the JPEG interchange stream. They point
// into the file around the tags, so they mean nothing in an EXIF block that stands alone.
bool IsIfd0Position(std::uint16_t tag) {
    return tag == 0x0111 || tag == 0x0117 || tag == 0x0144 || tag == 0x0145 || tag == 0x0201 ||
           tag == 0x0202;
}

// Whether the JPEG encoder would drop something the block holds: the IFD0 tags it filters
// that are not positions, or an IFD beyond IFD1.
bool HoldsJpegFilteredTags(const Exiv2::ExifData& data) {
    // Asked after the edits, so removing the last such tag lets EncodeExif use the JPEG encoder
    // again.
    for (const auto& d : data) {
        const std::string g = d.groupName();
        if (g == "Image" && (d.tag() == 0x0106 || d.tag() == 0x0116)) return true;
        if (g == "Image2" || g == "Image3" || g.starts_with("SubImage") || g == "SubThumb1")
            return true;
    }
    return false;
}

}  // namespace

// tiff must start at the TIFF header, because the offsets in it count from there.
Status DecodeExif(std::span<const std::uint8_t> tiff, ExifBlock* out) {
    return Guarded("EXIF", [&] {
        Exiv2::ExifData data;
        Exiv2::ByteOrder order =
            Exiv2::ExifParser::decode(data, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
        Collect(data, order, out);
        return Status::Ok();
    });
}

Status DecodeIptcFromIrb(std::span<const std::uint8_t> irb, std::vector<IptcEntry>* out,
                         bool* present) {
    *present = false;
    return Guarded("IPTC", [&]() -> Status {
        const Exiv2::byte* record = nullptr;
        uint32_t sizeHdr = 0, sizeData = 0;
        // A nonzero result means there is no IPTC resource, which is no error: the call succeeds
        // with *present false.
        if (Exiv2::Photoshop::locateIptcIrb(irb.data(), static_cast<long>(irb.size()), &record,
                                            &sizeHdr, &sizeData) != 0)
            return Status::Ok();
        // Checked before the datasets are read. A resource found at 100 with a 12-byte header and
        // 50 bytes of data needs a block of at least 162 bytes.
        if (!RangeFits(static_cast<std::uint64_t>(record - irb.data()) + sizeHdr, sizeData,
                       irb.size()))
            return Status::Error("IPTC: the IPTC resource runs past its block");
        Exiv2::IptcData iptc;
        if (Exiv2::IptcParser::decode(iptc, record + sizeHdr, sizeData) != 0)
            return Status::Error("IPTC: the datasets could not be decoded");
        *present = true;
        CollectIptc(iptc, out);
        return Status::Ok();
    });
}

// For datasets that stand alone, without the Photoshop resource header that DecodeIptcFromIrb
// steps over.
Status DecodeIptcDatasets(std::span<const std::uint8_t> datasets, std::vector<IptcEntry>* out) {
    return Guarded("IPTC", [&]() -> Status {
        Exiv2::IptcData iptc;
        if (Exiv2::IptcParser::decode(iptc, datasets.data(),
                                      static_cast<std::uint32_t>(datasets.size())) != 0)
            return Status::Error("IPTC: the datasets could not be decoded");
        CollectIptc(iptc, out);
        return Status::Ok();
    });
}

Status ReadTiffFile(std::span<const std::uint8_t> bytes, TiffFileData* out) {
    return Guarded("metadata", [&]() -> Status {
        // Held until the lambda returns, so that it covers the parsing in readMetadata().
        auto xmpLock = LockXmpToolkit();  // reading and writing an image parses its XMP
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return Status::Error("not an image Exiv2 reads");
        image->readMetadata();
        out->mimeType = image->mimeType();
        // The byte order is known only once readMetadata() has run.
        Collect(image->exifData(), image->byteOrder(), &out->exif);
        CollectIptc(image->iptcData(), &out->iptc);
        out->hasIptc = !image->iptcData().empty();
        // The const overload gives the packet as it was read; the other one may first serialise
        // the parsed XMP anew.
        const std::string& packet = static_cast<const Exiv2::Image&>(*image).xmpPacket();
        if (!packet.empty()) {
            out->xmp = packet;
        } else {
            // TIFF-structured files keep the packet in IFD0's XMLPacket tag.
            auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
            // An absent or empty tag leaves xmp unset, which a caller can tell from a packet.
            if (it != image->exifData().end() && it->size() > 0) {
                auto raw = RawBytes(it->value(), image->byteOrder());
                out->xmp = std::string(raw.begin(), raw.end());
            }
        }
        return Status::Ok();
    });
}

Status EncodeExif(std::span<const std::uint8_t> originalTiff, const std::vector<ExifEdit>& edits,
                  const std::optional<ThumbnailEdit>& thumbnail, std::vector<std::uint8_t>* out) {
    return Guarded("EXIF", [&]() -> Status {
        Exiv2::ExifData data;
        // The order of a block made from nothing; an existing block keeps its own.
        Exiv2::ByteOrder order = Exiv2::bigEndian;
        if (!originalTiff.empty())
            order = Exiv2::ExifParser::decode(data, originalTiff.data(),
                                              static_cast<std::uint32_t>(originalTiff.size()));
        if (order == Exiv2::invalidByteOrder) order = Exiv2::bigEndian;
        Status applied = ApplyEdits(data, order, edits, thumbnail);
        if (!applied.ok()) return applied;
        // Exiv2's pseudo-tags of the maker note are not tags of the file.
        for (auto it = data.begin(); it != data.end();)
            it = it->groupName() == "MakerNote" ? data.erase(it) : std::next(it);
        // Comes after the edits, so a block passes once an edit has removed the type 0 entry or
        // given it a real type.
        Status typeZero = RefuseTypeZeroInIfd0(data);
        if (!typeZero.ok()) return typeZero;
        // The encoder gets the original bytes beside the changed tags and works from their
        // structure; a null pointer makes it build the block from the tags alone.
        const std::uint8_t* original = originalTiff.empty() ? nullptr : originalTiff.data();
        const auto size = static_cast<std::uint32_t>(originalTiff.size());
        // The usual way. The TIFF encoder further down is kept for blocks from which this one
        // would drop tags.
        if (!HoldsJpegFilteredTags(data)) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, original, size, order, data);
            // Some blocks (seen on a scan's EXIF of IFD0 and a GPS IFD only) make the encoder
            // give nothing when it starts from the original tree; built from the tags alone
            // the block comes out whole, and the read-back check still compares every tag.
            if (blob.empty() && original != nullptr && !data.empty())
                Exiv2::ExifParser::encode(blob, nullptr, 0, order, data);
            out->assign(blob.begin(), blob.end());
            return Status::Ok();
        }
        // The JPEG encoder drops IFD0 tags a compressed image "does not record" (the
        // photometric interpretation, rows per strip) and the IFDs beyond IFD1; cameras write
        // them all the same. The TIFF encoder keeps them; positions it would copy from outside
        // the block go, as the JPEG encoder drops them.
        for (auto it = data.begin(); it != data.end();)
            it = it->groupName() == "Image" && IsIfd0Position(it->tag()) ? data.erase(it)
                                                                         : std::next(it);
        auto xmpLock = LockXmpToolkit();  // the TIFF encoder also visits the (empty) XMP
        Exiv2::MemIo io;
        Exiv2::TiffParser::encode(io, original, size, order, data, Exiv2::IptcData(),
                                  Exiv2::XmpData());
        // The same second try as above, from the tags alone. It is skipped when data is empty,
        // where an empty result is right.
        if (io.size() == 0 && original != nullptr && !data.empty())
            Exiv2::TiffParser::encode(io, nullptr, 0, order, data, Exiv2::IptcData(),
                                      Exiv2::XmpData());
        // The mapped bytes belong to io, so they are copied out before it goes.
        out->assign(io.mmap(), io.mmap() + io.size());
        return Status::Ok();
    });
}

// The type a tag has by the library's tables, or 0 when there is none. A group Exiv2 does not know
// makes ExifKey throw, which also ends as 0.
std::uint16_t StandardTiffType(const std::string& group, std::uint16_t tag) {
    EnsureExiv2();
    try {
        Exiv2::TypeId t = Exiv2::ExifKey(tag, group).defaultTypeId();
        if (t == Exiv2::invalidTypeId) return 0;
        return TiffTypeOf(t);
    } catch (...) {
        return 0;
    }
}

// Gives bare datasets without a Photoshop resource header, the form DecodeIptcDatasets reads.
Status EncodeIptcBlock(const std::vector<IptcEntry>& iptc, std::vector<std::uint8_t>* out) {
    return Guarded("IPTC", [&]() -> Status {
        Exiv2::IptcData data;
        Status filled = FillIptc(iptc, &data);
        if (!filled.ok()) return filled;
        Exiv2::DataBuf buf = Exiv2::IptcParser::encode(data);
        out->assign(buf.pData_, buf.pData_ + buf.size_);
        return Status::Ok();
    });
}

// An unset iptc or xmp leaves that part of the file alone, while one that is set but empty removes
// it. The result goes to out, and only an ok Status makes it usable.
Status WriteTiffFile(std::span<const std::uint8_t> bytes, const std::vector<ExifEdit>& edits,
                     const std::optional<ThumbnailEdit>& thumbnail,
                     const std::optional<std::vector<IptcEntry>>& iptc,
                     const std::optional<std::string>& xmp, std::vector<std::uint8_t>* out) {
    return Guarded("write", [&]() -> Status {
        auto xmpLock = LockXmpToolkit();  // reading and writing an image parses its XMP
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return Status::Error("not an image Exiv2 writes");
        image->readMetadata();
        Exiv2::ExifData& data = image->exifData();
        for (const auto& edit : edits) {
            // Tag 0x8773 of IFD0 is the ICC profile. An edit without a value removes the profile.
            if (edit.group != "Image" || edit.tag != 0x8773) continue;
            // The library keeps the profile apart from the tags and writes it back itself.
            if (!edit.value) {
                image->clearIccProfile();
            } else {
                auto icc = edit.value->bytes();
                Exiv2::DataBuf profile(icc.data(), static_cast<long>(icc.size()));
                // false turns off the library's own check of the profile, so the bytes are taken
                // as given.
                image->setIccProfile(profile, false);
            }
        }
        Status applied = ApplyEdits(data, image->byteOrder(), edits, thumbnail);
        if (!applied.ok()) return applied;
        if (iptc) {
            // The list replaces all datasets of the file; it is not merged with them.
            image->iptcData().clear();
            if (!iptc->empty()) {
                Status filled = FillIptc(*iptc, &image->iptcData());
                if (!filled.ok()) return filled;
            }
        }
        if (xmp) {
            image->xmpData().clear();
            image->setXmpPacket(*xmp);
            // Makes the library write the packet text as given instead of serialising its parsed
            // copy, which could change the layout. The flag has to be set before writeMetadata().
            image->writeXmpFromPacket(true);
            if (xmp->empty()) image->clearXmpPacket();
        } else {
            image->writeXmpFromPacket(true);  // the packet stays as it was
        }
        // Rewrites the file in the image's memory buffer, so the result has to be read back from
        // its io.
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        const long size = static_cast<long>(io.size());
        if (size <= 0) return Status::Error("Exiv2 wrote nothing");
        out->resize(static_cast<std::size_t>(size));
        // Writing can leave the position anywhere, so the read starts from a known place.
        io.seek(0, Exiv2::BasicIo::beg);
        if (io.read(out->data(), size) != size)
            return Status::Error("the written file could not be read back");
        return Status::Ok();
    });
}

}  // namespace ipFilesNs
