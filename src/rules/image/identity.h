// Identity and text values: the file type and sub-key codes, the maker name of format 0x10E, the
// camera body serial number, the creator list of XMP and the user comment written back in place.
#pragma once

#include <cstdint>
#include <string>

#include "meridel/host.h"

namespace ipRulesNs {

// The file type code of a format: the format itself, except for the four whole-file JPEG forms.
std::uint32_t FileTypeCode(std::uint32_t format);

// A maker-note serial number as text: for the sub-keys 0x01140000 and 0x70333038 the upper 16
// bits as four upper-case hexadecimal digits and the lower 16 as five decimal digits, otherwise
// ten decimal digits, both zero-padded.
std::u16string MakerNoteSerialText(std::uint32_t serial, std::uint32_t subKey);

// Group callbacks of operations 0x80000001, 0x80000002 and 0x80000004 (format 0x10E).
[[nodiscard]] CipResult RuleFileTypeCode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                         CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleFileSubtypeCode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept;
[[nodiscard]] CipResult RuleMakerName(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept;

// Group callback of operation 0x80000052: the 42-byte serial number record, for cameras of
// model class 2 only (checked before the mode).
[[nodiscard]] CipResult RuleBodySerialNumber(CipMetadataQuery_i* metadata, std::int32_t mode,
                                             CipBinaryRecord_i* record,
                                             CipVariant_i* value) noexcept;

// Source callback of "/$(XMP)/<xmpseq>dc:creator" (operation 0x80000040): the names joined by ":".
[[nodiscard]] CipResult RuleDcCreator(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept;

// Decode group callback of operation 0x80000055: the record's comment over the stored one,
// never lengthening it.
[[nodiscard]] CipResult RuleUserCommentDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
