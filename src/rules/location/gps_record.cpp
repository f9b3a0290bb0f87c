// The GPS blocks <-> the EXIF GPS directory.
#include "rules/location/gps_record.h"

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/rule_callback.h"
#include "rules/common/whole_record.h"
#include "rules/location/gps_exif.h"
#include "rules/location/gps_paths.h"

namespace ipRulesNs {

namespace P = gps_paths;

// Reads from offset 0 with kLargestRead as the bound; UnpackGpsBlock then applies blockSize. A
// 179-byte record read as 199 bytes gives zero version and status, since those fields start at 179
// and 195. On failure *out is not touched.
[[nodiscard]] CipResult ReadGpsBlock(CipBinaryRecord_i* record, CipVariant_i* value,
                                     std::size_t blockSize, GpsRecordExtended* out) {
    std::vector<std::uint8_t> bytes;
    const CipResult rc = ReadRecordBlock(record, value, 0, &bytes, kLargestRead);
    if (CipFailed(rc)) return rc;
    *out = UnpackGpsBlock(bytes.data(), bytes.size(), blockSize);
    return cip::kOk;
}

// The transfer uses the same scratch value as the property reads, so everything needed from a
// property must already be in the block.
[[nodiscard]] CipResult WriteGpsBlock(CipBinaryRecord_i* record, CipVariant_i* value,
                                      const GpsRecordExtended& block, std::size_t blockSize) {
    return WriteRecordBytes(record, value, PackGpsBlock(block, blockSize));
}

namespace {

constexpr std::uint8_t kGpsVersion[4] = {2, 3, 0, 0};

// A zero denominator while carrying fractions stops the encoder; an absent latitude or
// longitude, or one of another count, leaves the field zero.
void ReadOptionalDms(GpsProperties& properties, const char16_t* path,
                     std::array<std::uint64_t, 3>* dms) {
    // Only the zero-denominator code is passed on. Every other failure is dropped, which lets
    // EncodeExtended go on without a position.
    const CipResult rc = ReadExifDms(properties, path, dms);
    if (rc == cip::kRuleZeroDmsDenominator) Fail(rc);
}

// All four position properties must be readable. The other fields are optional, and those that
// fail their check are zeroed so that a reader of the block sees them as absent.
[[nodiscard]] CipResult EncodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadExifReference(properties, P::kLatitudeRef, &block.latitudeRef));
    Check(ReadExifDms(properties, P::kLatitude, &block.latitude));
    Check(ReadExifReference(properties, P::kLongitudeRef, &block.longitudeRef));
    Check(ReadExifDms(properties, P::kLongitude, &block.longitude));
    // With false only the reference letters are checked, not the ranges: 'N' with 'E' passes, any
    // other letter in either place fails.
    if (!IsValidLatLon(block, false)) Fail(cip::kRuleMalformed);

    static_cast<void>(ReadExifAltitudeRef(properties, &block.altitudeRef));
    static_cast<void>(ReadExifAltitude(properties, &block.altitude));
    // A zero word has a zero denominator, which is how the block marks an absent rational. With
    // reference 2, an altitude of 1234/10 is dropped to 0, while the reference itself stays in the
    // block.
    if (block.altitudeRef > 1 || RationalDenominator(block.altitude) == 0) block.altitude = 0;

    static_cast<void>(ReadExifDate(properties, &block.date));
    // Month 13 exceeds the maximum of 12, so such a date becomes 0, 0, 0. The minimum is 1 for
    // each part, so a decoder cannot take the zeros for a real date.
    if (!IsValidGpsDate(block.date)) block.date = {};
    static_cast<void>(ReadExifTime(properties, &block.time));
    // Hour 24 is above 23 and clears all three parts. The cleared words have zero denominators,
    // which keeps them distinct from midnight stored as 0/1.
    if (!IsValidGpsTime(block.time)) block.time = {};

    static_cast<void>(ReadExifReference(properties, P::kDirectionRef, &block.directionRef));
    static_cast<void>(ReadExifDirection(properties, &block.direction));
    // Only the angle is cleared; the reference letter stays as read.
    if (!HasDirection(block)) block.direction = 0;

    static_cast<void>(ReadExifMapDatum(properties, &block));
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kRecordSize));
    return cip::kOk;
}

// Fields the block lacks are skipped, so existing EXIF values for them remain. DecodeExtended
// removes them instead.
[[nodiscard]] CipResult DecodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kRecordSize, &block));
    // Checked before the first write, so a block with bad reference letters changes no property.
    if (!IsValidLatLon(block, false)) Fail(cip::kRuleMalformed);
    Check(WriteExifPosition(properties, block));
    // The 179-byte block ends before the version and status fields, so both are written as fixed
    // values here.
    Check(properties.writeString(P::kStatus, u"A"));
    Check(properties.writeUInt8Array(P::kVersion, kGpsVersion, 4));
    if (HasAltitude(block)) WriteExifAltitude(properties, block);
    // Date and time are judged separately: a valid date is written even when the time is absent.
    if (IsValidGpsDate(block.date)) WriteExifDate(properties, block.date);
    if (IsValidGpsTime(block.time)) WriteExifTime(properties, block.time);
    if (HasDirection(block)) Check(WriteExifDirection(properties, block));
    WriteExifMapDatum(properties, block);
    return cip::kOk;
}

