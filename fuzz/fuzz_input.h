// The fuzz input format shared by the targets and the seed maker: a byte reader, and metadata
// trees encoded as a node count followed by nodes (path text, type, elements).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meridel_host/reference_host.h"

namespace meridel_fuzz {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
    std::uint64_t u64() { return u32() | static_cast<std::uint64_t>(u32()) << 32; }
    std::vector<std::uint8_t> bytes(std::size_t n) {
        const std::size_t take = n < size_ - at_ ? n : size_ - at_;
        std::vector<std::uint8_t> out(data_ + at_, data_ + at_ + take);
        at_ += take;
        return out;
    }
    std::vector<std::uint8_t> rest() { return bytes(size_ - at_); }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Fills a metadata object from the input; returns it with one reference.
ipHostNs::MetadataObject* ReadTree(Input& in, std::uint32_t format, std::uint32_t subKey);

// The inverse, for seeds: appends the object's nodes in the same format.
void WriteTree(const ipHostNs::MetadataObject& metadata, std::vector<std::uint8_t>* out);

}  // namespace meridel_fuzz
