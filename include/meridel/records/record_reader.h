// A bounded little-endian view of a binary record's bytes, the one reader of record layouts for
// the library's rules and for the tools that decode the records the policy gives. Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "meridel/host.h"

namespace meridel::records {

// A bounded view of a record's bytes. Reads past the end give zeros, so a short record reads as
// if zero-padded and nothing past its storage is touched.
class RecordReader {
  public:
    RecordReader() = default;
    RecordReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The caller's record, through its data address and size (valid until the record changes).
    [[nodiscard]] static CipResult Open(CipBinaryRecord_i* record, RecordReader* out) {
        std::uint64_t address = 0, unused = 0;
        CipResult rc = record->GetDataAddress(&address, &unused);
        if (CipFailed(rc)) return rc;
        const std::uint64_t size = record->GetSize();
        *out = RecordReader(size == 0 ? nullptr : reinterpret_cast<const std::uint8_t*>(address),
                            address == 0 ? 0 : static_cast<std::size_t>(size));
        return 0;
    }

    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return data_; }
    bool contains(std::size_t offset, std::size_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    std::uint8_t u8(std::size_t offset) const { return static_cast<std::uint8_t>(le(offset, 1)); }
    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(le(offset, 2));
    }
    std::uint32_t u32(std::size_t offset) const {
        return static_cast<std::uint32_t>(le(offset, 4));
    }
    std::uint64_t u64(std::size_t offset) const { return le(offset, 8); }
    std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
    std::uint64_t rational(std::size_t offset) const { return u64(offset); }
    float f32(std::size_t offset) const {
        const std::uint32_t bits = u32(offset);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double f64(std::size_t offset) const {
        const std::uint64_t bits = u64(offset);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // UTF-16 text at the offset, up to its terminating 0 or the end of the view.
    std::u16string text16(std::size_t offset) const {
        std::u16string text;
        for (std::size_t at = offset; contains(at, 2); at += 2) {
            const std::uint16_t unit = u16(at);
            if (unit == 0) break;
            text.push_back(static_cast<char16_t>(unit));
        }
        return text;
    }
    // Whether a terminating 0 unit lies inside the view at or after the offset.
    bool hasTerminatedText16(std::size_t offset) const {
        for (std::size_t at = offset; contains(at, 2); at += 2) {
            if (u16(at) == 0) return true;
        }
        return false;
    }

  private:
    std::uint64_t le(std::size_t offset, int width) const {
        std::uint64_t v = 0;
        if (data_ == nullptr || offset >= size_) return 0;
        const std::size_t available = size_ - offset;
        for (int i = 0; i < width && static_cast<std::size_t>(i) < available; ++i) {
            v |= std::uint64_t{data_[offset + static_cast<std::size_t>(i)]} << (8 * i);
        }
        return v;
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

// Packs and splits rationals (numerator in the high 32 bits).
constexpr std::uint64_t PackRational(std::uint32_t numerator, std::uint32_t denominator) {
    return (std::uint64_t{numerator} << 32) | denominator;
}
constexpr std::uint32_t RationalNumerator(std::uint64_t packed) {
    return static_cast<std::uint32_t>(packed >> 32);
}
constexpr std::uint32_t RationalDenominator(std::uint64_t packed) {
    return static_cast<std::uint32_t>(packed);
}

}  // namespace meridel::records
