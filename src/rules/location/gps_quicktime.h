// GPS blocks <-> the location keys of QuickTime movies: the ISO 6709 location text, the date and
// time of the fix and the facing direction (texts in gps_location_text.h).
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// QuickTime keys <-> `GpsRecord` (operation 0x80000034 on format 0x614).
[[nodiscard]] CipResult RuleGpsRecordQuickTime(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;
// QuickTime keys, completed from the EXIF GPS directory, <-> `GpsRecordExtended` (operation
// 0x80000059 on format 0x614).
[[nodiscard]] CipResult RuleGpsRecordExtendedQuickTime(CipMetadataQuery_i* metadata,
                                                       std::int32_t mode, CipBinaryRecord_i* record,
                                                       CipVariant_i* value) noexcept;
// Deletes the keys and the thumbnail's GPS directory (operation 0x80000035 on format 0x614).
[[nodiscard]] CipResult RuleGpsRemoveQuickTime(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
