// Camera setting value queries (operations 0x4000xxxx): small self-contained records of one
// exposure, lens, flash, colour or owner setting, and the source callbacks of the fixed test
// values and the model-name fallback.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Group callbacks: act whatever the mode, ignore the passed value and write the whole record.
// 0x80000081 for a format they do not serve or when none of their sources is present.
[[nodiscard]] CipResult RuleShutterSpeed(CipMetadataQuery_i* metadata, std::int32_t mode,
                                         CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleAperture(CipMetadataQuery_i* metadata, std::int32_t mode,
                                     CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleExposureBias(CipMetadataQuery_i* metadata, std::int32_t mode,
                                         CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleIsoSpeed(CipMetadataQuery_i* metadata, std::int32_t mode,
                                     CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleFocalLength(CipMetadataQuery_i* metadata, std::int32_t mode,
                                        CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleFlash(CipMetadataQuery_i* metadata, std::int32_t mode,
                                  CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleColorSpace(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleCameraOwnerName(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;

// Source callbacks (mode 1 acts; 2 and 4 leave the default).
[[nodiscard]] CipResult RuleFixedValueA(CipMetadataQuery_i* metadata, std::int32_t mode,
                                        CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleFixedValueB(CipMetadataQuery_i* metadata, std::int32_t mode,
                                        CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// The second string of the camera directory's model entry.
[[nodiscard]] CipResult RuleModelNameFallback(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
