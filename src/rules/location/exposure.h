// Exposure settings in display form: the exposure time as seconds (0.3 s and longer) or as a
// fraction 1/N (shorter), the F-number with one decimal and the exposure bias (operations
// 0x80000038, 0x80000039, 0x8000003A). All seven are source callbacks of the encode phase: they
// replace the EXIF value the applier read by the value the record's field takes.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Exposure times from this many seconds up are shown as seconds, shorter ones as a fraction.
inline constexpr double kExposureSecondsThreshold = 0.3;

[[nodiscard]] CipResult RuleExposureTimeEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleShutterSpeedEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleExposureTimeFraction(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleShutterSpeedFraction(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                 CipBinaryRecord_i* record,
                                                 CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleFNumberEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleApertureValueEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                CipBinaryRecord_i* record,
                                                CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleExposureBiasEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
