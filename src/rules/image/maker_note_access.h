// One 16- or 32-bit number read or written by path through the scratch value, as the maker-note
// and colour space callbacks do: Clear, GetValue or SetValue, and the typed getter or setter. Each
// failing step throws its code to the callback's boundary.
#pragma once

#include <cstdint>

#include "meridel/host.h"
#include "rules/common/guard.h"

namespace ipRulesNs {

inline std::uint16_t ReadUInt16At(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                  const char16_t* path) {
    Check(value->Clear());
    Check(metadata->GetValue(path, value));
    std::uint16_t v = 0;
    Check(value->GetUInt16(&v));
    return v;
}

inline std::uint32_t ReadUInt32At(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                  const char16_t* path) {
    Check(value->Clear());
    Check(metadata->GetValue(path, value));
    std::uint32_t v = 0;
    Check(value->GetUInt32(&v));
    return v;
}

inline void WriteUInt16At(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
                          std::uint16_t v) {
    Check(value->Clear());
    Check(value->SetUInt16(v));
    Check(metadata->SetValue(path, value));
}

}  // namespace ipRulesNs
