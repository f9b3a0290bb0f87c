// Printers of the capture time, colour space, maker-note, identity and text records.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "meridel/records/record_reader.h"
#include "meridel/records/text.h"
#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

using meridel::records::RecordReader;

std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

void NoteShort(const RecordReader& r, std::size_t expected, std::vector<Field>& fields) {
    if (r.size() < expected)
        fields.push_back({"truncated", Num(r.size()) + " of " + Num(expected) + " bytes"});
}

// A packed rational stored little-endian: denominator first, then numerator.
std::string Rational(const RecordReader& r, std::size_t offset) {
    return Num(r.u32(offset + 4)) + "/" + Num(r.u32(offset));
}

// The count of a capture time is the camera clock's reading taken as UTC: shown as that reading,
// named as the local clock (its zone is not in the record).
std::string LocalClock(std::uint64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (seconds > 0x7FFFFFFFFFFFull || gmtime_r(&t, &utc) == nullptr) return "not a date";
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d local", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string HexBytes(const RecordReader& r, std::size_t offset, std::size_t length) {
    std::string text;
    char b[4];
    for (std::size_t i = 0; i < length && r.contains(offset + i, 1); ++i) {
        std::snprintf(b, sizeof b, i == 0 ? "%02x" : " %02x", r.u8(offset + i));
        text += b;
    }
    return text;
}

std::vector<Field> PrintCaptureTime(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const std::uint64_t seconds = r.u64(8);
    std::vector<Field> f = {{"capture time", Num(seconds)},
                            {"local clock", LocalClock(seconds)},
                            {"zero", std::to_string(r.f32(16))}};
    NoteShort(r, 20, f);
    return f;
}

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
    const std::uint16_t code = r.u16(8);
    std::vector<Field> f = {{"colour space", Hex(code, 4) + " " + ColourSpaceName(code)}};
    NoteShort(r, 10, f);
    return f;
}

std::vector<Field> PrintUInt16(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const char* name = "value";
    switch (op) {
        case 0x80000019:
            name = "maker-note tag 0x0001 item 3";
            break;
        case 0x8000000F:
            name = "custom rendered";
            break;
        case 0x8000002F:
            name = "version code";
            break;
        case 0x80000032:
            name = "maker-note tag 0x0011 item 130";
            break;
        default:
            break;
    }
    std::vector<Field> f = {{name, Num(r.u16(8)) + " (" + Hex(r.u16(8), 4) + ")"}};
    NoteShort(r, 10, f);
    return f;
}

std::vector<Field> PrintUInt32(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f;
    switch (op) {
        case 0x80000010:
            f.push_back({"rotation", Num(r.u32(8)) + " degrees"});
            break;
        case 0x80000001:
            f.push_back({"file type", Hex(r.u32(8), 3)});
            break;
        case 0x80000002:
            f.push_back({"sub-key", Hex(r.u32(8), 8)});
            break;
        case 0x8000003F:
            f.push_back({"ISO", Num(r.u32(8))});
            break;
        default:
            f.push_back({"value", Num(r.u32(8)) + " (" + Hex(r.u32(8), 8) + ")"});
            break;
    }
    NoteShort(r, 12, f);
    return f;
}

std::vector<Field> PrintRatio(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"ratio", Rational(r, 8)}};
    NoteShort(r, 16, f);
    return f;
}

std::vector<Field> PrintFocalPlane(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"focal plane X resolution", Rational(r, 8)},
                            {"focal plane Y resolution", Rational(r, 16)},
                            {"unit", Num(r.u16(24))}};
    NoteShort(r, 26, f);
    return f;
}

std::vector<Field> PrintTag13(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f;
    for (std::size_t i = 0; i < 4; ++i)
        f.push_back({"item " + Num(i), Num(r.u16(8 + 2 * i))});
    NoteShort(r, 16, f);
    return f;
}

std::vector<Field> PrintText(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const char* name = op == 0x80000040 ? "artist" : "maker";
    std::vector<Field> f = {{name, Quote(Utf8(r.text16(8)))}};
    if (!r.hasTerminatedText16(8)) f.push_back({"note", "text has no terminating 0"});
    return f;
}

std::vector<Field> PrintSerialNumber(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    // 34 bytes of ANSI text, without a terminator when the text fills them.
    std::string ansi;
    for (std::size_t i = 0; i < 34 && r.contains(8 + i, 1) && r.u8(8 + i) != 0; ++i)
        ansi.push_back(static_cast<char>(r.u8(8 + i)));
    std::vector<Field> f = {{"serial number", Quote(Utf8(meridel::records::WidenAnsi(ansi)))}};
    NoteShort(r, 42, f);
    return f;
}

std::vector<Field> PrintUserComment(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const std::size_t length = size > 8 ? size - 8 : 0;
    std::string ascii;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = r.u8(8 + i);
        ascii.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
    }
    return {{"comment bytes", Num(length)},
            {"comment", Quote(ascii)},
            {"comment hex", HexBytes(r, 8, length)}};
}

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

std::span<const PrinterEntry> CapturePrinters() {
    return kCapturePrinters;
}

}  // namespace ipReportNs
