// Printers of the geometry and camera records: dimensions, frame information, the image size
// summary, orientation, image data and the camera value queries. Also writes the bytes of a
// thumbnail, preview or packet record to a file.
#include <cstdio>
#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel/records/descriptive.h"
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
    const rec::Dimensions d = rec::Dimensions::Read(r);
    std::vector<Field> f = {{"width", Num(d.width)}, {"height", Num(d.height)}};
    NoteShort(r, rec::Dimensions::kSize, f);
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
    std::vector<Field> f = {{"angle", Num(rec::Orientation::Read(r).angle) + " degrees"}};
    NoteShort(r, rec::Orientation::kSize, f);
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
    return {{"text", Quote(Utf8(rec::Text::Read(RecordReader(data, size)).text))}};
}

std::vector<Field> PrintCameraQuery(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f;
    switch (op) {
        case cip::code(cip::Op::ShutterSpeedQuery):
            f = {{"format", Hex(r.u32(8), 3)},
                 {"shutter speed value", Rational(r, 12, true)},
                 {"exposure time", Rational(r, 20)}};
            NoteShort(r, 28, f);
            break;
        case cip::code(cip::Op::ApertureQuery):
            f = {{"format", Hex(r.u32(8), 3)},
                 {"f-number", Rational(r, 12)},
                 {"aperture value", Rational(r, 20)}};
            NoteShort(r, 28, f);
            break;
        case cip::code(cip::Op::ExposureBiasQuery):
            f = {{"format", Hex(r.u32(8), 3)}, {"exposure bias", Rational(r, 14, true)}};
            NoteShort(r, 22, f);
            break;
        case cip::code(cip::Op::IsoSpeedQuery):
            f = {{"format", Hex(r.u32(8), 3)},
                 {"ISO speed ratings found", Num(r.u16(12))},
                 {"ISO speed ratings", Num(r.u16(14))},
                 {"sensitivity type", Hex(r.u16(16), 4)},
                 {"standard output sensitivity", Hex(r.u32(18), 8)},
                 {"recommended exposure index", Hex(r.u32(22), 8)},
                 {"ISO speed", Hex(r.u32(26), 8)}};
            NoteShort(r, 30, f);
            break;
        case cip::code(cip::Op::FocalLengthQuery):
            f = {{"format", Hex(r.u32(8), 3)},
                 {"lens shortest focal length", Rational(r, 12)},
                 {"lens longest focal length", Rational(r, 20)},
                 {"focal length found", Num(r.u16(28))},
                 {"focal length", Rational(r, 30)}};
            NoteShort(r, 38, f);
            break;
        case cip::code(cip::Op::FlashQuery):
            f = {{"flash", Hex(r.u16(8), 4)}};
            NoteShort(r, 10, f);
            break;
        case cip::code(cip::Op::ColorQuery):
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
        case cip::code(cip::Op::CameraOwnerQuery):
            f = {{"owner found", Num(r.u16(8))}, {"owner", Quote(Utf8(r.text16(10)))}};
            break;
        case cip::code(cip::Op::FixedValueA):
        case cip::code(cip::Op::FixedValueB): {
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
    return op == cip::code(cip::Op::ThumbnailData) || op == cip::code(cip::Op::PreviewData) ||
           op == cip::code(cip::Op::XmpPacket);
}

const PrinterEntry kGeometryPrinters[] = {
    {cip::code(cip::Op::ImageSize), PrintDimensions},
    {cip::code(cip::Op::ThumbnailSize), PrintDimensions},
    {cip::code(cip::Op::PreviewSize), PrintDimensions},
    {cip::code(cip::Op::FrameInfo), PrintFrame},
    {cip::code(cip::Op::ThumbnailFrameInfo), PrintFrame},
    {cip::code(cip::Op::ImageSizeQuery), PrintImageSize},
    {cip::code(cip::Op::Orientation), PrintOrientation},
    {cip::code(cip::Op::ThumbnailData), PrintImageData},
    {cip::code(cip::Op::PreviewData), PrintImageData},
    {cip::code(cip::Op::XmpPacket), PrintImageData},
    {cip::code(cip::Op::ModelName), PrintModelName},
    {cip::code(cip::Op::ModelNameQuery), PrintModelName},
    {cip::code(cip::Op::ShutterSpeedQuery), PrintCameraQuery},
    {cip::code(cip::Op::ApertureQuery), PrintCameraQuery},
    {cip::code(cip::Op::ExposureBiasQuery), PrintCameraQuery},
    {cip::code(cip::Op::IsoSpeedQuery), PrintCameraQuery},
    {cip::code(cip::Op::FocalLengthQuery), PrintCameraQuery},
    {cip::code(cip::Op::FlashQuery), PrintCameraQuery},
    {cip::code(cip::Op::ColorQuery), PrintCameraQuery},
    {cip::code(cip::Op::CameraOwnerQuery), PrintCameraQuery},
    {cip::code(cip::Op::FixedValueA), PrintCameraQuery},
    {cip::code(cip::Op::FixedValueB), PrintCameraQuery},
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
