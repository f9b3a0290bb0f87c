// The one limit on memory whose size the library takes from what metadata claims (a width times
// a height, say) rather than from bytes it already holds: such a buffer is refused beyond this.
// 256 MiB, the same bound the file layer puts on allocations sized from a file.
#pragma once

#include <cstdint>

namespace ipRulesNs {

inline constexpr std::uint64_t kMaxAllocationFromMetadata = 256u * 1024u * 1024u;

}  // namespace ipRulesNs
