/*
 * Carries GPS records to and from a movie's location box, whose coordinates and altitude are
 * signed 16.16 fixed-point numbers. Each entry point hands its workers to a shared runner. The
 * encoders gather a block from the box, or from user data where no location key or box exists, add
 * date and time from EXIF, and write the record. The decoders read the record, write the box and
 * bring the other position forms into line. They must ask whether the box exists before their
 * first write, since default contents belong only in a box that was not there.
 */
#include "rules/location/gps_loci.h"

#include <cmath>

#include "com/com_ptr.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/tree_nodes.h"
#include "rules/location/gps_exif.h"
#include "rules/location/gps_movie_forms.h"
#include "rules/location/gps_paths.h"
#include "rules/location/gps_record.h"
#include "rules/location/gps_text.h"

namespace ipRulesNs {

namespace P = gps_paths;

void FixedToDms(std::uint32_t fixed, std::uint8_t positiveRef, std::uint8_t negativeRef,
                std::uint8_t* ref, std::array<std::uint64_t, 3>* dms) {
    // The sign is taken off first and kept as the reference letter, so the split below works on a
    // magnitude.
    const bool negative = static_cast<std::int32_t>(fixed) < 0;
    *ref = negative ? negativeRef : positiveRef;
    // Negating in unsigned arithmetic is defined for every input; 0x80000000 stays 0x80000000, a
    // magnitude of 32768.
    const std::uint64_t v = negative ? std::uint32_t{0u - fixed} : fixed;
    // The low 16 bits are a fraction of a degree. Times 60, the upper part is whole minutes and
    // the lower part is the rest, scaled to thousandths of a second and rounded by 0x8000. A
    // fraction of 0x0100 gives 0 minutes and 14063/1000 seconds; 0x8000 gives 30 minutes and 0.
    const std::uint64_t fraction = v & 0xFFFF;
    const std::uint64_t minutes60 = fraction * 60;
    const std::uint64_t seconds = ((minutes60 & 0xFFFF) * 60000 + 0x8000) >> 16;
    (*dms)[0] = PackRational(static_cast<std::uint32_t>(v >> 16), 1);
    (*dms)[1] = PackRational(static_cast<std::uint32_t>(minutes60 >> 16), 1);
    (*dms)[2] = PackRational(static_cast<std::uint32_t>(seconds), 1000);
}

std::uint32_t ToFixed16_16(double x) {
    // Cuts toward zero: 0.1 gives 6553, not 6554. The callers pass magnitudes and apply the sign
    // afterwards, so north and south are cut alike.
    return WrapToUInt32(std::trunc(x * 65536.0));
}

void FixedToAltitude(std::uint32_t fixed, std::uint32_t* ref, std::uint64_t* altitude) {
    const bool negative = static_cast<std::int32_t>(fixed) < 0;
    *ref = negative ? 1 : 0;
    const std::uint64_t v = negative ? std::uint32_t{0u - fixed} : fixed;
    // 6553600 is 100 * 65536, so the shift by 32 leaves hundredths, and 0x80000000 rounds them
    // half up. 0x00288000, which is 40.5, gives 4050/100. The product stays below 2^54.
    const std::uint64_t centimetres = (v * 6553600 + 0x80000000ull) >> 32;
    *altitude = PackRational(static_cast<std::uint32_t>(centimetres), 100);
}

[[nodiscard]] CipResult DmsToFixed(const std::array<std::uint64_t, 3>& dms, bool negative,
                                   std::uint32_t* out) {
    double degrees = 0, minutes = 0, seconds = 0;
    CipResult rc = RationalToDouble(dms[0], &degrees);
    if (CipSucceeded(rc)) rc = RationalToDouble(dms[1], &minutes);
    if (CipSucceeded(rc)) rc = RationalToDouble(dms[2], &seconds);
    // Leaving before the sum keeps the output unchanged when a component cannot be converted.
    if (CipFailed(rc)) return rc;
    // The inverse of FixedToDms up to rounding: 35/1, 30/1, 0/1000 make 35.5 or 0x00238000, and
    // the negative flag turns that into 0xFFDC8000.
    const std::uint32_t fixed = ToFixed16_16(degrees + minutes / 60.0 + seconds / 3600.0);
    *out = negative ? 0u - fixed : fixed;
    return cip::kOk;
}

[[nodiscard]] CipResult AltitudeToFixed(std::uint64_t altitude, std::uint32_t ref,
                                        std::uint32_t* out) {
    double metres = 0;
    const CipResult rc = RationalToDouble(altitude, &metres);
    if (CipFailed(rc)) return rc;
    // Only a reference of 1 negates; any other value counts as above sea level, so callers test
    // HasAltitude first.
    const std::uint32_t fixed = ToFixed16_16(metres);
    *out = ref == 1 ? 0u - fixed : fixed;
    return cip::kOk;
}

void WriteDefaultLociBox(GpsProperties& properties) {
    // Fills the fields around the position, which is written separately. The results are dropped,
    // so a default that cannot be stored does not undo a position already written.
    static_cast<void>(properties.writeUInt8(P::kLociVersion, LociDefaults::kVersion));
    static_cast<void>(properties.writeUInt32(P::kLociFlags, LociDefaults::kFlags));
    static_cast<void>(properties.writeUInt16(P::kLociLanguage, LociDefaults::kLanguage));
    static_cast<void>(properties.writeString(P::kLociName, LociDefaults::kName));
    static_cast<void>(properties.writeUInt8(P::kLociRole, LociDefaults::kRole));
    static_cast<void>(properties.writeString(P::kLociBody, LociDefaults::kAstronomicalBody));
    static_cast<void>(properties.writeString(P::kLociNotes, LociDefaults::kNotes));
}

[[nodiscard]] CipResult WriteBoxPosition(GpsProperties& properties, const GpsRecord& block) {
    std::uint32_t latitude = 0, longitude = 0;
    // Both coordinates are converted before either is written, so a bad longitude does not leave
    // the box with a new latitude and an old longitude.
    Check(DmsToFixed(block.latitude, block.latitudeRef == 'S', &latitude));
    Check(DmsToFixed(block.longitude, block.longitudeRef == 'W', &longitude));
    Check(properties.writeUInt32(P::kLociLatitude, latitude));
    Check(properties.writeUInt32(P::kLociLongitude, longitude));
    return cip::kOk;
}

[[nodiscard]] CipResult WriteBoxAltitude(GpsProperties& properties, const GpsRecord& block) {
    std::uint32_t altitude = 0;
    Check(AltitudeToFixed(block.altitude, block.altitudeRef, &altitude));
    return properties.writeUInt32(P::kLociAltitude, altitude);
}

namespace {

// Whether the box exists, told by its language property; a tree that cannot answer counts as a
// box that exists, so no default contents overwrite it.
bool LociBoxExists(CipMetadataQuery_i* metadata) {
    const ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    std::uint8_t exists = 0;
    if (CipFailed(tree->HasNode(P::kLociLanguage, &exists))) return true;
    return exists != 0;
}

// Position and altitude from the box; false when the coordinate is absent.
bool ReadBoxCoordinate(GpsProperties& properties, const char16_t* path, std::uint8_t positive,
                       std::uint8_t negative, std::uint8_t* ref, std::array<std::uint64_t, 3>* dms,
                       CipResult* rc) {
    std::uint32_t fixed = 0;
    *rc = properties.readUInt32(path, &fixed);
    // Any failing get counts as absent; its code stays in rc for a caller that has to report it.
    if (CipFailed(*rc)) return false;
    FixedToDms(fixed, positive, negative, ref, dms);
    return true;
}

void ReadBoxAltitude(GpsProperties& properties, GpsRecord* block) {
    std::uint32_t fixed = 0;
    // A box without a readable altitude leaves the block's altitude and reference as they were.
    if (CipSucceeded(properties.readUInt32(P::kLociAltitude, &fixed)))
        FixedToAltitude(fixed, &block->altitudeRef, &block->altitude);
}

[[nodiscard]] CipResult EncodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    CipResult rc = cip::kOk;
    if (!ReadBoxCoordinate(properties, P::kLociLatitude, 'N', 'S', &block.latitudeRef,
                           &block.latitude, &rc)) {
        // User data stands in for a missing latitude only when there is no location key or box;
        // otherwise the latitude's own code is reported. A box with a latitude but no longitude
        // fails without trying user data.
        if (!HasNoLocationKeyOrBox(properties) || !ReadUserDataPosition(properties, &block))
            Fail(rc);
    } else if (!ReadBoxCoordinate(properties, P::kLociLongitude, 'E', 'W', &block.longitudeRef,
                                  &block.longitude, &rc)) {
        Fail(rc);
    }
    ReadBoxAltitude(properties, &block);
    static_cast<void>(ReadExifDate(properties, &block.date));
    // Unusable dates and times are cleared, not reported: the position is what this record cannot
    // do without.
    if (!IsValidGpsDate(block.date)) block.date = {};
    std::vector<std::uint64_t> time;
    if (CipSucceeded(properties.readURationalArray(P::kTimeStamp, &time)) && time.size() == 3)
        block.time = {time[0], time[1], time[2]};
    if (!IsValidGpsTime(block.time)) block.time = {};
    // Checked last, so it covers both sources of the position, and before the record is touched.
    if (!IsValidLatLon(block, true)) Fail(cip::kRuleMalformed);
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kRecordSize));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kRecordSize, &block));
    // Comes before the first property write, so a record with an invalid position changes nothing
    // in the movie.
    if (!IsValidLatLon(block, true)) Fail(cip::kRuleMalformed);
    // Has to be asked now: once the position is written the box would be found, and its defaults
    // would be skipped.
    const bool boxExisted = LociBoxExists(properties.metadata());
    Check(WriteBoxPosition(properties, block));
    // The altitude is optional here: its failure is dropped, while a failing position ends the
    // worker.
    if (HasAltitude(block)) static_cast<void>(WriteBoxAltitude(properties, block));
    Check(RewriteOtherPositionForms(properties, block, MoviePositionForm::LocationBox));
    // An invalid date or time leaves the movie's existing stamp alone, unlike in DecodeExtended,
    // which removes both.
    if (IsValidGpsDate(block.date)) WriteExifDate(properties, block.date);
    if (IsValidGpsTime(block.time)) WriteExifTime(properties, block.time);
    if (!boxExisted) WriteDefaultLociBox(properties);
    Check(StampThumbnailGps(properties, P::kMp4ThumbnailStatus, P::kMp4ThumbnailVersion));
    return cip::kOk;
}

