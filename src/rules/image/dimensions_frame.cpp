// Frame information of a JPEG frame node: width, height, component count and chroma
// subsampling (operations 0x80000017 for the main frame, 0x80000018 for the EXIF thumbnail's).
#include <algorithm>
#include <string>

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/image/dimensions.h"

namespace ipRulesNs {
namespace {

// One row of the lookup table. Several rows may share a code, as the two for 4:4:4 do, so a code
// does not lead back to a single set of sampling bytes.
struct Sampling {
    std::uint8_t luma;
    std::uint8_t blue;
    std::uint8_t red;
    std::uint16_t code;
};

// Y / Cb / Cr sampling bytes and their subsampling code.
constexpr Sampling kSubsampling[] = {
    {0x11, 0x11, 0x11, 1},  // 4:4:4
    {0x22, 0x22, 0x22, 1},  // 4:4:4
    {0x21, 0x11, 0x11, 2},  // 4:2:2
    {0x41, 0x11, 0x11, 3},  // 4:1:1
    {0x22, 0x11, 0x11, 4},  // 4:2:0
    {0x22, 0x21, 0x21, 5},  // 4:4:0, chroma full width and half height
    {0x12, 0x11, 0x11, 6},  // 4:4:0, luma doubled vertically
};

// The sampling byte (byte 1) of one component record (identifier, sampling, table number).
// Only the first 3 bytes of a longer child are a component record.
std::uint8_t SamplingByteOf(CipMetadataQuery_i* metadata, CipVariant_i* value,
                            const std::u16string& path) {
    // The value is shared by the three component reads, so whatever the previous one left in it is
    // dropped first.
    static_cast<void>(value->Clear());
    Check(metadata->GetValue(path.c_str(), value));
    const std::uint8_t* bytes = nullptr;
    std::uint32_t count = 0;
    Check(value->GetUndefinedArray(&bytes, &count));
    // The byte is returned as a copy, so the next call can clear the value that owns the array.
    return RecordReader(bytes, std::min<std::uint32_t>(count, 3)).u8(1);
}

[[nodiscard]] CipResult WriteFrameInfo(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* value, const char16_t* nodePath) {
    const std::u16string node = nodePath;
    // Eight payload bytes follow the 8 header bytes: width at 8, height at 10, component count at
    // 12 and subsampling code at 14, 16 in all.
    RecordWriter frame = PayloadRecord(8);

    std::uint16_t height = 0, width = 0;
    std::uint8_t components = 0;
    static_cast<void>(value->Clear());
    Check(metadata->GetValue((node + u"/height").c_str(), value));
    Check(value->GetUInt16(&height));
    static_cast<void>(value->Clear());
    Check(metadata->GetValue((node + u"/width").c_str(), value));
    Check(value->GetUInt16(&width));
    static_cast<void>(value->Clear());
    Check(metadata->GetValue((node + u"/sampleperpixel").c_str(), value));
    Check(value->GetUInt8(&components));
    // The record puts width before height, the reverse of the order in which they were read above.
    frame.putU16(8, width);
    frame.putU16(10, height);
    // The count is a single byte in the file and is widened to fill a 16-bit field.
    frame.putU16(12, components);

    // Subsampling relates two chroma components to luma, so frames with another count, such as one
    // for greyscale, skip the lookup and this function does not write the field at 14.
    if (components == 3) {
        // Components are told apart by position alone: child 0 is taken as luma, 1 as blue and 2
        // as red. The identifier byte in each component record is not compared.
        const std::uint8_t luma = SamplingByteOf(metadata, value, node + u"/[0]subsampling");
        const std::uint8_t blue = SamplingByteOf(metadata, value, node + u"/[1]subsampling");
        const std::uint8_t red = SamplingByteOf(metadata, value, node + u"/[2]subsampling");
        frame.putU16(14, ChromaSubsamplingCode(luma, blue, red));
    }

    // The last property has been read by now, so the value can be reused to carry the finished
    // record.
    static_cast<void>(value->Clear());
    Check(value->SetUInt8Array(frame.bytes().data(), static_cast<std::uint32_t>(frame.size())));
    return record->WriteValue(0, value);
}

}  // namespace

// All three bytes must equal those of a row. For example 0x22, 0x11, 0x11 gives 4, while 0x22,
// 0x11, 0x21 fits no row.
std::uint16_t ChromaSubsamplingCode(std::uint8_t luma, std::uint8_t blue, std::uint8_t red) {
    for (const Sampling& s : kSubsampling) {
        if (s.luma == luma && s.blue == blue && s.red == red) return s.code;
    }
    // An unknown combination is not an error: the frame record is still written, with 0 as its
    // code.
    return 0;
}

[[nodiscard]] CipResult RuleJpegFrameInfo(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return RunEncodeGroup(metadata, mode, record, value,
                          [](CipMetadataQuery_i* m, CipBinaryRecord_i* r, CipVariant_i* v) {
                              // The node path is the only thing that differs between the two frame
                              // callbacks. Child names are appended to it, giving "/sof/width" or
                              // "/sof/[0]subsampling".
                              return WriteFrameInfo(m, r, v, u"/sof");
                          });
}

[[nodiscard]] CipResult RuleThumbnailFrameInfo(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept {
    return RunEncodeGroup(metadata, mode, record, value,
                          [](CipMetadataQuery_i* m, CipBinaryRecord_i* r, CipVariant_i* v) {
                              return WriteFrameInfo(m, r, v, u"/app1/[1]ifd/image/[0]sof");
                          });
}

}  // namespace ipRulesNs
