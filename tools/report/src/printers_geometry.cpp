// Printers of the geometry and camera records: dimensions, frame information, the image size
// summary, orientation, image data and the camera value queries. Also writes the bytes of a
// thumbnail, preview or packet record to a file.
#include <cstdio>
#include <string>
#include <vector>

#include "meridel/records/record_reader.h"
#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

using meridel::records::RecordReader;

std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

std::string Rational(const RecordReader& r, std::size_t offset, bool isSigned = false) {
    if (isSigned) return std::to_string(r.i32(offset)) + "/" + std::to_string(r.i32(offset + 4));
    return Num(r.u32(offset)) + "/" + Num(r.u32(offset + 4));
}

// Notes a record shorter than its layout, whose missing fields print as 0.
void NoteShort(const RecordReader& r, std::size_t expected, std::vector<Field>& fields) {
    if (r.size() < expected)
        fields.push_back({"truncated", Num(r.size()) + " of " + Num(expected) + " bytes"});
}

const char* SubsamplingName(std::uint16_t code) {
    switch (code) {
        case 1:
            return "4:4:4";
        case 2:
            return "4:2:2";
        case 3:
            return "4:1:1";
        case 4:
            return "4:2:0";
        case 5:
            return "4:4:0 (chroma half height)";
        case 6:
            return "4:4:0 (luma doubled vertically)";
        default:
            return "not recognised";
    }
}

std::vector<Field> PrintDimensions(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"width", Num(r.u16(8))}, {"height", Num(r.u16(10))}};
    NoteShort(r, 12, f);
    return f;
}

std::vector<Field> PrintFrame(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const std::uint16_t code = r.u16(14);
    std::vector<Field> f = {{"frame width", Num(r.u16(8))},
                            {"frame height", Num(r.u16(10))},
                            {"components", Num(r.u16(12))},
                            {"subsampling", Num(code) + " " + SubsamplingName(code)}};
    NoteShort(r, 16, f);
    return f;
}

std::vector<Field> PrintImageSize(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {
        {"format", Hex(r.u32(8), 3)},
        {"related width (16)", Num(r.u16(12))},
        {"related height (16)", Num(r.u16(14))},
        {"related width (32)", Num(r.u32(16))},
        {"related height (32)", Num(r.u32(20))},
        {"frame width", Num(r.u16(24))},
        {"frame height", Num(r.u16(26))},
        {"EXIF pixel X (16)", Num(r.u16(28))},
        {"EXIF pixel Y (16)", Num(r.u16(30))},
        {"EXIF pixel X (32)", Num(r.u32(32))},
        {"EXIF pixel Y (32)", Num(r.u32(36))},
        {"IFD0 width (16)", Num(r.u16(40))},
        {"IFD0 length (16)", Num(r.u16(42))},
        {"IFD0 width (32)", Num(r.u32(44))},
        {"IFD0 length (32)", Num(r.u32(48))},
        {"thumbnail offset", Num(r.u32(52))},
        {"thumbnail length", Num(r.u32(56))},
    };
    NoteShort(r, 60, f);
    return f;
}

std::vector<Field> PrintOrientation(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f = {{"angle", Num(r.u16(8)) + " degrees"}};
    NoteShort(r, 10, f);
    return f;
}

std::vector<Field> PrintImageData(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const std::size_t length = size > 8 ? size - 8 : 0;
    std::string head;
    for (std::size_t i = 0; i < length && i < 16; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", r.u8(8 + i));
        if (!head.empty()) head += ' ';
        head += byte;
    }
    if (length > 16) head += " ...";
    std::vector<Field> f = {{"data bytes", Num(length)}};
    if (length > 0) f.push_back({"data starts", head});
    return f;
}

std::vector<Field> PrintModelName(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    return {{"text", Quote(Utf8(r.text16(8)))}};
}