[[nodiscard]] CipResult RemoveRecord(GpsProperties& properties) {
    return RemoveAny(properties, {P::kLoci, P::kDateStamp, P::kTimeStamp}) ? cip::kOk
                                                                           : cip::kRuleAbsent;
}

[[nodiscard]] CipResult EncodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    // The two reads below only fill this code in; it is not examined, because the extended record
    // may be written without a position.
    CipResult rc = cip::kOk;
    ReadBoxCoordinate(properties, P::kLociLatitude, 'N', 'S', &block.latitudeRef, &block.latitude,
                      &rc);
    ReadBoxCoordinate(properties, P::kLociLongitude, 'E', 'W', &block.longitudeRef,
                      &block.longitude, &rc);
    if (HasNoLocationKeyOrBox(properties))
        static_cast<void>(ReadUserDataPosition(properties, &block));
    ReadBoxAltitude(properties, &block);
    static_cast<void>(ReadExifDate(properties, &block.date));
    static_cast<void>(ReadExifTime(properties, &block.time));
    static_cast<void>(ReadExifVersion(properties, &block.version));
    static_cast<void>(ReadExifStatus(properties, &block.status));
    // Comes after the movie's own sources, since it fills only what they left open. Here a zero
    // denominator among the EXIF components can still end the worker.
    Check(CompleteFromExif(properties, &block));
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kExtendedSize));
    return cip::kOk;
}

