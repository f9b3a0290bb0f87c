/*
 * Converts between the location, date and direction texts of a QuickTime movie and the packed GPS
 * block of a binary record. Encode workers parse the texts into a GpsRecordExtended and pack it;
 * decode workers unpack it and format the texts again. The 179-byte pair insists on a valid
 * position, while the 199-byte pair works without one and takes further fields from EXIF. All
 * property access and record transfer share one scratch value, so a result must be copied out
 * before the next call. Check and Fail leave a worker early with a code, which the shared frame
 * returns.
 */
#include "rules/location/gps_quicktime.h"

#include <string>

#include "rules/common/guard.h"
#include "rules/location/gps_exif.h"
#include "rules/location/gps_location_text.h"
#include "rules/location/gps_movie_forms.h"
#include "rules/location/gps_paths.h"
#include "rules/location/gps_record.h"
#include "rules/location/gps_text.h"

namespace ipRulesNs {

namespace P = gps_paths;

namespace {

// The key's text in its 8-bit form, or false when the key is absent or not a string.
bool ReadKey(GpsProperties& properties, const char16_t* path, std::string* out) {
    // A failed read returns before *out is assigned, so callers can reuse one string for several
    // keys.
    std::u16string text;
    if (CipFailed(properties.readString(path, &text))) return false;
    *out = ToAnsi(text);
    return true;
}

[[nodiscard]] CipResult WriteKey(GpsProperties& properties, const char16_t* path,
                                 const std::string& text) {
    return properties.writeString(path, FromAnsi(text));
}

// The position is mandatory, date and direction are optional. GpsRecordExtended serves here too,
// because packing cuts it to 179 bytes.
[[nodiscard]] CipResult EncodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    std::u16string location;
    const CipResult read = properties.readString(P::kQuickTimeLocation, &location);
    if (CipSucceeded(read)) {
        Check(ParseIso6709(ToAnsi(location), &block));
    } else if (!HasNoLocationKeyOrBox(properties) || !ReadUserDataPosition(properties, &block)) {
        Fail(read);
    }
    Check(properties.value()->Clear());
    std::string text;
    // A missing or unparsable date does not stop the encode; the same holds for the direction
    // below.
    if (ReadKey(properties, P::kQuickTimeDate, &text))
        static_cast<void>(ParseLocationDate(text, &block));
    if (ReadKey(properties, P::kQuickTimeDirection, &text))
        static_cast<void>(ParseDirectionFacing(text, &block));
    // Passing true also checks the numbers: 91 degrees of latitude exceeds the maximum of 90 and
    // fails here, before the record is written.
    if (!IsValidLatLon(block, true)) Fail(cip::kRuleMalformed);
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kRecordSize));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kRecordSize, &block));
    // This must come before the first write, so that a malformed block leaves the movie's
    // properties as they were.
    if (!IsValidLatLon(block, true)) Fail(cip::kRuleMalformed);
    std::string text;
    Check(FormatIso6709(block, &text));
    Check(WriteKey(properties, P::kQuickTimeLocation, text));
    Check(RewriteOtherPositionForms(properties, block, MoviePositionForm::LocationKey));
    Check(
        StampThumbnailGps(properties, P::kQuickTimeThumbnailStatus, P::kQuickTimeThumbnailVersion));
    // The date comes last and is best effort: if it cannot be formatted or stored, the position
    // already written still counts as success.
    if (CipSucceeded(FormatLocationDate(block, &text)))
        static_cast<void>(WriteKey(properties, P::kQuickTimeDate, text));
    return cip::kOk;
}

[[nodiscard]] CipResult RemoveRecord(GpsProperties& properties) {
    return RemoveAny(properties, {P::kQuickTimeLocation, P::kQuickTimeDate, P::kQuickTimeDirection})
               ? cip::kOk
               : cip::kRuleAbsent;
}

