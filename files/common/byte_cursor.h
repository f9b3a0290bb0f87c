// A reader over a span of bytes that cannot read out of bounds: each read checks the remaining
// length; the first failure is kept and every later read gives zeros, so a parser reads a whole
// header and then asks once whether it failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/checked.h"

namespace ipFilesNs {

class ByteCursor {
  public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool Failed() const { return failed_; }
    bool AtEnd() const { return position_ >= bytes_.size(); }
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return failed_ ? 0 : bytes_.size() - position_; }
    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
    std::uint16_t U16BE() { return static_cast<std::uint16_t>(Take(2)); }
    std::uint32_t U24BE() { return static_cast<std::uint32_t>(Take(3)); }
    std::uint32_t U32BE() { return static_cast<std::uint32_t>(Take(4)); }
    std::uint64_t U64BE() { return Take(8); }
    std::uint16_t U16LE() { return static_cast<std::uint16_t>(TakeLE(2)); }
    std::uint32_t U32LE() { return static_cast<std::uint32_t>(TakeLE(4)); }
    std::int16_t I16BE() { return static_cast<std::int16_t>(U16BE()); }
    std::int32_t I32BE() { return static_cast<std::int32_t>(U32BE()); }

    // The next n bytes as a span (empty, and failed, when fewer remain).
    std::span<const std::uint8_t> Span(std::uint64_t n) {
        if (!Has(n)) return {};
        auto out = bytes_.subspan(position_, static_cast<std::size_t>(n));
        position_ += static_cast<std::size_t>(n);
        return out;
    }
    std::string_view Text(std::uint64_t n) {
        auto s = Span(n);
        return {reinterpret_cast<const char*>(s.data()), s.size()};
    }
    // A sub-cursor over the next n bytes; this cursor moves past them.
    ByteCursor Sub(std::uint64_t n) {
        ByteCursor sub(Span(n));
        if (failed_) sub.Fail();
        return sub;
    }
    void Skip(std::uint64_t n) { (void)Span(n); }
    // Moves to an absolute offset inside the span (fails past the end).
    void Seek(std::uint64_t offset) {
        if (failed_) return;
        if (offset > bytes_.size()) {
            Fail();
            return;
        }
        position_ = static_cast<std::size_t>(offset);
    }
    void Fail() {
        failed_ = true;
        position_ = bytes_.size();
    }

  private:
    bool Has(std::uint64_t n) {
        if (failed_) return false;
        if (n > bytes_.size() - position_) {
            Fail();
            return false;
        }
        return true;
    }
    std::uint64_t Take(unsigned n) {
        if (!Has(n)) return 0;
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v = (v << 8) | bytes_[position_ + i];
        position_ += n;
        return v;
    }
    std::uint64_t TakeLE(unsigned n) {
        if (!Has(n)) return 0;
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= std::uint64_t{bytes_[position_ + i]} << (8 * i);
        position_ += n;
        return v;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace ipFilesNs
