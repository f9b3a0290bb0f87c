// One little-endian writer for the byte layouts callbacks build (the bounded reader is public,
// shared with the tools that read the records), so no callback does offset arithmetic with raw
// memcpy.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "meridel/host.h"
#include "meridel/records/record_reader.h"

namespace ipRulesNs {

// A record being built: a byte buffer of fixed size, written field by field, then stored in the
// caller's binary record with one WriteBytes.
class RecordWriter {
  public:
    explicit RecordWriter(std::size_t size) : bytes_(size, 0) {}

    void putU8(std::size_t offset, std::uint8_t v) { put(offset, &v, 1); }
    void putU16(std::size_t offset, std::uint16_t v) { putLE(offset, v, 2); }
    void putU32(std::size_t offset, std::uint32_t v) { putLE(offset, v, 4); }
    void putU64(std::size_t offset, std::uint64_t v) { putLE(offset, v, 8); }
    void putI16(std::size_t offset, std::int16_t v) {
        putU16(offset, static_cast<std::uint16_t>(v));
    }
    void putI32(std::size_t offset, std::int32_t v) {
        putU32(offset, static_cast<std::uint32_t>(v));
    }
    void putFloat(std::size_t offset, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putU32(offset, bits);
    }
    void putDouble(std::size_t offset, double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putU64(offset, bits);
    }
    // A packed rational: numerator in the high half of the 64-bit word.
    void putRational(std::size_t offset, std::uint64_t packed) { putU64(offset, packed); }
    // A packed rational as two 32-bit words, numerator first (the order of the value queries).
    void putRationalWords(std::size_t offset, std::uint64_t packed) {
        putU32(offset, static_cast<std::uint32_t>(packed >> 32));
        putU32(offset + 4, static_cast<std::uint32_t>(packed));
    }
    void putBytes(std::size_t offset, const void* data, std::size_t length) {
        put(offset, data, length);
    }
    // UTF-16 text with its terminating 0; grows the buffer when the text runs past its end.
    void putText16(std::size_t offset, std::u16string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            putU16(offset + 2 * i, text[i]);
        putU16(offset + 2 * text.size(), 0);
    }

    std::size_t size() const { return bytes_.size(); }
    void resize(std::size_t size) { bytes_.resize(size, 0); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Stores the whole buffer at the record's offset 0.
    [[nodiscard]] CipResult writeTo(CipBinaryRecord_i* record) const {
        return record->WriteBytes(0, bytes_.data(), bytes_.size());
    }

  private:
    void put(std::size_t offset, const void* data, std::size_t length) {
        if (offset + length > bytes_.size()) bytes_.resize(offset + length, 0);
        std::memcpy(bytes_.data() + offset, data, length);
    }
    void putLE(std::size_t offset, std::uint64_t v, int width) {
        std::uint8_t b[8];
        for (int i = 0; i < width; ++i)
            b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        put(offset, b, static_cast<std::size_t>(width));
    }

    std::vector<std::uint8_t> bytes_;
};

using meridel::records::PackRational;
using meridel::records::RationalDenominator;
using meridel::records::RationalNumerator;
using meridel::records::RecordReader;

}  // namespace ipRulesNs
