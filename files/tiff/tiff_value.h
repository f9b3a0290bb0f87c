// A host value as the bytes of a TIFF field: what a write stores in an entry. A value takes the
// entry's type when it converts without loss (same kind; integers within the type's range).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "meridel_files/file_host.h"
#include "meridel_host/value.h"

namespace ipFilesNs::tiff {

struct FieldValue {
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> bytes;  // in the stream's byte order
};

// Whether v can be stored as the TIFF type without loss of kind or range.
bool Converts(const ipHostNs::Value& v, std::uint16_t type);

// The TIFF type a value has by itself (text ASCII, bytes UNDEFINED, uint16 SHORT, ...).
std::uint16_t NaturalType(const ipHostNs::Value& v);

// Encodes v as `type`; fails when it does not convert (Converts) or the type is unknown.
Status Encode(const ipHostNs::Value& v, std::uint16_t type, bool bigEndian, FieldValue* out);

// The value of `count` items of `type` from its raw bytes (count times the type's size) as the
// host's variant: ASCII as text up to its first NUL, UNDEFINED and unknown types as bytes, one
// item as a scalar, more as an array.
ipHostNs::Value DecodeValue(std::uint16_t type, std::uint32_t count,
                            std::span<const std::uint8_t> raw, bool bigEndian);

}  // namespace ipFilesNs::tiff