// Writes what the block carries and keeps the box's other fields (language, name, role, body,
// notes); a block without an altitude drops only the box's altitude. A box left without a valid
// position is removed whole, since the box cannot hold an altitude alone.
[[nodiscard]] CipResult DecodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kExtendedSize, &block));
    // Not const, because removing the box further down has to be remembered for the default
    // contents at the end.
    bool boxExists = LociBoxExists(properties.metadata());
    bool altitudeWritten = false;
    bool positionWritten = false;
    if (HasAltitude(block)) {
        altitudeWritten = CipSucceeded(WriteBoxAltitude(properties, block));
    } else if (boxExists) {
        // The remaining fields of the box stay; only the altitude the block no longer carries
        // goes.
        static_cast<void>(properties.remove(P::kLociAltitude));
    }
    if (IsValidLatLon(block, true)) {
        // The checks end the worker on failure, so positionWritten is set only after the box and
        // the other forms were both written.
        Check(WriteBoxPosition(properties, block));
        Check(RewriteOtherPositionForms(properties, block, MoviePositionForm::LocationBox));
        positionWritten = true;
    } else if (boxExists || altitudeWritten) {
        static_cast<void>(properties.remove(P::kLoci));
        // An altitude written a moment ago has gone with the box. Clearing both flags keeps the
        // last step from creating a new box that holds nothing but defaults.
        altitudeWritten = false;
        boxExists = false;
    }
    // Date and time stand or fall together: if either is invalid both stamps are removed, so no
    // half of an old time stamp remains.
    if (IsValidGpsDate(block.date) && IsValidGpsTime(block.time)) {
        WriteExifDate(properties, block.date);
        WriteExifTime(properties, block.time);
    } else {
        RemoveAny(properties, {P::kDateStamp, P::kTimeStamp});
    }
    Check(WriteOrRemoveExifStatus(properties, block.status));
    Check(WriteOrRemoveExifVersion(properties, block.version));
    // Defaults go only into a box this call created. With an existing box and a valid position
    // boxExists is still true, and its name, language and notes are kept.
    if ((altitudeWritten || positionWritten) && !boxExists) WriteDefaultLociBox(properties);
    return cip::kOk;
}

