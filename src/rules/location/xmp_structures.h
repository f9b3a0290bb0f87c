// Three XMP structures carried like the image regions, with their texts behind the record's
// fixed part reached by string reference: the Metadata Working Group collections (operation
// 0x80000043), the Dublin Core subject keywords (0x80000047) and the IPTC Extension location
// where the picture was created (0x80000046). Decoding rebuilds the whole structure.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

// CollectionRecord: header (8), count n (u32), n pairs of references (name, URI), the texts.
inline constexpr std::size_t kCollectionCountOffset = 8;
inline constexpr std::size_t kCollectionEntriesOffset = 12;
inline constexpr std::size_t kCollectionEntrySize = 16;

// SubjectRecord: header (8), count n (u32), n keyword references, the keywords.
inline constexpr std::size_t kSubjectCountOffset = 8;
inline constexpr std::size_t kSubjectReferencesOffset = 12;

// LocationCreatedRecord: header (8), six references, the texts from offset 56.
inline constexpr std::size_t kLocationReferencesOffset = 8;
inline constexpr std::size_t kLocationFieldCount = 6;
inline constexpr std::size_t kLocationFixedPartSize = 56;

[[nodiscard]] CipResult RuleMwgCollections(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleDcSubject(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleIptcLocationCreated(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                CipBinaryRecord_i* record,
                                                CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
