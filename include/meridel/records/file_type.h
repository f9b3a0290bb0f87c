// The file-type records, decoded: the policy's code for the file's format and its sub-key. Each
// type names its operation and reads a record of any length (missing bytes read as zero).
// Header-only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "meridel/operations.h"
#include "meridel/records/record_reader.h"

namespace meridel::records {

struct FileType {
    static constexpr cip::Op kOperation = cip::Op::FileType;
    static constexpr std::size_t kSize = 12;
    std::uint32_t code = 0;

    static FileType Read(const RecordReader& r) { return {r.u32(8)}; }
};

struct FileSubtype {
    static constexpr cip::Op kOperation = cip::Op::FileSubtype;
    static constexpr std::size_t kSize = 12;
    std::uint32_t subKey = 0;

    static FileSubtype Read(const RecordReader& r) { return {r.u32(8)}; }
};

}  // namespace meridel::records
