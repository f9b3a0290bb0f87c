// Layout of the GPS blocks and the helpers every GPS rule shares.
#include <cmath>
#include <cstdio>

#include "rules/common/atoi_prefix.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/location/gps_record.h"
#include "rules/location/gps_text.h"

namespace ipRulesNs {

namespace L = gps_layout;

void SetMapDatum(GpsRecord* block, std::string_view text) {
    const std::size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    block->mapDatum.assign(text.substr(0, kMaxMapDatum));
}

// Serves both block sizes from the extended struct. The version and status fields are written when
// blockSize reaches kExtendedSize and are otherwise left out.
std::vector<std::uint8_t> PackGpsBlock(const GpsRecordExtended& block, std::size_t blockSize) {
    RecordWriter w(blockSize);
    for (std::size_t i = 0; i < 3; ++i) {
        w.putRational(L::kLatitude + 8 * i, block.latitude[i]);
        w.putRational(L::kLongitude + 8 * i, block.longitude[i]);
        w.putU32(L::kDate + 4 * i, block.date[i]);
        w.putRational(L::kTime + 8 * i, block.time[i]);
    }
    w.putU8(L::kLatitudeRef, block.latitudeRef);
    w.putU8(L::kLongitudeRef, block.longitudeRef);
    w.putRational(L::kAltitude, block.altitude);
    w.putU32(L::kAltitudeRef, block.altitudeRef);
    w.putRational(L::kDirection, block.direction);
    w.putU8(L::kDirectionRef, block.directionRef);
    // mapDatum can also be assigned without setMapDatum, as UnpackGpsBlock does, so its length is
    // limited again before the copy.
    const std::size_t datum = std::min(block.mapDatum.size(), kMaxMapDatum);
    w.putBytes(L::kMapDatum, block.mapDatum.data(), datum);
    if (blockSize >= L::kExtendedSize) {
        for (std::size_t i = 0; i < 4; ++i)
            w.putU32(L::kVersion + 4 * i, block.version[i]);
        w.putU32(L::kStatus, block.status);
    }
    w.resize(blockSize);
    return w.bytes();
}

GpsRecordExtended UnpackGpsBlock(const std::uint8_t* data, std::size_t size,
                                 std::size_t blockSize) {
    // The smaller of the two sizes bounds the reader, so data behind the block is not taken for
    // part of it.
    const RecordReader r(data, std::min(size, blockSize));
    GpsRecordExtended block;
    for (std::size_t i = 0; i < 3; ++i) {
        block.latitude[i] = r.rational(L::kLatitude + 8 * i);
        block.longitude[i] = r.rational(L::kLongitude + 8 * i);
        block.date[i] = r.u32(L::kDate + 4 * i);
        block.time[i] = r.rational(L::kTime + 8 * i);
    }
    block.latitudeRef = r.u8(L::kLatitudeRef);
    block.longitudeRef = r.u8(L::kLongitudeRef);
    block.altitude = r.rational(L::kAltitude);
    block.altitudeRef = r.u32(L::kAltitudeRef);
    block.direction = r.rational(L::kDirection);
    block.directionRef = r.u8(L::kDirectionRef);
    // The datum field may lack its NUL in a foreign record: it never reads past the field.
    std::string datum;
    for (std::size_t i = 0; i < kMaxMapDatum; ++i) {
        const std::uint8_t ch = r.u8(L::kMapDatum + i);
        if (ch == 0) break;
        datum.push_back(static_cast<char>(ch));
    }
    block.mapDatum = std::move(datum);
    // The requested block size decides here, not the number of bytes supplied.
    if (blockSize >= L::kExtendedSize) {
        for (std::size_t i = 0; i < 4; ++i)
            block.version[i] = r.u32(L::kVersion + 4 * i);
        block.status = r.u32(L::kStatus);
    }
    return block;
}

// A zero denominator fails and leaves the output untouched; 3/2 gives 1.5.
[[nodiscard]] CipResult RationalToDouble(std::uint64_t rational, double* out) {
    const std::uint32_t denominator = RationalDenominator(rational);
    if (denominator == 0) return cip::kRuleMalformed;
    *out = static_cast<double>(RationalNumerator(rational)) / static_cast<double>(denominator);
    return cip::kOk;
}

// Moves the fraction of degrees into minutes and that of minutes into seconds. For 97/2, 15/2,
// 10/1 the degrees are 48 with a carry of 30, the minutes 37.5 become 37 with a carry of 30, and
// the seconds become 40000/1000. Nothing is carried upwards, so minutes of 45 plus a carry of 30
// stay 75.
[[nodiscard]] CipResult CarryDmsFractions(std::array<std::uint64_t, 3>& dms) {
    // Collected apart from the input, so a zero denominator in a later part leaves dms unchanged.
    std::array<std::uint64_t, 3> result{};
    double carry = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::uint32_t denominator = RationalDenominator(dms[i]);
        if (denominator == 0) return cip::kRuleZeroDmsDenominator;
        const double v = static_cast<double>(RationalNumerator(dms[i])) / denominator + carry;
        if (i < 2) {
            const double whole = std::trunc(v);
            carry = (v - whole) * 60.0;
            result[i] = PackRational(WrapToUInt32(whole), 1);
        } else {
            // Seconds keep three decimals, cut and not rounded: 12.3456 becomes 12345/1000.
            result[i] = PackRational(WrapToUInt32(std::trunc(v * 1000.0)), 1000);
        }
    }
    dms = result;
    return cip::kOk;
}

