// GPS fixtures shared by the location rule tests: the paths of the EXIF GPS directory, the
// QuickTime location keys and the 3GPP location box, one position, and GPS blocks to and from
// host records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/location/gps_record.h"
#include "support/builders.h"

namespace meridel_test {

// Degrees, minutes and seconds (or hours, minutes and seconds), each a packed rational.
using Dms = std::array<std::uint64_t, 3>;

// The EXIF GPS directory.
inline const std::u16string kGpsVersion = u"/$(GPS)/{ushort=0x0000}";
inline const std::u16string kGpsLatRef = u"/$(GPS)/{ushort=0x0001}";
inline const std::u16string kGpsLat = u"/$(GPS)/{ushort=0x0002}";
inline const std::u16string kGpsLonRef = u"/$(GPS)/{ushort=0x0003}";
inline const std::u16string kGpsLon = u"/$(GPS)/{ushort=0x0004}";
inline const std::u16string kGpsAltRef = u"/$(GPS)/{ushort=0x0005}";
inline const std::u16string kGpsAlt = u"/$(GPS)/{ushort=0x0006}";
inline const std::u16string kGpsTime = u"/$(GPS)/{ushort=0x0007}";
inline const std::u16string kGpsStatus = u"/$(GPS)/{ushort=0x0009}";
inline const std::u16string kGpsDirRef = u"/$(GPS)/{ushort=0x0010}";
inline const std::u16string kGpsDir = u"/$(GPS)/{ushort=0x0011}";
inline const std::u16string kGpsDatum = u"/$(GPS)/{ushort=0x0012}";
inline const std::u16string kGpsDate = u"/$(GPS)/{ushort=0x001D}";

// The QuickTime location keys.
inline const std::u16string kQtLocation =
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']";
inline const std::u16string kQtDate = u"/moov/meta/ilst['key:com.apple.quicktime.location.date']";
inline const std::u16string kQtDirection =
    u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']";

// The 3GPP location box of an MP4 movie.
inline const std::u16string kLociLat = u"/moov/udta/loci/Latitude";
inline const std::u16string kLociLon = u"/moov/udta/loci/Longitude";
inline const std::u16string kLociAlt = u"/moov/udta/loci/Altitude";
inline const std::u16string kLociLanguage = u"/moov/udta/loci/Language";
inline const std::u16string kLociName = u"/moov/udta/loci/Name";
inline const std::u16string kLociBody = u"/moov/udta/loci/Astronomical_body";
inline const std::u16string kLociNotes = u"/moov/udta/loci/Additional_notes";
inline const std::u16string kLociVersion = u"/moov/udta/loci/Version";

// 35°39'30.96" N, 139°44'43.44" E, 40 m above sea level; nothing else set.
ipRulesNs::GpsRecordExtended TokyoPosition();

// The block a record holds, read as a 199-byte block (missing bytes read as zero).
ipRulesNs::GpsRecordExtended GpsBlockOf(const RecordRef& record);
// A host record holding the block packed to blockSize (179 or 199) bytes.
RecordRef GpsBlockRecord(const ipRulesNs::GpsRecordExtended& block, std::size_t blockSize);

}  // namespace meridel_test