// Unlike EncodeRecord, this has no position check, so a block without coordinates is still
// written.
[[nodiscard]] CipResult EncodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    std::string text;
    // A location text that reads but does not parse is not replaced by the user-data position; the
    // fallback belongs to the failed read alone.
    if (ReadKey(properties, P::kQuickTimeLocation, &text))
        static_cast<void>(ParseIso6709(text, &block));
    else if (HasNoLocationKeyOrBox(properties))
        static_cast<void>(ReadUserDataPosition(properties, &block));
    if (ReadKey(properties, P::kQuickTimeDate, &text))
        static_cast<void>(ParseLocationDate(text, &block));
    if (ReadKey(properties, P::kQuickTimeDirection, &text))
        static_cast<void>(ParseDirectionFacing(text, &block));
    static_cast<void>(ReadExifVersion(properties, &block.version));
    static_cast<void>(ReadExifStatus(properties, &block.status));
    // Runs after the movie's own keys have been parsed into the block. A failure here stops the
    // encode, unlike the optional reads around it.
    Check(CompleteFromExif(properties, &block));
    // Year 0 marks a missing date, so EXIF is asked only then and a date already in the block is
    // kept.
    if (block.date[0] == 0) static_cast<void>(ReadExifDate(properties, &block.date));
    // A zero word means no hour at all. Midnight is not mistaken for it: 0/1 has denominator 1 in
    // the low half, so its packed word is 1.
    if (block.time[0] == 0) static_cast<void>(ReadExifTime(properties, &block.time));
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kExtendedSize));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kExtendedSize, &block));
    std::string text;
    // An invalid position is not an error here: the location key is deleted and the remaining
    // fields are still handled.
    if (IsValidLatLon(block, true)) {
        Check(FormatIso6709(block, &text));
        Check(WriteKey(properties, P::kQuickTimeLocation, text));
        Check(RewriteOtherPositionForms(properties, block, MoviePositionForm::LocationKey));
    } else {
        static_cast<void>(properties.remove(P::kQuickTimeLocation));
    }
    Check(WriteOrRemoveExifStatus(properties, block.status));
    Check(WriteOrRemoveExifVersion(properties, block.version));
    // Date and time share one key, so both must be valid. A good date with an absent time deletes
    // the key.
    if (IsValidGpsDate(block.date) && IsValidGpsTime(block.time)) {
        if (CipSucceeded(FormatLocationDate(block, &text)))
            static_cast<void>(WriteKey(properties, P::kQuickTimeDate, text));
    } else {
        static_cast<void>(properties.remove(P::kQuickTimeDate));
    }
    if (HasDirection(block)) {
        if (CipSucceeded(FormatDirectionFacing(block, &text)))
            static_cast<void>(WriteKey(properties, P::kQuickTimeDirection, text));
    } else {
        static_cast<void>(properties.remove(P::kQuickTimeDirection));
    }
    return cip::kOk;
}

[[nodiscard]] CipResult RemoveExtended(GpsProperties& properties) {
    // The EXIF status is removed only after at least one of the three keys was; otherwise it stays
    // and the result is kRuleAbsent.
    return RemoveAnyThen(
        properties, {P::kQuickTimeLocation, P::kQuickTimeDate, P::kQuickTimeDirection}, P::kStatus);
}

[[nodiscard]] CipResult RemoveKeysAndThumbnail(GpsProperties& properties) {
    // The outcome is kept because it can change the result below.
    const bool otherForms = RemoveOtherPositionForms(properties);
    const CipResult rc = RemoveAnyThen(
        properties, {P::kQuickTimeLocation, P::kQuickTimeDirection, P::kQuickTimeDate},
        P::kQuickTimeThumbnailGps);
    // Having removed another position form counts as success even when none of the three keys
    // existed. Other codes pass through unchanged.
    return otherForms && rc == cip::kRuleAbsent ? cip::kOk : rc;
}

}  // namespace

[[nodiscard]] CipResult RuleGpsRecordQuickTime(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept {
    // The workers throw on failure and this function is noexcept, so they must be run through the
    // frame and not called directly.
    return RunMovieGpsWorker(metadata, mode, record, value, EncodeRecord, DecodeRecord,
                             RemoveRecord);
}

[[nodiscard]] CipResult RuleGpsRecordExtendedQuickTime(CipMetadataQuery_i* metadata,
                                                       std::int32_t mode, CipBinaryRecord_i* record,
                                                       CipVariant_i* value) noexcept {
    return RunMovieGpsWorker(metadata, mode, record, value, EncodeExtended, DecodeExtended,
                             RemoveExtended);
}

[[nodiscard]] CipResult RuleGpsRemoveQuickTime(CipMetadataQuery_i* metadata, std::int32_t mode,
                                               CipBinaryRecord_i* record,
                                               CipVariant_i* value) noexcept {
    return RunMovieGpsRemoval(metadata, mode, record, value, RemoveKeysAndThumbnail);
}

}  // namespace ipRulesNs