// Values are carried over without range checks, leaving validation to DecodeExtended. Apart from a
// failed write, only a zero denominator in latitude or longitude stops it.
[[nodiscard]] CipResult EncodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    static_cast<void>(ReadExifReference(properties, P::kLatitudeRef, &block.latitudeRef));
    ReadOptionalDms(properties, P::kLatitude, &block.latitude);
    static_cast<void>(ReadExifReference(properties, P::kLongitudeRef, &block.longitudeRef));
    ReadOptionalDms(properties, P::kLongitude, &block.longitude);
    static_cast<void>(ReadExifAltitudeRef(properties, &block.altitudeRef));
    static_cast<void>(ReadExifAltitude(properties, &block.altitude));
    static_cast<void>(ReadExifDate(properties, &block.date));
    static_cast<void>(ReadExifTime(properties, &block.time));
    static_cast<void>(ReadExifReference(properties, P::kDirectionRef, &block.directionRef));
    static_cast<void>(ReadExifDirection(properties, &block.direction));
    static_cast<void>(ReadExifMapDatum(properties, &block));
    static_cast<void>(ReadExifVersion(properties, &block.version));
    static_cast<void>(ReadExifStatus(properties, &block.status));
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kExtendedSize));
    return cip::kOk;
}

// Writes what the block carries and removes what it does not.
[[nodiscard]] CipResult DecodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kExtendedSize, &block));
    // The reference check alone does not look at the numbers. A block with 'N' and 'E' but zero
    // words passes it, and AllPresent then sends it to the removal branch.
    if (IsValidLatLon(block, false) && AllPresent(block.latitude) && AllPresent(block.longitude)) {
        Check(WriteExifPosition(properties, block));
    } else {
        // The result is ignored, since properties that were not there to begin with are no error.
        RemoveAny(properties, {P::kLatitudeRef, P::kLatitude, P::kLongitudeRef, P::kLongitude});
    }
    Check(WriteOrRemoveExifStatus(properties, block.status));
    Check(WriteOrRemoveExifVersion(properties, block.version));
    if (HasAltitude(block)) {
        WriteExifAltitude(properties, block);
    } else {
        RemoveAny(properties, {P::kAltitudeRef, P::kAltitude});
    }
    // Date and time stand or fall together here: a valid date with an absent time removes both
    // stamps, so no half of an older fix stays beside the new data.
    if (IsValidGpsDate(block.date) && IsValidGpsTime(block.time)) {
        WriteExifDate(properties, block.date);
        WriteExifTime(properties, block.time);
    } else {
        RemoveAny(properties, {P::kDateStamp, P::kTimeStamp});
    }
    if (HasDirection(block)) {
        Check(WriteExifDirection(properties, block));
    } else {
        RemoveAny(properties, {P::kDirectionRef, P::kDirection});
    }
    // An empty datum means absent, so the property is deleted rather than written as empty text.
    if (block.mapDatum.empty()) {
        static_cast<void>(properties.remove(P::kMapDatum));
    } else {
        WriteExifMapDatum(properties, block);
    }
    return cip::kOk;
}

using Worker = CipResult (*)(GpsProperties&, CipBinaryRecord_i*);

[[nodiscard]] CipResult RunExifWorker(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value, Worker encode,
                                      Worker decode) noexcept {
    // The EXIF lists remove through their own sources; the group has nothing to remove.
    return RunInModes(mode, {kActs, kActs, Answers(cip::kOk)}, [&] {
        // GpsProperties requires a non-null value, so this must precede its construction. The
        // movie frame gets a value from the host when none is passed; here a null one fails.
        if (metadata == nullptr || record == nullptr || value == nullptr)
            return cip::kRuleNullPointer;
        GpsProperties properties(metadata, value);
        // Encode and decode are the two modes that act, so whatever is not encode here is decode.
        return mode == kModeEncode ? encode(properties, record) : decode(properties, record);
    });
}

}  // namespace

[[nodiscard]] CipResult RuleGpsRecord(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return RunExifWorker(metadata, mode, record, value, EncodeRecord, DecodeRecord);
}

// Shares the frame with RuleGpsRecord but handles 199 bytes, so version and status travel with the
// block and a missing position is accepted.
[[nodiscard]] CipResult RuleGpsRecordExtended(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept {
    return RunExifWorker(metadata, mode, record, value, EncodeExtended, DecodeExtended);
}

}  // namespace ipRulesNs