[[nodiscard]] CipResult RemoveExtended(GpsProperties& properties) {
    return RemoveAnyThen(properties, {P::kLoci, P::kDateStamp, P::kTimeStamp}, P::kStatus);
}

[[nodiscard]] CipResult RemoveBoxAndThumbnail(GpsProperties& properties) {
    // Done first and remembered, because the result below has to take these forms into account.
    const bool otherForms = RemoveOtherPositionForms(properties);
    const CipResult rc =
        RemoveAnyThen(properties, {P::kLoci, P::kDateStamp, P::kTimeStamp}, P::kMp4ThumbnailGps);
    // "Absent" becomes success when another form was removed, as the call then did remove a
    // location. Other failures pass through unchanged.
    return otherForms && rc == cip::kRuleAbsent ? cip::kOk : rc;
}

}  // namespace

[[nodiscard]] CipResult RuleGpsRecordLoci(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    // The workers go in the order encode, decode, remove, and the mode selects among them. The
    // function is noexcept, so an exception leaving the runner would terminate the process.
    return RunMovieGpsWorker(metadata, mode, record, value, EncodeRecord, DecodeRecord,
                             RemoveRecord);
}

[[nodiscard]] CipResult RuleGpsRecordExtendedLoci(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                  CipBinaryRecord_i* record,
                                                  CipVariant_i* value) noexcept {
    return RunMovieGpsWorker(metadata, mode, record, value, EncodeExtended, DecodeExtended,
                             RemoveExtended);
}

[[nodiscard]] CipResult RuleGpsRemoveLoci(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    // Removal needs a single worker, which also covers the thumbnail's GPS data and the other
    // position forms.
    return RunMovieGpsRemoval(metadata, mode, record, value, RemoveBoxAndThumbnail);
}

}  // namespace ipRulesNs
