// Orientation (operation 0x8000000E): the EXIF/TIFF orientation code in the metadata, a rotation
// angle in degrees in the binary record.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Angle of an orientation code (1, 3, 6, 8); false for any other code, mirrored ones included.
bool OrientationAngleOf(std::uint16_t code, std::uint16_t* angle);
// Orientation code of an angle (0, 90, 180, 270); 0 for any other angle.
std::uint16_t OrientationCodeOf(std::uint16_t angle);

// Source callback: turns the code read from IFD0 into its angle (mode 1).
[[nodiscard]] CipResult RuleOrientationEncode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;
// Group callback: writes the angle at offset 8 back as a code, where one is stored (mode 2).
[[nodiscard]] CipResult RuleOrientationDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
