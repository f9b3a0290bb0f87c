// "The passed value, or a new one from the host": a callback that may be called without a
// scratch value (for example in remove mode) gets one made by the host and released on exit.
#pragma once

#include "com/com_ptr.h"
#include "com/host_variant.h"
#include "meridel/host.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"

namespace ipRulesNs {

class ScratchValue {
  public:
    ScratchValue(CipMetadataQuery_i* metadata, CipVariant_i* passed) noexcept : value_(passed) {
        if (value_ == nullptr && metadata != nullptr) {
            status_ = ipCOMNs::MakeHostVariant(metadata, owned_, cip::kRuleNullPointer);
            value_ = owned_.get();
        }
    }
    // 0 when a value is available, else the host's creation failure (or kRuleNullPointer).
    [[nodiscard]] CipResult status() const noexcept {
        if (value_ != nullptr) return cip::kOk;
        return CipFailed(status_) ? status_ : cip::kRuleNullPointer;
    }
    CipVariant_i* get() const noexcept { return value_; }
    CipVariant_i* operator->() const noexcept { return value_; }

    // A further value from the host, owned by the caller's ComPtr: the host's code, or
    // kRuleNullPointer when it reports success without an object.
    [[nodiscard]] static CipResult Make(CipMetadataQuery_i* metadata,
                                        ipCOMNs::ComPtr<CipVariant_i>& out) {
        return ipCOMNs::MakeHostVariant(metadata, out, cip::kRuleNullPointer);
    }

  private:
    CipVariant_i* value_;
    ipCOMNs::ComPtr<CipVariant_i> owned_;
    CipResult status_ = cip::kOk;
};

}  // namespace ipRulesNs