std::array<std::uint32_t, 3> ParseGpsDateStamp(std::string_view text) {
    // The fields are taken by position, so "2024:05:17" gives 2024, 5 and 17. The separators
    // themselves are not compared.
    if (text.size() != 10) return {0, 0, 0};
    return {static_cast<std::uint32_t>(AtoiPrefix(text.substr(0, 4))),
            static_cast<std::uint32_t>(AtoiPrefix(text.substr(5, 2))),
            static_cast<std::uint32_t>(AtoiPrefix(text.substr(8, 2)))};
}

std::string FormatGpsDateStamp(const std::array<std::uint32_t, 3>& date) {
    char text[40];
    const int n =
        std::snprintf(text, sizeof text, "%0*u:%0*u:%0*u", GpsLimits::kDateWidths[0], date[0],
                      GpsLimits::kDateWidths[1], date[1], GpsLimits::kDateWidths[2], date[2]);
    // The widths pad but do not cut. A number too wide for its field makes the text longer than
    // ten characters, and the answer is then an empty string.
    if (n != 10) return {};
    return std::string(text, 10);
}

// Integer division drops the fraction, so 119/2 gives 59. A zero denominator returns false without
// setting the output.
bool WholePart(std::uint64_t rational, std::uint32_t* out) {
    const std::uint32_t denominator = RationalDenominator(rational);
    if (denominator == 0) return false;
    *out = RationalNumerator(rational) / denominator;
    return true;
}

bool IsValidGpsDate(const std::array<std::uint32_t, 3>& date) {
    for (std::size_t i = 0; i < 3; ++i) {
        // Zero is refused whatever the minimum says. Each field is tested by itself, so the day is
        // not compared with the length of the month.
        if (date[i] == 0 || date[i] < GpsLimits::kDateMinimum[i] ||
            date[i] > GpsLimits::kDateMaximum[i])
            return false;
    }
    return true;
}

// Compares whole parts, so 119/2 passes a maximum of 59 although its value is 59.5. A zero
// denominator in one part fails the whole value.
bool IsWithin(const std::array<std::uint64_t, 3>& value,
              const std::array<std::uint32_t, 3>& maximum) {
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint32_t whole = 0;
        if (!WholePart(value[i], &whole) || whole > maximum[i]) return false;
    }
    return true;
}

// A zero denominator marks a missing part; 0/1 is a present zero.
bool AllPresent(const std::array<std::uint64_t, 3>& value) {
    for (const std::uint64_t v : value) {
        if (RationalDenominator(v) == 0) return false;
    }
    return true;
}

bool IsValidGpsTime(const std::array<std::uint64_t, 3>& time) {
    return IsWithin(time, GpsLimits::kTimeMaximum);
}

bool IsValidLatLon(const GpsRecord& block, bool checkValues) {
    // Both references must be valid even when the caller skips the value check.
    if (!IsLatitudeRef(block.latitudeRef) || !IsLongitudeRef(block.longitudeRef)) return false;
    if (!checkValues) return true;
    return IsWithin(block.latitude, GpsLimits::kLatitudeMaximum) &&
           IsWithin(block.longitude, GpsLimits::kLongitudeMaximum);
}

// Brings a direction into the range from 0 up to 360 and keeps its denominator: 7250/10 is 725
// degrees, leaves a remainder of 5 and returns 50/10. Directions already in range, and those with
// a zero half, come back unchanged.
std::uint64_t NormalizeDirection(std::uint64_t direction) {
    // The halves are read as signed, so a stored -90/1 is seen as negative and becomes 270/1.
    const auto numerator = static_cast<std::int32_t>(RationalNumerator(direction));
    const auto denominator = static_cast<std::int32_t>(RationalDenominator(direction));
    if (numerator == 0 || denominator == 0) return direction;
    float d = static_cast<float>(numerator) / static_cast<float>(denominator);
    if (d >= 0.0f && d < 360.0f) return direction;
    // One remainder instead of repeated steps of 360: the same result for every direction a
    // file carries, without millions of iterations for a corrupt one.
    d = std::fmod(d, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360 in single precision, which
    // this step turns into 0.
    if (d >= 360.0f) d -= 360.0f;
    const float scaled = std::trunc(static_cast<float>(denominator) * d);
    return PackRational(WrapToUInt32(scaled), RationalDenominator(direction));
}

}  // namespace ipRulesNs
