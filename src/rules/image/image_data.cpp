#include "rules/image/image_data.h"

#include <limits>
#include <new>
#include <vector>

#include "com/com_ptr.h"
#include "com/create_instance.h"
#include "meridel/identifiers.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"

namespace ipRulesNs {
namespace {

constexpr std::uint16_t kBytesType = CipVT_Array | CipVT_Undefined;

// The bytes a host object writes through its packet writer. Throws on any failing step.
std::vector<std::uint8_t> SaveToBytes(CipVariant_i* value) {
    ipCOMNs::ComPtr<CipUnknown_i> object;
    Check(value->GetInterface(object.put()));
    if (!object) Fail(cip::kRuleMissing);
    ipCOMNs::ComPtr<CipPacketWriter_i> writer;
    Check(object->QueryInterface(cip::kIidPacketWriter, writer.putVoid()));
    if (!writer) Fail(cip::kRuleMissing);

    ipCOMNs::ComPtr<CipMemoryStream_i> stream;
    Check(ipCOMNs::CreateInstanceByClass(cip::kClsidMemoryStream, cip::kIidMemoryStream,
                                         stream.putVoid()));
    if (!stream) Fail(cip::kRuleMissing);
    Check(writer->SaveToStream(stream.get()));

    std::uint64_t size = 0;
    Check(stream->GetSize(&size));
    // Nothing saved is no image; more than a 32-bit count cannot be held by a value.
    if (size == 0 || size > std::numeric_limits<std::uint32_t>::max()) Fail(cip::kRuleMissing);
    // Read from the start whatever position the object left the stream at.
    Check(stream->SetPosition(0));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
    std::uint64_t read = 0;
    Check(stream->Read(bytes.data(), size, &read));
    return bytes;
}

[[nodiscard]] CipResult HostObjectToBytes(CipVariant_i* value) {
    const CipResult rc = Guarded([&] {
        const std::vector<std::uint8_t> bytes = SaveToBytes(value);
        return Check(
            value->SetUndefinedArray(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    });
    if (CipFailed(rc)) {
        static_cast<void>(value->Clear());
        return cip::kRuleMissing;
    }
    return cip::kOk;
}

// The element count of a 16-bit unsigned array property; an absent property or one of another
// type throws the failing step's code.
std::uint32_t ReadUInt16ArrayCount(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                   const char16_t* path) {
    Check(value->Clear());
    Check(metadata->GetValue(path, value));
    const std::uint16_t* items = nullptr;
    std::uint32_t count = 0;
    Check(value->GetUInt16Array(&items, &count));
    return count;
}

// A 16-bit unsigned property; an absent property or one of another type throws.
std::uint16_t ReadUInt16(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path) {
    Check(value->Clear());
    Check(metadata->GetValue(path, value));
    std::uint16_t read = 0;
    Check(value->GetUInt16(&read));
    return read;
}

// A width or height stored as 16 or 32 bits.
std::uint32_t ReadDimension(CipMetadataQuery_i* metadata, CipVariant_i* value,
                            const char16_t* path) {
    static_cast<void>(value->Clear());
    Check(metadata->GetValue(path, value));
    std::uint16_t type = 0;
    Check(value->GetType(&type));
    if (type == CipVT_UInt32) {
        std::uint32_t v = 0;
        Check(value->GetUInt32(&v));
        return v;
    }
    std::uint16_t v = 0;
    Check(value->GetUInt16(&v));
    return v;
}

[[nodiscard]] CipResult ThumbnailFromIfd0(CipMetadataQuery_i* metadata, CipVariant_i* value) {
    Check(MakeBytesOfValue(value));
    ipCOMNs::ComPtr<CipVariant_i> scratch;
    Check(ScratchValue::Make(metadata, scratch));

    // Only an uncompressed image of four samples per pixel is converted; any other passes as it
    // is. A sample layout or compression that cannot be read fails with the read's code.
    const std::uint32_t samples =
        ReadUInt16ArrayCount(metadata, scratch.get(), u"/$(IFD)/{uint=0x0102}");
    const std::uint16_t compression = ReadUInt16(metadata, scratch.get(), u"/$(IFD)/{uint=0x0103}");
    if (samples != 4 || compression != 1) return cip::kOk;
    const std::uint32_t width = ReadDimension(metadata, scratch.get(), u"/$(IFD)/{uint=0x0100}");
    const std::uint32_t height = ReadDimension(metadata, scratch.get(), u"/$(IFD)/{uint=0x0101}");

    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    Check(value->GetUndefinedArray(&data, &size));
    std::vector<std::uint8_t> pixels;
    Check(ConvertFourSamplePixels(data, size, width, height, &pixels));

    // An empty image still needs a valid element pointer.
    static const std::uint8_t kNoPixel = 0;
    static_cast<void>(value->Clear());
    return value->SetUndefinedArray(pixels.empty() ? &kNoPixel : pixels.data(),
                                    static_cast<std::uint32_t>(pixels.size()));
}

// These callbacks act in one coding mode, leave the other one its default action and have
// nothing to remove.
constexpr ModeTable kEncodesBytes{kActs, Answers(cip::kNotHandled), Answers(cip::kOk)};
constexpr ModeTable kDecodesBytes{Answers(cip::kNotHandled), kActs, Answers(cip::kOk)};

}  // namespace

[[nodiscard]] CipResult MakeBytesOfValue(CipVariant_i* value) {
    if (value == nullptr) return cip::kRuleNullPointer;
    std::uint16_t type = 0;
    const CipResult rc = value->GetType(&type);
    if (CipFailed(rc)) return rc;
    if (type == kBytesType) return cip::kOk;
    if (type == CipVT_Interface) return HostObjectToBytes(value);
    return cip::kRuleBadType;
}

[[nodiscard]] CipResult ConvertFourSamplePixels(const std::uint8_t* data, std::uint32_t size,
                                                std::uint64_t width, std::uint64_t height,
                                                std::vector<std::uint8_t>* out,
                                                std::uint64_t maxBytes) {
    constexpr std::uint64_t kHeader = 8;
    if (data == nullptr || size < kHeader) return cip::kRuleAbsent;
    if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0) return cip::kRuleAbsent;
    constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();
    // width and height are at most 32 bits each, so only the product can overflow the count.
    if (width != 0 && height > kMaxCount / 3 / width) return cip::kRuleMalformed;
    const std::uint64_t count = width * height;
    // The pixels must be there: a width and height the data cannot fill are a claim, and the
    // output is never sized from a claim alone.
    if ((size - kHeader) / 4 < count) return cip::kRuleMalformed;
    if (count * 3 > maxBytes) return cip::kRuleOutOfMemory;
    try {
        out->assign(static_cast<std::size_t>(count * 3), 0);
    } catch (const std::bad_alloc&) {
        return cip::kRuleOutOfMemory;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = data + kHeader + 4 * i;
        std::uint8_t* target = out->data() + 3 * i;
        target[0] = pixel[0];
        target[1] = pixel[1];
        target[2] = pixel[2];
    }
    return cip::kOk;
}

[[nodiscard]] CipResult RuleImageDataEncode(CipMetadataQuery_i*, std::int32_t mode,
                                            CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunInModes(mode, kEncodesBytes, [&] { return MakeBytesOfValue(value); });
}

[[nodiscard]] CipResult RuleImageDataDecode(CipMetadataQuery_i*, std::int32_t mode,
                                            CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunInModes(mode, kDecodesBytes, [&] { return MakeBytesOfValue(value); });
}

[[nodiscard]] CipResult RuleThumbnailFromIfd0(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunInModes(mode, kEncodesBytes, [&] {
        if (metadata == nullptr) return cip::kRuleNullPointer;
        return ThumbnailFromIfd0(metadata, value);
    });
}

}  // namespace ipRulesNs
