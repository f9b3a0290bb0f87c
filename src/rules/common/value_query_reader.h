// What every value query (operations 0x4000xxxx) shares: its own host value, the format families
// it serves, "found" meaning a query that returned exactly 0, and the boundary that reports an
// exhausted allocation as 0x80100040.
#pragma once

#include <cstdint>

#include "com/com_ptr.h"
#include "meridel/host.h"
#include "rules/common/guard.h"
#include "rules/common/scratch_value.h"

namespace ipRulesNs {

// Format families a query serves, as a set of family bytes (bits 15-8 of the format code).
enum ServedFamilies : std::uint32_t {
    kServesJpeg = 1u << 2,
    kServesTiff = 1u << 3,
    kServesQuickTime = 1u << 6,
    kServesMp4 = 1u << 8,
};
inline constexpr std::uint32_t kServesStillAndMovie =
    kServesJpeg | kServesTiff | kServesQuickTime | kServesMp4;

inline bool ServesFormat(std::uint32_t families, std::uint32_t format) {
    const std::uint32_t family = (format >> 8) & 0xFF;
    return family < 32 && (families & (1u << family)) != 0;
}

class ValueQueryReader {
  public:
    explicit ValueQueryReader(CipMetadataQuery_i* metadata) : metadata_(metadata) {}

    // Makes the query's value and reads the format; a failing creation is returned unchanged,
    // an unserved format gives 0x80000081.
    [[nodiscard]] CipResult open(std::uint32_t families) {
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
        static_cast<void>(value_->Clear());
        return metadata_->GetValue(path, value_.get()) == cip::kOk;
    }

  private:
    CipMetadataQuery_i* metadata_;
    ipCOMNs::ComPtr<CipVariant_i> value_;
    std::uint32_t format_ = 0;
};

// body(reader) of a query that writes its whole record, with the reader opened for the families;
// a null binary record gives kRuleNullPointer.
template <class Body>
[[nodiscard]] CipResult RunValueQuery(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                      std::uint32_t families, Body&& body) noexcept {
    return GuardedQuery([&]() -> CipResult {
        if (record == nullptr) return cip::kRuleNullPointer;
        ValueQueryReader q(metadata);
        if (const CipResult opened = q.open(families); opened != cip::kOk) return opened;
        return body(q);
    });
}

}  // namespace ipRulesNs
