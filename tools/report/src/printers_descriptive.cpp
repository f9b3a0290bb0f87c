// Printers of the descriptive records: XMP regions, collections, subjects and location created
// (with the texts behind their string references), the rating, the movie identifiers, the
// description, the two maker-note values and the exposure records.
#include <cstdio>
#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel/records/image.h"
#include "meridel/records/record_reader.h"
#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

namespace rec = meridel::records;
using rec::RecordReader;

std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

// %g keeps up to six significant digits and drops trailing zeros: 4.0 prints as "4" and one third
// as "0.333333".
std::string Float(float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

void NoteShort(const RecordReader& r, std::size_t expected, std::vector<Field>& fields) {
    if (r.size() < expected)
        fields.push_back({"truncated", Num(r.size()) + " of " + Num(expected) + " bytes"});
}

// A string reference as its text. The reference is an address inside the record's storage; it
// is resolved only when it falls in [data + fixedPart, data + size) on a terminated text, and is
// never dereferenced otherwise.
std::string Reference(const RecordReader& r, std::size_t at, std::size_t fixedPart) {
    const std::uint64_t reference = r.u64(at);
    // Zero means that no text was given, so it is reported apart from an address that is out of
    // range.
    if (reference == 0) return "none";
    const auto base = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(r.data()));
    // reference < base is tested before the subtractions, which would wrap in unsigned arithmetic.
    // With base 1000, fixedPart 56 and size 100, addresses 1056 to 1099 pass: 1055 lies among the
    // fixed fields and 1100 is past the end.
    if (r.data() == nullptr || reference < base || reference - base < fixedPart ||
        reference - base >= r.size())
        return "invalid reference " + Hex(reference);
    const auto offset = static_cast<std::size_t>(reference - base);
    // The terminator must be found before text16 reads the string. A text that runs off the record
    // is reported by its offset and not printed.
    if (!r.hasTerminatedText16(offset)) return "unterminated text at offset " + Num(offset);
    return Quote(Utf8(r.text16(offset))) + " (offset " + Num(offset) + ")";
}

const char* RegionTypeName(std::uint32_t type) {
    switch (type) {
        case 0:
            return "Face";
        case 1:
            return "Pet";
        case 2:
            return "Focus";
        case 3:
            return "BarCode";
        default:
            return "unknown (written as Face)";
    }
}

std::vector<Field> PrintRegions(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    // The region count is at 16 and the entries start at 20, each 33 bytes with no padding. The
    // texts that the names refer to lie after the last entry.
    const std::uint32_t count = r.u32(16);
    std::vector<Field> f = {{"applied-to width", Num(r.u32(8))},
                            {"applied-to height", Num(r.u32(12))},
                            {"regions", Num(count)}};
    // The ull constant makes this a 64-bit product. Two regions give 20 + 66 = 86, and even the
    // largest 32-bit count cannot wrap round to a small number that would pass the check below.
    const std::uint64_t fixedPart = 20 + 33ull * count;
    // Bounds the loop by the real record size, so a damaged count cannot drive it through billions
    // of entries. As fixedPart is at least 20, a record too short for the count itself also ends
    // here, which is why NoteShort is not called.
    if (fixedPart > size) {
        f.push_back({"malformed", "entries run past the record (" + Num(fixedPart) + " bytes)"});
        return f;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Region 1 starts at 20 and region 2 at 53. Within an entry the item is at 0, the four
        // area floats at 4 to 19, the type at 20, the name reference at 24 and the delete byte at
        // 32.
        const std::size_t at = 20 + 33 * std::size_t{i};
        const std::string n = "region " + Num(i + 1) + " ";
        const std::uint32_t item = r.u32(at);
        // Item 0 marks a region that has no existing item number, and is shown as "new".
        f.push_back({n + "item", item == 0 ? "new" : Num(item)});
        f.push_back({n + "area", "x " + Float(r.f32(at + 4)) + ", y " + Float(r.f32(at + 8)) +
                                     ", w " + Float(r.f32(at + 12)) + ", h " +
                                     Float(r.f32(at + 16))});
        f.push_back({n + "type", Num(r.u32(at + 20)) + " " + RegionTypeName(r.u32(at + 20))});
        f.push_back({n + "name", Reference(r, at + 24, fixedPart)});
        f.push_back({n + "delete", Num(r.u8(at + 32))});
    }
    return f;
}

std::vector<Field> PrintCollections(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const std::uint32_t count = r.u32(8);
    std::vector<Field> f = {{"collections", Num(count)}};
    // Each entry is two 8-byte references, the name and then the URI, after a 12-byte header.
    // Three collections need 12 + 48 = 60 bytes, and text is accepted only from offset 60 on.
    const std::uint64_t fixedPart = 12 + 16ull * count;
    if (fixedPart > size) {
        f.push_back({"malformed", "entries run past the record (" + Num(fixedPart) + " bytes)"});
        return f;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 12 + 16 * std::size_t{i};
        f.push_back({"collection " + Num(i + 1) + " name", Reference(r, at, fixedPart)});
        f.push_back({"collection " + Num(i + 1) + " URI", Reference(r, at + 8, fixedPart)});
    }
    return f;
}

