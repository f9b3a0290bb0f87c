// Identifiers, description and privacy removal: the movie file identifiers of the VKFB box, the
// XMP image description, the removal of personal properties, the camera's model class and the
// two maker-note values that depend on it.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// Model classes of GetModelClass.
inline constexpr std::uint32_t kModelClassPlain = 1;
inline constexpr std::uint32_t kModelClassSerialInMakerNote = 2;
inline constexpr std::uint32_t kModelClassExtendedMakerNote = 4;

// The camera's model class (1, 2 or 4) from the tree view's container and the model identifier
// and maker-note selector; 0x80100012 for a null argument.
[[nodiscard]] CipResult GetModelClass(CipMetadataTree_i* tree, std::uint32_t* modelClass) noexcept;

// Operation 0x8000004F: the 60-byte movie identifier record <-> the VKFB box.
[[nodiscard]] CipResult RuleVkfbIdentifiers(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;
// Operation 0x80000011: the XMP dc:description text.
[[nodiscard]] CipResult RuleDescription(CipMetadataQuery_i* metadata, std::int32_t mode,
                                        CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// Operation 0x80000050: removes owner, author, serial, location and comment properties.
[[nodiscard]] CipResult RuleRemovePrivacyTags(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;
// Operation 0x80000036: one 16-bit maker-note value chosen by the model class.
[[nodiscard]] CipResult RuleMakerNoteTag2E(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// Operation 0x80000037: maker-note tag 0x0033 as 32 hexadecimal digits.
[[nodiscard]] CipResult RuleMakerNoteTag33Hex(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
