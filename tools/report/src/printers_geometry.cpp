// Printers of the geometry and camera records: dimensions, frame information, the image size
// summary, orientation, image data and the camera value queries. Also writes the bytes of a
// thumbnail, preview or packet record to a file.
#include <cstdio>
#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel/records/camera.h"
#include "meridel/records/colour.h"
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

// Prints the pair unreduced and without dividing, so 0/0 stays visible as such.
std::string Rational(const rec::RationalPair& p) {
    return Num(p.numerator) + "/" + Num(p.denominator);
}
// Signed values must not go through Num: its unsigned 64-bit parameter would turn -1 into
// 18446744073709551615. The type of the record's field selects the overload, so callers need not
// choose.
std::string Rational(const rec::SignedRationalPair& p) {
    return std::to_string(p.numerator) + "/" + std::to_string(p.denominator);
}

// Notes a record shorter than its layout, whose missing fields print as 0.
void NoteShort(const RecordReader& r, std::size_t expected, std::vector<Field>& fields) {
    if (r.size() < expected)
        fields.push_back({"truncated", Num(r.size()) + " of " + Num(expected) + " bytes"});
}

// Returns a label for any code, with "not recognised" for those outside 1 to 6. PrintFrame puts
// the raw number in front, so an unknown code can still be read.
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

// Shared by the image, thumbnail and preview sizes, which have the same record layout. The
// operation is not used, so the output does not say which of them it is.
std::vector<Field> PrintDimensions(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const rec::Dimensions d = rec::Dimensions::Read(r);
    std::vector<Field> f = {{"width", Num(d.width)}, {"height", Num(d.height)}};
    NoteShort(r, rec::Dimensions::kSize, f);
    return f;
}

std::vector<Field> PrintFrame(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const rec::FrameInfo frame = rec::FrameInfo::Read(r);
    std::vector<Field> f = {
        {"frame width", Num(frame.width)},
        {"frame height", Num(frame.height)},
        {"components", Num(frame.components)},
        {"subsampling", Num(frame.subsampling) + " " + SubsamplingName(frame.subsampling)}};
    NoteShort(r, rec::FrameInfo::kSize, f);
    return f;
}

std::vector<Field> PrintImageSize(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    const rec::ImageSizeQuery q = rec::ImageSizeQuery::Read(r);
    // Lists the 16-bit and 32-bit form of each related, EXIF and IFD0 size as separate fields.
    // Nothing is merged or chosen here, so the reader can see which form was filled in.
    std::vector<Field> f = {
        {"format", Hex(q.format, 3)},
        {"related width (16)", Num(q.relatedWidth16)},
        {"related height (16)", Num(q.relatedHeight16)},
        {"related width (32)", Num(q.relatedWidth)},
        {"related height (32)", Num(q.relatedHeight)},
        {"frame width", Num(q.frameWidth)},
        {"frame height", Num(q.frameHeight)},
        {"EXIF pixel X (16)", Num(q.exifWidth16)},
        {"EXIF pixel Y (16)", Num(q.exifHeight16)},
        {"EXIF pixel X (32)", Num(q.exifWidth)},
        {"EXIF pixel Y (32)", Num(q.exifHeight)},
        {"IFD0 width (16)", Num(q.ifd0Width16)},
        {"IFD0 length (16)", Num(q.ifd0Height16)},
        {"IFD0 width (32)", Num(q.ifd0Width)},
        {"IFD0 length (32)", Num(q.ifd0Height)},
        {"thumbnail offset", Num(q.thumbnailOffset)},
        {"thumbnail length", Num(q.thumbnailLength)},
    };
    NoteShort(r, rec::ImageSizeQuery::kSize, f);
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
    // The data starts after an 8-byte header. The test is needed because size - 8 would wrap to a
    // huge length for a shorter record.
    const std::size_t length = size > 8 ? size - 8 : 0;
    std::string head;
    // Shows at most the first 16 bytes. A record of 30 bytes has 22 of data, so it prints 16 and "
    // ...", while one of 24 bytes has exactly 16 and prints them without the dots.
    for (std::size_t i = 0; i < length && i < 16; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", r.u8(8 + i));
        if (!head.empty()) head += ' ';
        head += byte;
    }
    if (length > 16) head += " ...";
    std::vector<Field> f = {{"data bytes", Num(length)}};
    // With no data the field is left out, and the count of 0 above tells the reader why.
    if (length > 0) f.push_back({"data starts", head});
    return f;
}

