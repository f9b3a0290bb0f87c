// The GPS blocks <-> the EXIF GPS directory.
#include "rules/location/gps_record.h"

#include "rules/common/rule_callback.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/whole_record.h"
#include "rules/location/gps_exif.h"
#include "rules/location/gps_paths.h"

namespace ipRulesNs {

namespace P = gps_paths;

CipResult ReadGpsBlock(CipBinaryRecord_i* record, CipVariant_i* value, std::size_t blockSize,
                       GpsRecordExtended* out) {
    std::vector<std::uint8_t> bytes;
    const CipResult rc = ReadRecordBlock(record, value, 0, &bytes, kLargestRead);
    if (CipFailed(rc)) return rc;
    *out = UnpackGpsBlock(bytes.data(), bytes.size(), blockSize);
    return cip::kOk;
}

CipResult WriteGpsBlock(CipBinaryRecord_i* record, CipVariant_i* value,
                        const GpsRecordExtended& block, std::size_t blockSize) {
    return WriteRecordBytes(record, value, PackGpsBlock(block, blockSize));
}

namespace {

constexpr std::uint8_t kGpsVersion[4] = {2, 3, 0, 0};

// A zero denominator while carrying fractions stops the encoder; an absent latitude or
// longitude, or one of another count, leaves the field zero.
void ReadOptionalDms(GpsProperties& properties, const char16_t* path,
                     std::array<std::uint64_t, 3>* dms) {
    const CipResult rc = ReadExifDms(properties, path, dms);
    if (rc == cip::kRuleZeroDmsDenominator) Fail(rc);
}

CipResult EncodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadExifReference(properties, P::kLatitudeRef, &block.latitudeRef));
    Check(ReadExifDms(properties, P::kLatitude, &block.latitude));
    Check(ReadExifReference(properties, P::kLongitudeRef, &block.longitudeRef));
    Check(ReadExifDms(properties, P::kLongitude, &block.longitude));
    if (!IsValidLatLon(block, false)) Fail(cip::kRuleMalformed);

    ReadExifAltitudeRef(properties, &block.altitudeRef);
    ReadExifAltitude(properties, &block.altitude);
    if (block.altitudeRef > 1 || RationalDenominator(block.altitude) == 0) block.altitude = 0;

    ReadExifDate(properties, &block.date);
    if (!IsValidGpsDate(block.date)) block.date = {};
    ReadExifTime(properties, &block.time);
    if (!IsValidGpsTime(block.time)) block.time = {};

    ReadExifReference(properties, P::kDirectionRef, &block.directionRef);
    ReadExifDirection(properties, &block.direction);
    if (!HasDirection(block)) block.direction = 0;

    ReadExifMapDatum(properties, &block);
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kRecordSize));
    return cip::kOk;
}

CipResult DecodeRecord(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kRecordSize, &block));
    if (!IsValidLatLon(block, false)) Fail(cip::kRuleMalformed);
    Check(WriteExifPosition(properties, block));
    Check(properties.writeString(P::kStatus, u"A"));
    Check(properties.writeUInt8Array(P::kVersion, kGpsVersion, 4));
    if (HasAltitude(block)) WriteExifAltitude(properties, block);
    if (IsValidGpsDate(block.date)) WriteExifDate(properties, block.date);
    if (IsValidGpsTime(block.time)) WriteExifTime(properties, block.time);
    if (HasDirection(block)) Check(WriteExifDirection(properties, block));
    WriteExifMapDatum(properties, block);
    return cip::kOk;
}

CipResult EncodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    ReadExifReference(properties, P::kLatitudeRef, &block.latitudeRef);
    ReadOptionalDms(properties, P::kLatitude, &block.latitude);
    ReadExifReference(properties, P::kLongitudeRef, &block.longitudeRef);
    ReadOptionalDms(properties, P::kLongitude, &block.longitude);
    ReadExifAltitudeRef(properties, &block.altitudeRef);
    ReadExifAltitude(properties, &block.altitude);
    ReadExifDate(properties, &block.date);
    ReadExifTime(properties, &block.time);
    ReadExifReference(properties, P::kDirectionRef, &block.directionRef);
    ReadExifDirection(properties, &block.direction);
    ReadExifMapDatum(properties, &block);
    ReadExifVersion(properties, &block.version);
    ReadExifStatus(properties, &block.status);
    Check(WriteGpsBlock(record, properties.value(), block, gps_layout::kExtendedSize));
    return cip::kOk;
}

// Writes what the block carries and removes what it does not.
CipResult DecodeExtended(GpsProperties& properties, CipBinaryRecord_i* record) {
    GpsRecordExtended block;
    Check(ReadGpsBlock(record, properties.value(), gps_layout::kExtendedSize, &block));
    if (IsValidLatLon(block, false) && AllPresent(block.latitude) && AllPresent(block.longitude)) {
        Check(WriteExifPosition(properties, block));
    } else {
        RemoveAny(properties, {P::kLatitudeRef, P::kLatitude, P::kLongitudeRef, P::kLongitude});
    }
    Check(WriteOrRemoveExifStatus(properties, block.status));
    Check(WriteOrRemoveExifVersion(properties, block.version));
    if (HasAltitude(block)) {
        WriteExifAltitude(properties, block);
    } else {
        RemoveAny(properties, {P::kAltitudeRef, P::kAltitude});
    }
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
    if (block.mapDatum.empty()) {
        properties.remove(P::kMapDatum);
    } else {
        WriteExifMapDatum(properties, block);
    }
    return cip::kOk;
}

using Worker = CipResult (*)(GpsProperties&, CipBinaryRecord_i*);

CipResult RunExifWorker(CipMetadataQuery_i* metadata, std::int32_t mode, CipBinaryRecord_i* record,
                        CipVariant_i* value, Worker encode, Worker decode) noexcept {
    if (mode == kModeRemove) return cip::kOk;
    if (mode != kModeEncode && mode != kModeDecode) return cip::kRuleBadMode;
    if (metadata == nullptr || record == nullptr || value == nullptr) return cip::kRuleNullPointer;
    return Guarded([&] {
        GpsProperties properties(metadata, value);
        return mode == kModeEncode ? encode(properties, record) : decode(properties, record);
    });
}

}  // namespace

CipResult RuleGpsRecord(CipMetadataQuery_i* metadata, std::int32_t mode, CipBinaryRecord_i* record,
                        CipVariant_i* value) noexcept {
    return RunExifWorker(metadata, mode, record, value, EncodeRecord, DecodeRecord);
}

CipResult RuleGpsRecordExtended(CipMetadataQuery_i* metadata, std::int32_t mode,
                                CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return RunExifWorker(metadata, mode, record, value, EncodeExtended, DecodeExtended);
}

}  // namespace ipRulesNs
