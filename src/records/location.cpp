// The location decoders read through the rules' own packers, so each layout is written once.
#include "meridel/records/location.h"

#include <cstring>

#include "rules/location/date_gps_values.h"
#include "rules/location/gps_loci.h"
#include "rules/location/gps_record.h"

namespace meridel::records {

static_assert(kGpsBlockSize == ipRulesNs::gps_layout::kRecordSize);
static_assert(kGpsBlockExtendedSize == ipRulesNs::gps_layout::kExtendedSize);

GpsPosition DecodeGpsPosition(const std::uint8_t* data, std::size_t size, std::size_t blockSize) {
    const ipRulesNs::GpsRecordExtended b = ipRulesNs::UnpackGpsBlock(data, size, blockSize);
    GpsPosition p;
    p.latitude = b.latitude;
    p.latitudeRef = b.latitudeRef;
    p.longitude = b.longitude;
    p.longitudeRef = b.longitudeRef;
    p.altitude = b.altitude;
    p.altitudeRef = b.altitudeRef;
    p.direction = b.direction;
    p.directionRef = b.directionRef;
    p.date = b.date;
    p.time = b.time;
    p.mapDatum = b.mapDatum;
    p.version = b.version;
    p.status = b.status;
    return p;
}

std::vector<std::uint8_t> EncodeGpsPosition(const GpsPosition& p, std::size_t blockSize) {
    ipRulesNs::GpsRecordExtended b;
    b.latitude = p.latitude;
    b.latitudeRef = p.latitudeRef;
    b.longitude = p.longitude;
    b.longitudeRef = p.longitudeRef;
    b.altitude = p.altitude;
    b.altitudeRef = p.altitudeRef;
    b.direction = p.direction;
    b.directionRef = p.directionRef;
    b.date = p.date;
    b.time = p.time;
    b.setMapDatum(p.mapDatum);
    b.version = p.version;
    b.status = p.status;
    return ipRulesNs::PackGpsBlock(b, blockSize);
}

bool IsValidGpsDate(const std::array<std::uint32_t, 3>& date) {
    return ipRulesNs::IsValidGpsDate(date);
}

bool IsValidGpsTime(const std::array<std::uint64_t, 3>& time) {
    return ipRulesNs::IsValidGpsTime(time);
}

std::optional<double> RationalValue(std::uint64_t packed) {
    double value = 0;
    if (CipFailed(ipRulesNs::RationalToDouble(packed, &value))) return std::nullopt;
    return value;
}

std::uint16_t LocationNotes::LanguageCode() const {
    return ipRulesNs::PackLanguage(language);
}

LocationNotes DecodeLocationNotes(const std::uint8_t* data, std::size_t size) {
    const ipRulesNs::LociNotesRecord r = ipRulesNs::UnpackLociNotes(data, size);
    return {r.language, r.notes};
}

DateTaken DecodeDateTaken(const std::uint8_t* data, std::size_t size) {
    const ipRulesNs::DateRecord r = ipRulesNs::UnpackDateRecord(data, size);
    return {r.format, r.text};
}

GpsSummary DecodeGpsSummary(const std::uint8_t* data, std::size_t size) {
    static_assert(GpsSummary::kFixedSize == ipRulesNs::gps_summary_layout::kFixedSize);
    static_assert(GpsSummary::kNoAltitudeRef == ipRulesNs::gps_summary_layout::kNoAltitudeRef);
    const ipRulesNs::GpsSummaryRecord r = ipRulesNs::UnpackGpsSummary(data, size);
    GpsSummary s;
    s.status = r.status;
    s.hasTime = r.hasTime;
    std::memcpy(s.time, r.time, sizeof s.time);
    s.date = r.date;
    s.latitudeRef = r.latitudeRef;
    std::memcpy(s.latitude, r.latitude, sizeof s.latitude);
    s.longitudeRef = r.longitudeRef;
    std::memcpy(s.longitude, r.longitude, sizeof s.longitude);
    s.altitudeRef = r.altitudeRef;
    std::memcpy(s.altitude, r.altitude, sizeof s.altitude);
    s.mapDatum = r.mapDatum;
    return s;
}

}  // namespace meridel::records
