// Printers of the capture time, colour space, maker-note, identity and text records.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel/records/camera.h"
#include "meridel/records/colour.h"
#include "meridel/records/descriptive.h"
#include "meridel/records/file_type.h"
#include "meridel/records/maker_note.h"
#include "meridel/records/record_reader.h"
#include "meridel/records/text.h"
#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

namespace rec = meridel::records;
using rec::RecordReader;

std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

// Adds a note when the record is shorter than its layout: 12 bytes against an expected 16 gives
// "12 of 16 bytes". A record of the exact size or longer gets none. The printers call it last, so
// the note follows the decoded fields.
void NoteShort(const RecordReader& r, std::size_t expected, std::vector<Field>& fields) {
    if (r.size() < expected)
        fields.push_back({"truncated", Num(r.size()) + " of " + Num(expected) + " bytes"});
}

// Shows both halves of the packed word as they stand. Nothing is divided or reduced, so a zero
// denominator prints as "/0" and 10/20 stays 10/20.
std::string Rational(std::uint64_t packed) {
    return Num(rec::RationalNumerator(packed)) + "/" + Num(rec::RationalDenominator(packed));
}

// The count of a capture time is the camera clock's reading taken as UTC: shown as that reading,
// named as the local clock (its zone is not in the record).
std::string LocalClock(std::uint64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // The bound is 2^47 - 1 seconds, about 4.46 million years, so the year still fits in tm_year.
    // It is tested first, so gmtime_r never sees a larger count. gmtime_r applies no zone, which
    // keeps the camera's reading unshifted, and it fills the local tm instead of a shared one.
    if (seconds > 0x7FFFFFFFFFFFull || gmtime_r(&t, &utc) == nullptr) return "not a date";
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0. A count of 0 gives 70 and 0, printed as
    // "1970-01-01 00:00:00 local". %04d is a minimum width, so longer years print in full.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d local", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string HexBytes(const std::string& bytes) {
    std::string text;
    char b[4];
    // Loops over size() and not to a terminator, so zero bytes inside the data are shown too.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Going through uint8_t stops a negative char from being sign-extended: byte 0xE9 prints
        // as "e9" and not as "ffffffe9". The four chars of b hold the space, two digits and the
        // terminator.
        std::snprintf(b, sizeof b, i == 0 ? "%02x" : " %02x",
                      static_cast<unsigned>(static_cast<std::uint8_t>(bytes[i])));
        text += b;
    }
    return text;
}

std::vector<Field> PrintCaptureTime(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const rec::CaptureTime t = rec::CaptureTime::Read(r);
    std::vector<Field> f = {{"capture time", Num(t.seconds)},
                            {"local clock", LocalClock(t.seconds)},
                            {"zero", std::to_string(t.zero)}};
    NoteShort(r, rec::CaptureTime::kSize, f);
    return f;
}

// Names the code for display next to its hex form. Codes outside the three cases still get a
// label, so PrintColourSpace needs no null check.
const char* ColourSpaceName(std::uint16_t code) {
    switch (code) {
        case 1:
            return "sRGB";
        case 2:
            return "Adobe RGB";
        case 0xFFFF:
            return "uncalibrated or unknown";
        default:
            return "maker-note code";
    }
}

std::vector<Field> PrintColourSpace(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const std::uint16_t code = rec::ColorSpace::Read(r).code;
    std::vector<Field> f = {{"colour space", Hex(code, 4) + " " + ColourSpaceName(code)}};
    NoteShort(r, rec::ColorSpace::kSize, f);
    return f;
}

// Serves several operations whose value is one 16-bit word: op picks both the label and the record
// type to read, and the value is then shown in decimal and in hex.
std::vector<Field> PrintUInt16(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const char* name = "value";
    std::uint16_t value = 0;
    switch (op) {
        case cip::code(cip::Op::MakerNoteTag0001Item3):
            name = "maker-note tag 0x0001 item 3";
            value = rec::MakerNoteTag0001Item3::Read(r).value;
            break;
        case cip::code(cip::Op::CustomRendered):
            name = "custom rendered";
            value = rec::CustomRendered::Read(r).value;
            break;
        case cip::code(cip::Op::MakerNoteTag0011Item3):
            name = "version code";
            value = rec::MakerNoteTag0011Item3::Read(r).value;
            break;
        case cip::code(cip::Op::MakerNoteTag0011Item130):
            name = "maker-note tag 0x0011 item 130";
            value = rec::MakerNoteTag0011Item130::Read(r).value;
            break;
        // Nothing is read for an operation without a case, so it prints as "value" with 0. A new
        // table row for this printer needs a case here as well.
        default:
            break;
    }
    std::vector<Field> f = {{name, Num(value) + " (" + Hex(value, 4) + ")"}};
    // One size is used for all the cases, so a record type added to the switch must have the same
    // length as MakerNoteWord.
    NoteShort(r, rec::MakerNoteWord::kSize, f);
    return f;
}

