// GPS blocks <-> the 3GPP location box 'loci' of MP4 movies ("/moov/udta/loci"): signed 16.16
// fixed-point degrees and metres, the box's default contents, and the notes record that carries
// the box's language and additional notes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "meridel/host.h"
#include "rules/location/gps_properties.h"
#include "rules/location/gps_record.h"

namespace ipRulesNs {

// A signed 16.16 angle as reference letter and whole degrees, whole minutes and seconds in
// thousandths (rounded half up).
void FixedToDms(std::uint32_t fixed, std::uint8_t positiveRef, std::uint8_t negativeRef,
                std::uint8_t* ref, std::array<std::uint64_t, 3>* dms);
// The 16.16 pattern of a non-negative number: whole part and 16 fraction bits, truncated; low 32
// bits.
std::uint32_t ToFixed16_16(double x);
// A signed 16.16 altitude as reference (1 below sea level) and centimetres over 100.
void FixedToAltitude(std::uint32_t fixed, std::uint32_t* ref, std::uint64_t* altitude);
// Degrees, minutes, seconds as a 16.16 angle, negated for the southern or western reference.
[[nodiscard]] CipResult DmsToFixed(const std::array<std::uint64_t, 3>& dms, bool negative,
                                   std::uint32_t* out);
[[nodiscard]] CipResult AltitudeToFixed(std::uint64_t altitude, std::uint32_t ref,
                                        std::uint32_t* out);

// The block's position, and its altitude, into the box's fields.
[[nodiscard]] CipResult WriteBoxPosition(GpsProperties& properties, const GpsRecord& block);
[[nodiscard]] CipResult WriteBoxAltitude(GpsProperties& properties, const GpsRecord& block);

// What the decoders write into a box they create.
struct LociDefaults {
    static constexpr std::uint8_t kVersion = 0;
    static constexpr std::uint32_t kFlags = 0;
    static constexpr std::uint16_t kLanguage = 0x15C7;  // e, n, g
    static constexpr std::uint8_t kRole = 0;
    static constexpr const char16_t* kName = u"";
    static constexpr const char16_t* kAstronomicalBody = u"earth";
    static constexpr const char16_t* kNotes = u"";
};
// Writes the default contents, property by property; results are ignored.
void WriteDefaultLociBox(GpsProperties& properties);

// Notes record of operation 0x80000051: 1, the length after the first eight bytes
// (2 x characters + 6), three lower-case language letters and a 0, then the notes in UTF-16 with
// a terminating 0.
struct LociNotesRecord {
    std::array<std::uint8_t, 3> language{};
    std::u16string notes;
};
std::vector<std::uint8_t> PackLociNotes(const LociNotesRecord& notes);
// Reads a record of any length; notes end at their terminating 0 or at the record's end.
LociNotesRecord UnpackLociNotes(const std::uint8_t* data, std::size_t size);
std::array<std::uint8_t, 3> UnpackLanguage(std::uint16_t code);
std::uint16_t PackLanguage(const std::array<std::uint8_t, 3>& letters);

// Box (with date and time from the EXIF GPS directory) <-> `GpsRecord` (0x80000034 on 0x816).
[[nodiscard]] CipResult RuleGpsRecordLoci(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// Box, completed from the EXIF GPS directory, <-> `GpsRecordExtended` (0x80000059 on 0x816).
[[nodiscard]] CipResult RuleGpsRecordExtendedLoci(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                  CipBinaryRecord_i* record,
                                                  CipVariant_i* value) noexcept;
// Deletes the box, the GPS date and time and the thumbnail's GPS directory (0x80000035 on 0x816).
[[nodiscard]] CipResult RuleGpsRemoveLoci(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value) noexcept;
// The box's language and notes <-> the notes record (0x80000051 on 0x816).
[[nodiscard]] CipResult RuleLociNotes(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept;

}  // namespace ipRulesNs
