// Checked arithmetic for sizes, offsets and counts read from a file: every value a file claims
// goes through these before it indexes or allocates anything.
#pragma once

#include <cstdint>
#include <optional>

namespace ipFilesNs {

// The largest allocation a file's claims may drive (a segment, a box payload, a table of counts,
// a preview); a larger claim is refused with a clear error.
inline constexpr std::uint64_t kMaxAllocationFromFile = 256u * 1024u * 1024u;

inline std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

inline std::optional<std::uint64_t> CheckedMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

// Whether [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
inline bool RangeFits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Whether `count` items of `itemSize` bytes fit in `available` bytes (checked before allocating).
inline bool CountFits(std::uint64_t count, std::uint64_t itemSize, std::uint64_t available) {
    auto total = CheckedMul(count, itemSize);
    return total && *total <= available;
}

}  // namespace ipFilesNs