// The 32-bit counterpart of PrintUInt16. Here each case checks against its own record's size and
// chooses its own format, such as degrees, a hex code or a plain number.
std::vector<Field> PrintUInt32(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f;
    switch (op) {
        case cip::code(cip::Op::CameraRotation):
            f.push_back({"rotation", Num(rec::CameraRotation::Read(r).degrees) + " degrees"});
            NoteShort(r, rec::CameraRotation::kSize, f);
            break;
        case cip::code(cip::Op::FileType):
            f.push_back({"file type", Hex(rec::FileType::Read(r).code, 3)});
            NoteShort(r, rec::FileType::kSize, f);
            break;
        case cip::code(cip::Op::FileSubtype):
            f.push_back({"sub-key", Hex(rec::FileSubtype::Read(r).subKey, 8)});
            NoteShort(r, rec::FileSubtype::kSize, f);
            break;
        case cip::code(cip::Op::IsoSensitivity):
            f.push_back({"ISO", Num(rec::IsoSensitivity::Read(r).iso)});
            NoteShort(r, rec::IsoSensitivity::kSize, f);
            break;
        // Unlike PrintUInt16, the default does read the record: any operation without a case is
        // taken to have the MakerNoteTag0034Item28 layout.
        default: {
            const std::uint32_t value = rec::MakerNoteTag0034Item28::Read(r).value;
            f.push_back({"value", Num(value) + " (" + Hex(value, 8) + ")"});
            NoteShort(r, rec::MakerNoteTag0034Item28::kSize, f);
            break;
        }
    }
    return f;
}

std::vector<Field> PrintRatio(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"ratio", Rational(rec::MakerNoteRatio::Read(r).ratio)}};
    NoteShort(r, rec::MakerNoteRatio::kSize, f);
    return f;
}

std::vector<Field> PrintFocalPlane(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const rec::FocalPlaneResolution p = rec::FocalPlaneResolution::Read(r);
    std::vector<Field> f = {{"focal plane X resolution", Rational(p.x)},
                            {"focal plane Y resolution", Rational(p.y)},
                            {"unit", Num(p.unit)}};
    NoteShort(r, rec::FocalPlaneResolution::kSize, f);
    return f;
}

std::vector<Field> PrintTag13(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const rec::MakerNoteTag0013 t = rec::MakerNoteTag0013::Read(r);
    std::vector<Field> f;
    // The number of fields comes from the record type's array and not from the record's size. A
    // short record therefore lists every item and is marked by the note below.
    for (std::size_t i = 0; i < t.items.size(); ++i)
        f.push_back({"item " + Num(i), Num(t.items[i])});
    NoteShort(r, rec::MakerNoteTag0013::kSize, f);
    return f;
}

std::vector<Field> PrintText(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    // Any operation other than Artist is read and labelled as the maker name.
    const bool artist = op == cip::code(cip::Op::Artist);
    // Both branches are wrapped in rec::Text because the conditional operator needs a common type
    // for Artist and MakerName.
    const rec::Text t =
        artist ? rec::Text{rec::Artist::Read(r)} : rec::Text{rec::MakerName::Read(r)};
    std::vector<Field> f = {{artist ? "artist" : "maker", Quote(Utf8(t.text))}};
    // Text is checked by its terminator instead of by a fixed size, so this note takes the place
    // of NoteShort.
    if (!t.terminated) f.push_back({"note", "text has no terminating 0"});
    return f;
}

std::vector<Field> PrintSerialNumber(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"serial number", Quote(Utf8(rec::BodySerialNumber::Read(r).serial))}};
    NoteShort(r, rec::BodySerialNumber::kSize, f);
    return f;
}

// Gives three views of the same bytes: the count, a readable form and the hex. Bytes 41 00 42 give
// 3, "A.B" and "41 00 42", so a dot that stands for another byte can be told from a real one in
// the hex.
std::vector<Field> PrintUserComment(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const rec::UserComment c = rec::UserComment::Read(RecordReader(data, size));
    std::string ascii;
    for (const char byte : c.bytes) {
        const auto b = static_cast<std::uint8_t>(byte);
        // Only 0x20 to 0x7E are kept. The unsigned cast above makes bytes from 0x80 up compare as
        // 128 or more even where char is signed, so they become dots.
        ascii.push_back(b >= 0x20 && b < 0x7F ? byte : '.');
    }
    return {{"comment bytes", Num(c.bytes.size())},
            {"comment", Quote(ascii)},
            {"comment hex", HexBytes(c.bytes)}};
}

// Pairs each operation code with its printer, and several codes may share one. The shared printers
// switch on cip::code values, so a number written here has to equal the code of the case meant for
// it, or the printer takes its default branch.
const PrinterEntry kCapturePrinters[] = {
    {0x8000000D, PrintCaptureTime},  {0x80000013, PrintColourSpace}, {0x8000004A, PrintColourSpace},
    {0x8000004B, PrintColourSpace},  {0x80000019, PrintUInt16},      {0x8000000F, PrintUInt16},
    {0x8000002F, PrintUInt16},       {0x80000032, PrintUInt16},      {0x80000010, PrintUInt32},
    {0x80000001, PrintUInt32},       {0x80000002, PrintUInt32},      {0x8000003F, PrintUInt32},
    {0x8000002E, PrintUInt32},       {0x80000042, PrintRatio},       {0x8000004C, PrintFocalPlane},
    {0x8000000A, PrintTag13},        {0x80000004, PrintText},        {0x80000040, PrintText},
    {0x80000052, PrintSerialNumber}, {0x80000055, PrintUserComment},
};

}  // namespace

// The span refers to an array with static storage, so it stays valid after the return, and its
// length follows the table.
std::span<const PrinterEntry> CapturePrinters() {
    return kCapturePrinters;
}

}  // namespace ipReportNs