// Reads the record as plain text for both model name operations. No size note is added, since text
// has no fixed length to compare with.
std::vector<Field> PrintModelName(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    return {{"text", Quote(Utf8(rec::Text::Read(RecordReader(data, size)).text))}};
}

// Chooses the record type from op, reads the whole record and lists its fields. In each case f is
// assigned first and NoteShort comes after, because the assignment replaces the list and would
// discard an earlier note.
std::vector<Field> PrintCameraQuery(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    std::vector<Field> f;
    switch (op) {
        case cip::code(cip::Op::ShutterSpeedQuery): {
            const auto q = rec::ShutterSpeedQuery::Read(r);
            f = {{"format", Hex(q.format, 3)},
                 {"shutter speed value", Rational(q.shutterSpeedValue)},
                 {"exposure time", Rational(q.exposureTime)}};
            NoteShort(r, rec::ShutterSpeedQuery::kSize, f);
            break;
        }
        case cip::code(cip::Op::ApertureQuery): {
            const auto q = rec::ApertureQuery::Read(r);
            f = {{"format", Hex(q.format, 3)},
                 {"f-number", Rational(q.fNumber)},
                 {"aperture value", Rational(q.apertureValue)}};
            NoteShort(r, rec::ApertureQuery::kSize, f);
            break;
        }
        case cip::code(cip::Op::ExposureBiasQuery): {
            const auto q = rec::ExposureBiasQuery::Read(r);
            // The exposure bias can be negative, and it is printed through whichever Rational
            // overload fits the field's type.
            f = {{"format", Hex(q.format, 3)}, {"exposure bias", Rational(q.bias)}};
            NoteShort(r, rec::ExposureBiasQuery::kSize, f);
            break;
        }
        case cip::code(cip::Op::IsoSpeedQuery): {
            const auto q = rec::IsoSpeedQuery::Read(r);
            // The found word is printed beside the value so that a 0 that was read can be told
            // from a value that was not found. The focal length, colour and owner queries are
            // shown in the same way.
            f = {{"format", Hex(q.format, 3)},
                 {"ISO speed ratings found", Num(q.foundWord)},
                 {"ISO speed ratings", Num(q.iso)},
                 {"sensitivity type", Hex(q.sensitivityType, 4)},
                 {"standard output sensitivity", Hex(q.standardOutputSensitivity, 8)},
                 {"recommended exposure index", Hex(q.recommendedExposureIndex, 8)},
                 {"ISO speed", Hex(q.isoSpeed, 8)}};
            NoteShort(r, rec::IsoSpeedQuery::kSize, f);
            break;
        }
        case cip::code(cip::Op::FocalLengthQuery): {
            const auto q = rec::FocalLengthQuery::Read(r);
            f = {{"format", Hex(q.format, 3)},
                 {"lens shortest focal length", Rational(q.lensShortest)},
                 {"lens longest focal length", Rational(q.lensLongest)},
                 {"focal length found", Num(q.foundWord)},
                 {"focal length", Rational(q.focalLength)}};
            NoteShort(r, rec::FocalLengthQuery::kSize, f);
            break;
        }
        case cip::code(cip::Op::FlashQuery):
            f = {{"flash", Hex(rec::FlashQuery::Read(r).flash, 4)}};
            NoteShort(r, rec::FlashQuery::kSize, f);
            break;
        // The longest layout. The fixed fields are set first, and the rest is appended in record
        // order once each list of rationals has been joined into one string.
        case cip::code(cip::Op::ColorQuery): {
            const auto q = rec::ColorQuery::Read(r);
            f = {{"format", Hex(q.format, 3)},
                 {"colour space found", Num(q.colorSpaceFound)},
                 {"colour space", Hex(q.colorSpace, 4)},
                 {"white point read", Num(q.whitePointRead)},
                 {"white point", Rational(q.whitePoint[0]) + " " + Rational(q.whitePoint[1])},
                 {"primaries read", Num(q.primariesRead)}};
            std::string primaries;
            // Joins the pairs with single spaces. The separator depends on the string being empty,
            // so the first pair gets none: 64/100 and 33/100 become "64/100 33/100".
            for (const rec::RationalPair& p : q.primaries)
                primaries += (primaries.empty() ? "" : " ") + Rational(p);
            f.push_back({"primaries", primaries});
            f.push_back({"YCbCr coefficients read", Num(q.ycbcrCoefficientsRead)});
            std::string coefficients;
            for (const rec::RationalPair& p : q.ycbcrCoefficients)
                coefficients += (coefficients.empty() ? "" : " ") + Rational(p);
            f.push_back({"YCbCr coefficients", coefficients});
            f.push_back({"gamma found", Num(q.gammaFound)});
            f.push_back({"gamma", Rational(q.gamma)});
            NoteShort(r, rec::ColorQuery::kSize, f);
            break;
        }
        case cip::code(cip::Op::CameraOwnerQuery): {
            const auto q = rec::CameraOwnerQuery::Read(r);
            // The owner is text, so like PrintModelName this case adds no size note.
            f = {{"owner found", Num(q.foundWord)}, {"owner", Quote(Utf8(q.owner))}};
            break;
        }
        // Both operations share one layout, a single floating-point number.
        case cip::code(cip::Op::FixedValueA):
        case cip::code(cip::Op::FixedValueB): {
            char text[40];
            // Up to ten significant digits show more of the value than the six that a plain %g
            // would give. With sign, point and exponent the result stays well within 40
            // characters.
            std::snprintf(text, sizeof text, "%.10g", rec::FixedValue::Read(r).value);
            f = {{"value", text}};
            NoteShort(r, rec::FixedValue::kSize, f);
            break;
        }
        // An operation without a case gives an empty list, so a new row for this printer in the
        // table prints nothing until a case is added.
        default:
            break;
    }
    return f;
}

