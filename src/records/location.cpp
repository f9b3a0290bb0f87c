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
    return ipRulesNs::UnpackGpsBlock(data, size, blockSize);
}

std::vector<std::uint8_t> EncodeGpsPosition(const GpsPosition& position, std::size_t blockSize) {
    GpsPosition block = position;
    ipRulesNs::SetMapDatum(&block, position.mapDatum);
    return ipRulesNs::PackGpsBlock(block, blockSize);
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