std::vector<Field> PrintSubjects(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const std::uint32_t count = r.u32(8);
    std::vector<Field> f = {{"keywords", Num(count)}};
    // One 8-byte reference per keyword: with two of them the references are at 12 and 20 and the
    // fixed part ends at 28. The check below keeps the loop inside the record, as in PrintRegions.
    const std::uint64_t fixedPart = 12 + 8ull * count;
    if (fixedPart > size) {
        f.push_back({"malformed", "references run past the record (" + Num(fixedPart) + " bytes)"});
        return f;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        f.push_back({"keyword " + Num(i + 1), Reference(r, 12 + 8 * std::size_t{i}, fixedPart)});
    return f;
}

std::vector<Field> PrintLocationCreated(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    // The order of the names is the order of the references in the record, so moving one would
    // mislabel the text.
    static const char* const kNames[] = {"world region",      "country name", "country code",
                                         "province or state", "city",         "sublocation"};
    std::vector<Field> f;
    // The six references sit at 8, 16, and so on up to 48. The fixed part is therefore 8 + 6 * 8 =
    // 56 bytes, the same number that NoteShort checks.
    for (std::size_t i = 0; i < 6; ++i)
        f.push_back({kNames[i], Reference(r, 8 + 8 * i, 56)});
    NoteShort(r, 56, f);
    return f;
}

std::vector<Field> PrintRating(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"rating", Float(rec::Rating::Read(r).stars)}};
    NoteShort(r, rec::Rating::kSize, f);
    return f;
}

// Writes length bytes as one unbroken run of hex digits, two for each byte, so the leading zero of
// a small byte is kept.
std::string HexBlock(const RecordReader& r, std::size_t at, std::size_t length) {
    std::string text;
    char buffer[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", r.u8(at + i));
        text += buffer;
    }
    return text;
}

std::vector<Field> PrintMovieIdentifiers(std::uint32_t, const std::uint8_t* data,
                                         std::size_t size) {
    const RecordReader r(data, size);
    // The version takes bytes 8 to 11, and the three 16-byte identifiers follow at 12, 28 and 44.
    // The last ends at 60, the size checked below.
    std::vector<Field> f = {{"version", Num(r.u32(8))},
                            {"UID", HexBlock(r, 12, 16)},
                            {"NextID", HexBlock(r, 28, 16)},
                            {"PreID", HexBlock(r, 44, 16)}};
    NoteShort(r, 60, f);
    return f;
}

std::vector<Field> PrintDescription(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"description", Quote(Utf8(r.text16(8)))}};
    // The text is printed either way. This note tells the reader that it was ended by the record's
    // size and not by a terminator.
    if (!r.hasTerminatedText16(8)) f.push_back({"unterminated", "text runs to the record's end"});
    return f;
}

std::vector<Field> PrintMakerNoteValue(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    // The value is the two bytes at 8, so a full record has the 10 bytes checked below.
    std::vector<Field> f = {{"value", Num(r.u16(8)) + " (" + Hex(r.u16(8), 4) + ")"}};
    NoteShort(r, 10, f);
    return f;
}

std::vector<Field> PrintMakerNoteHex(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::string digits;
    // Takes at most 34 bytes from offset 8 and stops at the first zero, so a shorter identifier
    // shows no padding. A zero in the first place leaves digits empty and prints "none". The 42
    // checked below is 8 + 34.
    for (std::size_t i = 0; i < 34 && r.u8(8 + i) != 0; ++i)
        digits.push_back(static_cast<char>(r.u8(8 + i)));
    std::vector<Field> f = {{"identifier", digits.empty() ? "none" : Quote(digits)}};
    NoteShort(r, 42, f);
    return f;
}

std::vector<Field> PrintExposure(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f;
    // The offset is that of the whole 8-byte word, and the upper half is printed first. With 250
    // at 12 and 1 at 16, signedRational(12) gives "1/250". Both halves are read as signed, which a
    // negative bias needs.
    auto signedRational = [&](std::size_t at) {
        return std::to_string(r.i32(at + 4)) + "/" + std::to_string(r.i32(at));
    };
    // The three layouts share only the 8-byte header, so each case gives its own size: 20 for a
    // float plus a rational, 12 for a float alone and 16 for a rational alone.
    switch (op) {
        case cip::code(cip::Op::ExposureTime):
            f.push_back({"seconds", Float(r.f32(8))});
            // The rational word is little-endian: denominator first, numerator second.
            f.push_back({"fraction", signedRational(12)});
            NoteShort(r, 20, f);
            break;
        case cip::code(cip::Op::FNumber):
            f.push_back({"F-number", Float(r.f32(8))});
            NoteShort(r, 12, f);
            break;
        // The table sends three operations to this printer, so the default stands for
        // ExposureBias. A fourth added there without a case would be read as a bias.
        default:
            f.push_back({"exposure bias", signedRational(8)});
            NoteShort(r, 16, f);
            break;
    }
    return f;
}

// The codes come from cip::code here, so these rows and the cases of PrintExposure use the same
// names.
const PrinterEntry kDescriptivePrinters[] = {
    {cip::code(cip::Op::ImageRegions), PrintRegions},
    {cip::code(cip::Op::Collections), PrintCollections},
    {cip::code(cip::Op::Subjects), PrintSubjects},
    {cip::code(cip::Op::LocationCreated), PrintLocationCreated},
    {cip::code(cip::Op::Rating), PrintRating},
    {cip::code(cip::Op::MovieIdentifiers), PrintMovieIdentifiers},
    {cip::code(cip::Op::Description), PrintDescription},
    {cip::code(cip::Op::MakerNoteModelValue), PrintMakerNoteValue},
    {cip::code(cip::Op::MakerNoteIdentifier), PrintMakerNoteHex},
    {cip::code(cip::Op::ExposureTime), PrintExposure},
    {cip::code(cip::Op::FNumber), PrintExposure},
    {cip::code(cip::Op::ExposureBias), PrintExposure},
};

}  // namespace

std::span<const PrinterEntry> DescriptivePrinters() {
    return kDescriptivePrinters;
}

}  // namespace ipReportNs
