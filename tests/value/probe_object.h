// A stack object that counts the references taken on it, to check that values take and give
// back exactly the references they should.
#pragma once

#include <cstdint>

#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel/unknown.h"

namespace value_test {

class ProbeObject final : public CipUnknown_i {
  public:
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return cip::kNullPointer;
        if (!(iid == cip::kIidUnknown)) {
            *out = nullptr;
            return cip::kNoInterface;
        }
        *out = this;
        AddRef();
        return cip::kOk;
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }

    // References held by others; the object itself is never freed through Release.
    std::uint32_t references = 0;
};

}  // namespace value_test