// Lists the operations whose record is an 8-byte header followed by raw bytes. They are the same
// three that the table sends to PrintImageData, so a new operation of this kind belongs in both
// places.
bool CarriesImageBytes(std::uint32_t op) {
    return op == cip::code(cip::Op::ThumbnailData) || op == cip::code(cip::Op::PreviewData) ||
           op == cip::code(cip::Op::XmpPacket);
}

// Maps each geometry or camera operation to its printer. Rows that share PrintCameraQuery are told
// apart again by the operation passed to it, while the other printers here ignore that argument.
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
    // Comes before the other checks, so a caller that wants no file gets true for any operation
    // and any record, and *error is left as it was.
    if (outPath.empty()) return true;
    const RecordReader r(data, size);
    if (!CarriesImageBytes(operation)) {
        *error = "operation " + Hex(operation, 8) + " carries no image bytes";
        return false;
    }
    // The size is tested first, so the first word is read only when the whole header is present,
    // and size - 8 below cannot wrap. That word must be 1 for the record to count as valid.
    if (size < 8 || r.u32(0) != 1) {
        *error = "the record is not valid: nothing to write";
        return false;
    }
    // Opened only after the checks have passed, because "wb" empties an existing file: a rejected
    // record leaves it as it was. Binary mode keeps the bytes from being changed by newline
    // translation.
    FILE* file = std::fopen(outPath.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + outPath;
        return false;
    }
    const std::size_t length = size - 8;
    // A record of just the header has length 0. fwrite then returns 0, which equals length, so the
    // call succeeds and leaves an empty file.
    const bool written = std::fwrite(data + 8, 1, length, file) == length;
    // fclose flushes what is still buffered, so a full disk may show up only here. It has its own
    // statement so that the file is closed even after a short write; inside the condition below,
    // the || would skip it.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + outPath;
        return false;
    }
    return true;
}

// Like the table it refers to, the span stays valid for the whole run, so callers may keep it.
std::span<const PrinterEntry> GeometryPrinters() {
    return kGeometryPrinters;
}

}  // namespace ipReportNs