std::vector<Field> PrintCameraQuery(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f;
    switch (op) {
        case 0x40000009:
            f = {{"format", Hex(r.u32(8), 3)},
                 {"shutter speed value", Rational(r, 12, true)},
                 {"exposure time", Rational(r, 20)}};
            NoteShort(r, 28, f);
            break;
        case 0x4000000A:
            f = {{"format", Hex(r.u32(8), 3)},
                 {"f-number", Rational(r, 12)},
                 {"aperture value", Rational(r, 20)}};
            NoteShort(r, 28, f);
            break;
        case 0x4000000C:
            f = {{"format", Hex(r.u32(8), 3)}, {"exposure bias", Rational(r, 14, true)}};
            NoteShort(r, 22, f);
            break;
        case 0x4000000D:
            f = {{"format", Hex(r.u32(8), 3)},
                 {"ISO speed ratings found", Num(r.u16(12))},
                 {"ISO speed ratings", Num(r.u16(14))},
                 {"sensitivity type", Hex(r.u16(16), 4)},
                 {"standard output sensitivity", Hex(r.u32(18), 8)},
                 {"recommended exposure index", Hex(r.u32(22), 8)},
                 {"ISO speed", Hex(r.u32(26), 8)}};
            NoteShort(r, 30, f);
            break;
        case 0x40000011:
            f = {{"format", Hex(r.u32(8), 3)},
                 {"lens shortest focal length", Rational(r, 12)},
                 {"lens longest focal length", Rational(r, 20)},
                 {"focal length found", Num(r.u16(28))},
                 {"focal length", Rational(r, 30)}};
            NoteShort(r, 38, f);
            break;
        case 0x40000019:
            f = {{"flash", Hex(r.u16(8), 4)}};
            NoteShort(r, 10, f);
            break;
        case 0x40000026:
            f = {{"format", Hex(r.u32(8), 3)},
                 {"colour space found", Num(r.u16(12))},
                 {"colour space", Hex(r.u16(14), 4)},
                 {"white point read", Num(r.u16(22))},
                 {"white point", Rational(r, 24) + " " + Rational(r, 32)},
                 {"primaries read", Num(r.u16(40))}};
            {
                std::string primaries;
                for (int i = 0; i < 6; ++i)
                    primaries += (i ? " " : "") + Rational(r, 42 + 8 * i);
                f.push_back({"primaries", primaries});
            }
            f.push_back({"YCbCr coefficients read", Num(r.u16(90))});
            f.push_back({"YCbCr coefficients",
                         Rational(r, 92) + " " + Rational(r, 100) + " " + Rational(r, 108)});
            f.push_back({"gamma found", Num(r.u16(116))});
            f.push_back({"gamma", Rational(r, 118)});
            NoteShort(r, 126, f);
            break;
        case 0x40000005:
            f = {{"owner found", Num(r.u16(8))}, {"owner", Quote(Utf8(r.text16(10)))}};
            break;
        case 0x40000016:
        case 0x40000017: {
            char text[40];
            std::snprintf(text, sizeof text, "%.10g", r.f64(8));
            f = {{"value", text}};
            NoteShort(r, 16, f);
            break;
        }
        default:
            break;
    }
    return f;
}

bool CarriesImageBytes(std::uint32_t op) {
    return op == 0x80000008 || op == 0x80000009 || op == 0x80000054;
}

const PrinterEntry kGeometryPrinters[] = {
    {0x80000005, PrintDimensions},  {0x80000006, PrintDimensions},  {0x80000007, PrintDimensions},
    {0x80000017, PrintFrame},       {0x80000018, PrintFrame},       {0x40000014, PrintImageSize},
    {0x8000000E, PrintOrientation}, {0x80000008, PrintImageData},   {0x80000009, PrintImageData},
    {0x80000054, PrintImageData},   {0x80000003, PrintModelName},   {0x40000002, PrintModelName},
    {0x40000009, PrintCameraQuery}, {0x4000000A, PrintCameraQuery}, {0x4000000C, PrintCameraQuery},
    {0x4000000D, PrintCameraQuery}, {0x40000011, PrintCameraQuery}, {0x40000019, PrintCameraQuery},
    {0x40000026, PrintCameraQuery}, {0x40000005, PrintCameraQuery}, {0x40000016, PrintCameraQuery},
    {0x40000017, PrintCameraQuery},
};

}  // namespace

// Writes the data of a thumbnail, preview or packet record (the bytes after its 8-byte header)
// to outPath. Nothing is asked when outPath is empty: true. False, with a message in *error,
// for an operation whose record holds no image bytes, a record that is not valid, or a file
// that cannot be written.
bool WriteImageBytesIfAsked(std::uint32_t operation, const std::uint8_t* data, std::size_t size,
                            const std::string& outPath, std::string* error) {
    if (outPath.empty()) return true;
    const RecordReader r(data, size);
    if (!CarriesImageBytes(operation)) {
        *error = "operation " + Hex(operation, 8) + " carries no image bytes";
        return false;
    }
    if (size < 8 || r.u32(0) != 1) {
        *error = "the record is not valid: nothing to write";
        return false;
    }
    FILE* file = std::fopen(outPath.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + outPath;
        return false;
    }
    const std::size_t length = size - 8;
    const bool written = std::fwrite(data + 8, 1, length, file) == length;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + outPath;
        return false;
    }
    return true;
}

std::span<const PrinterEntry> GeometryPrinters() {
    return kGeometryPrinters;
}

}  // namespace ipReportNs
