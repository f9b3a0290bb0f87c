// The two header words a callback puts at the start of the record it builds: the validity flag 1
// at offset 0 and, at offset 4, the payload length (conversion records) or the whole size (value
// query records).
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/common/record_bytes.h"

namespace ipRulesNs {

// A conversion record of 8 + payload bytes.
inline RecordWriter PayloadRecord(std::size_t payload) {
    RecordWriter record(8 + payload);
    record.putU32(0, 1);
    record.putU32(4, static_cast<std::uint32_t>(payload));
    return record;
}

// A value query record of size bytes.
inline RecordWriter QueryRecord(std::size_t size) {
    RecordWriter record(size);
    record.putU32(0, 1);
    record.putU32(4, static_cast<std::uint32_t>(size));
    return record;
}

}  // namespace ipRulesNs
