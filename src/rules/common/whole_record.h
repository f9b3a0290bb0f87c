// A binary record's bytes moved whole through a variant: read with ReadValues as an array of
// undefined bytes, written as an array of 8-bit items with WriteValue at offset 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "meridel/host.h"

namespace ipRulesNs {

// Limits of ReadRecordBlock: the whole record (a count past 32 bits is refused), or the most one
// ReadValues can fetch (a longer record is read to that length).
inline constexpr std::uint64_t kWholeRecord = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t kLargestRead = std::numeric_limits<std::uint32_t>::max();

// GetSize, ReadValues at offset 0 of at most `limit` undefined bytes into the scratch value, and
// GetUndefinedArray; the bytes land in a zeroed block of at least minimumSize bytes, so a short
// record reads as zero-padded. 0, the failing code, or kRuleMalformed for a count past 32 bits.
[[nodiscard]] CipResult ReadRecordBlock(CipBinaryRecord_i* record, CipVariant_i* scratch,
                                        std::size_t minimumSize, std::vector<std::uint8_t>* block,
                                        std::uint64_t limit = kWholeRecord);

// Clear, SetUInt8Array with the bytes and WriteValue at offset 0: the first failing code, else
// the write's own result.
[[nodiscard]] CipResult WriteRecordBytes(CipBinaryRecord_i* record, CipVariant_i* value,
                                         const std::vector<std::uint8_t>& bytes);

}  // namespace ipRulesNs
