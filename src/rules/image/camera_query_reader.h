// What every camera value query shares: its own host value, the format families it serves,
// "found" meaning a query that returned exactly 0, and records written whole with WriteBytes.
#pragma once

#include <cstdint>
#include <new>

#include "com/com_ptr.h"
#include "meridel/host.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/scratch_value.h"

namespace ipRulesNs {

// Format families a query serves, as a set of family bytes (bits 15-8 of the format code).
enum ServedFamilies : std::uint32_t {
    kServesJpeg = 1u << 2,
    kServesTiff = 1u << 3,
    kServesQuickTime = 1u << 6,
    kServesMp4 = 1u << 8,
};

inline bool ServesFormat(std::uint32_t families, std::uint32_t format) {
    const std::uint32_t family = (format >> 8) & 0xFF;
    return family < 32 && (families & (1u << family)) != 0;
}

class CameraQueryReader {
  public:
    explicit CameraQueryReader(CipMetadataQuery_i* metadata) : metadata_(metadata) {}

    // Makes the query's value and reads the format; a failing creation is returned unchanged,
    // an unserved format gives 0x80000081.
    CipResult open(std::uint32_t families) {
        if (metadata_ == nullptr) return cip::kRuleNullPointer;
        const CipResult made = ScratchValue::Make(metadata_, value_);
        if (made != cip::kOk) return made;
        if (!value_) return cip::kRuleNullPointer;
        format_ = metadata_->GetFormat();
        return ServesFormat(families, format_) ? cip::kOk : cip::kValueAbsent;
    }

    std::uint32_t format() const { return format_; }
    CipVariant_i* value() const { return value_.get(); }

    // Whether the property is present (the query returned exactly 0); its value is then held.
    bool find(const char16_t* path) {
        value_->Clear();
        return metadata_->GetValue(path, value_.get()) == cip::kOk;
    }

  private:
    CipMetadataQuery_i* metadata_;
    ipCOMNs::ComPtr<CipVariant_i> value_;
    std::uint32_t format_ = 0;
};

// Writes a rational as two unsigned 32-bit words, numerator first.
inline void PutRationalWords(RecordWriter& record, std::size_t offset, std::uint64_t packed) {
    record.putU32(offset, RationalNumerator(packed));
    record.putU32(offset + 4, RationalDenominator(packed));
}

// The query callbacks' boundary: an exhausted allocation of their record gives 0x80100040.
template <class Body>
CipResult GuardedQuery(Body&& body) noexcept {
    return Guarded([&] {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            return cip::kOutOfMemory;
        }
    });
}

}  // namespace ipRulesNs
