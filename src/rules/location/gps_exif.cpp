#include "rules/location/gps_exif.h"

#include <string>
#include <vector>

#include "meridel/result_codes.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/location/gps_paths.h"
#include "rules/location/gps_text.h"

namespace ipRulesNs {

namespace P = gps_paths;

[[nodiscard]] CipResult ReadExifReference(GpsProperties& properties, const char16_t* path,
                                          std::uint8_t* ref) {
    std::u16string text;
    const CipResult rc = properties.readString(path, &text);
    // An empty string that reads successfully stores 0, so success alone does not mean a usable
    // letter; callers test the result with checks such as IsLatitudeRef.
    if (CipSucceeded(rc)) *ref = text.empty() ? 0 : static_cast<std::uint8_t>(text[0] & 0xFF);
    return rc;
}

[[nodiscard]] CipResult ReadExifDms(GpsProperties& properties, const char16_t* path,
                                    std::array<std::uint64_t, 3>* dms) {
    std::vector<std::uint64_t> items;
    const CipResult rc = properties.readURationalArray(path, &items);
    if (CipFailed(rc)) return rc;
    if (items.size() != 3) return cip::kRuleMalformed;
    // The carry works on a copy, so a triple that fails halfway through does not reach the
    // caller's field.
    std::array<std::uint64_t, 3> carried = {items[0], items[1], items[2]};
    const CipResult carry = CarryDmsFractions(carried);
    if (CipFailed(carry)) return carry;
    *dms = carried;
    return rc;
}

[[nodiscard]] CipResult ReadExifAltitudeRef(GpsProperties& properties, std::uint32_t* ref) {
    // The property is one byte while the block's field is 32 bits wide, hence the detour through a
    // local.
    std::uint8_t byte = 0;
    const CipResult rc = properties.readUInt8(P::kAltitudeRef, &byte);
    if (CipSucceeded(rc)) *ref = byte;
    return rc;
}

[[nodiscard]] CipResult ReadExifAltitude(GpsProperties& properties, std::uint64_t* altitude) {
    return properties.readURational(P::kAltitude, altitude);
}

[[nodiscard]] CipResult ReadExifDate(GpsProperties& properties,
                                     std::array<std::uint32_t, 3>* date) {
    std::u16string text;
    const CipResult rc = properties.readString(P::kDateStamp, &text);
    // The parsed date is stored without a validity check; a caller that needs a real date has to
    // apply IsValidGpsDate itself.
    if (CipSucceeded(rc)) *date = ParseGpsDateStamp(ToAnsi(text));
    return rc;
}

[[nodiscard]] CipResult ReadExifTime(GpsProperties& properties,
                                     std::array<std::uint64_t, 3>* time) {
    return properties.readTimeStamp(P::kTimeStamp, time);
}

[[nodiscard]] CipResult ReadExifDirection(GpsProperties& properties, std::uint64_t* direction) {
    std::uint64_t value = 0;
    const CipResult rc = properties.readURational(P::kDirection, &value);
    if (CipSucceeded(rc)) *direction = NormalizeDirection(value);
    return rc;
}

[[nodiscard]] CipResult ReadExifMapDatum(GpsProperties& properties, GpsRecord* block) {
    std::u16string text;
    const CipResult rc = properties.readString(P::kMapDatum, &text);
    if (CipSucceeded(rc)) SetMapDatum(block, ToAnsi(text));
    return rc;
}

[[nodiscard]] CipResult ReadExifVersion(GpsProperties& properties,
                                        std::array<std::uint32_t, 4>* version) {
    std::vector<std::uint8_t> bytes;
    const CipResult rc = properties.readUInt8Array(P::kVersion, &bytes);
    if (CipFailed(rc)) return rc;
    // The copy below indexes bytes 0 to 3, so the count has to be settled first.
    if (bytes.size() != 4) return cip::kRuleMalformed;
    for (std::size_t i = 0; i < 4; ++i)
        (*version)[i] = bytes[i];
    return rc;
}

[[nodiscard]] CipResult ReadExifStatus(GpsProperties& properties, std::uint32_t* status) {
    std::u16string text;
    const CipResult rc = properties.readString(P::kStatus, &text);
    // Only the first character counts, and its case matters. Success can leave the status unset,
    // so the caller's initial value has to mean "no status".
    if (CipSucceeded(rc) && !text.empty()) {
        if (text[0] == u'A') *status = 1;
        if (text[0] == u'V') *status = 2;
    }
    return rc;
}

namespace {

// Absent or unreadable components leave the field as it is; a zero denominator while carrying
// fractions is the one failure that stops the encoder.
void CompleteDms(GpsProperties& properties, const char16_t* path,
                 std::array<std::uint64_t, 3>* dms) {
    const CipResult rc = ReadExifDms(properties, path, dms);
    // This helper returns nothing, so Fail is its way to end the whole completion; the other codes
    // are dropped here.
    if (rc == cip::kRuleZeroDmsDenominator) Fail(rc);
}

}  // namespace

[[nodiscard]] CipResult CompleteFromExif(GpsProperties& properties, GpsRecordExtended* block) {
    return Guarded([&] {
        // Each test asks whether the block's own value is usable, and only then is the directory
        // skipped. A reference and its components are tested separately, while the three
        // components are replaced together even if just one of them was missing.
        if (!IsLatitudeRef(block->latitudeRef))
            static_cast<void>(ReadExifReference(properties, P::kLatitudeRef, &block->latitudeRef));
        if (!AllPresent(block->latitude)) CompleteDms(properties, P::kLatitude, &block->latitude);
        if (!IsLongitudeRef(block->longitudeRef))
            static_cast<void>(
                ReadExifReference(properties, P::kLongitudeRef, &block->longitudeRef));
        if (!AllPresent(block->longitude))
            CompleteDms(properties, P::kLongitude, &block->longitude);
        if (RationalDenominator(block->altitude) == 0) {
            // An altitude taken from the directory brings its reference along, so a place below
            // sea level is not written back above it.
            if (CipSucceeded(ReadExifAltitude(properties, &block->altitude))) {
                // The reader leaves the field alone on failure, so it is reset first: an altitude
                // without a readable reference counts as above sea level instead of taking over
                // whatever the block held.
                block->altitudeRef = 0;
                static_cast<void>(ReadExifAltitudeRef(properties, &block->altitudeRef));
            }
        }
        if (!IsDirectionRef(block->directionRef))
            static_cast<void>(
                ReadExifReference(properties, P::kDirectionRef, &block->directionRef));
        if (RationalDenominator(block->direction) == 0)
            static_cast<void>(ReadExifDirection(properties, &block->direction));
        if (block->mapDatum.empty()) static_cast<void>(ReadExifMapDatum(properties, block));
        return cip::kOk;
    });
}

[[nodiscard]] CipResult WriteExifReference(GpsProperties& properties, const char16_t* path,
                                           std::uint8_t ref) {
    // The terminator makes the single letter a string; a reference of 0 therefore writes an empty
    // one.
    const char16_t text[2] = {static_cast<char16_t>(ref), 0};
    return properties.writeString(path, text);
}

[[nodiscard]] CipResult WriteExifPosition(GpsProperties& properties, const GpsRecord& block) {
    // The first failure ends the sequence, and properties written before it stay written.
    CipResult rc = WriteExifReference(properties, P::kLatitudeRef, block.latitudeRef);
    if (CipFailed(rc)) return rc;
    rc = properties.writeURationalArray(P::kLatitude, block.latitude.data(), 3);
    if (CipFailed(rc)) return rc;
    rc = WriteExifReference(properties, P::kLongitudeRef, block.longitudeRef);
    if (CipFailed(rc)) return rc;
    return properties.writeURationalArray(P::kLongitude, block.longitude.data(), 3);
}

bool HasAltitude(const GpsRecord& block) {
    // Both halves must hold: 40/1 with reference 2 is no altitude, and neither is 0/0 with
    // reference 0. The denominator test also protects later divisions.
    return block.altitudeRef <= 1 && RationalDenominator(block.altitude) != 0;
}

bool HasDirection(const GpsRecord& block) {
    return IsDirectionRef(block.directionRef) && RationalDenominator(block.direction) != 0;
}

void WriteExifAltitude(GpsProperties& properties, const GpsRecord& block) {
    // The cast loses nothing for a block that passed HasAltitude, since its reference is then 0 or
    // 1.
    static_cast<void>(
        properties.writeUInt8(P::kAltitudeRef, static_cast<std::uint8_t>(block.altitudeRef)));
    static_cast<void>(properties.writeURational(P::kAltitude, block.altitude));
}

void WriteExifDate(GpsProperties& properties, const std::array<std::uint32_t, 3>& date) {
    const std::string text = FormatGpsDateStamp(date);
    // An empty text means the date could not be printed; the stamp already in the file then stays
    // as it is.
    if (!text.empty()) static_cast<void>(properties.writeString(P::kDateStamp, FromAnsi(text)));
}

void WriteExifTime(GpsProperties& properties, const std::array<std::uint64_t, 3>& time) {
    static_cast<void>(properties.writeURationalArray(P::kTimeStamp, time.data(), 3));
}

[[nodiscard]] CipResult WriteExifDirection(GpsProperties& properties, const GpsRecord& block) {
    // The reference goes first, so if it cannot be written the direction is not touched either.
    const CipResult rc = WriteExifReference(properties, P::kDirectionRef, block.directionRef);
    if (CipFailed(rc)) return rc;
    static_cast<void>(properties.writeURational(P::kDirection, block.direction));
    return cip::kOk;
}

void WriteExifMapDatum(GpsProperties& properties, const GpsRecord& block) {
    // An empty datum leaves an existing property in place; it does not remove it.
    if (!block.mapDatum.empty())
        static_cast<void>(properties.writeString(P::kMapDatum, FromAnsi(block.mapDatum)));
}

[[nodiscard]] CipResult WriteOrRemoveExifStatus(GpsProperties& properties, std::uint32_t status) {
    // Mirrors ReadExifStatus. The result of the removal is dropped, so a status that was not there
    // to remove is no failure.
    if (status == 1) return properties.writeString(P::kStatus, u"A");
    if (status == 2) return properties.writeString(P::kStatus, u"V");
    static_cast<void>(properties.remove(P::kStatus));
    return cip::kOk;
}

[[nodiscard]] CipResult WriteOrRemoveExifVersion(GpsProperties& properties,
                                                 const std::array<std::uint32_t, 4>& version) {
    // Four zeros stand for "no version". The test looks at the full 32-bit values, and a single
    // non-zero one is enough: {2, 3, 0, 0} is written as the bytes 2, 3, 0, 0.
    if (version[0] == 0 && version[1] == 0 && version[2] == 0 && version[3] == 0) {
        static_cast<void>(properties.remove(P::kVersion));
        return cip::kOk;
    }
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(version[0]), static_cast<std::uint8_t>(version[1]),
        static_cast<std::uint8_t>(version[2]), static_cast<std::uint8_t>(version[3])};
    return properties.writeUInt8Array(P::kVersion, bytes, 4);
}

}  // namespace ipRulesNs
