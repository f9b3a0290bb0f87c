// Query paths of the GPS rules, exactly as the caller receives them.
#pragma once

namespace ipRulesNs::gps_paths {

// EXIF GPS directory.
inline constexpr const char16_t* kVersion = u"/$(GPS)/{ushort=0x0000}";
inline constexpr const char16_t* kLatitudeRef = u"/$(GPS)/{ushort=0x0001}";
inline constexpr const char16_t* kLatitude = u"/$(GPS)/{ushort=0x0002}";
inline constexpr const char16_t* kLongitudeRef = u"/$(GPS)/{ushort=0x0003}";
inline constexpr const char16_t* kLongitude = u"/$(GPS)/{ushort=0x0004}";
inline constexpr const char16_t* kAltitudeRef = u"/$(GPS)/{ushort=0x0005}";
inline constexpr const char16_t* kAltitude = u"/$(GPS)/{ushort=0x0006}";
inline constexpr const char16_t* kTimeStamp = u"/$(GPS)/{ushort=0x0007}";
inline constexpr const char16_t* kStatus = u"/$(GPS)/{ushort=0x0009}";
inline constexpr const char16_t* kDirectionRef = u"/$(GPS)/{ushort=0x0010}";
inline constexpr const char16_t* kDirection = u"/$(GPS)/{ushort=0x0011}";
inline constexpr const char16_t* kMapDatum = u"/$(GPS)/{ushort=0x0012}";
inline constexpr const char16_t* kDateStamp = u"/$(GPS)/{ushort=0x001D}";

// The maker-note value whose 1 keeps the movie decoders off the thumbnail's GPS directory.
inline constexpr const char16_t* kMakerNoteThumbnailGps = u"/$(MAKERNOTE)/{ushort=0x003f}";

// QuickTime metadata keys.
inline constexpr const char16_t* kQuickTimeLocation =
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']";
inline constexpr const char16_t* kQuickTimeDate =
    u"/moov/meta/ilst['key:com.apple.quicktime.location.date']";
inline constexpr const char16_t* kQuickTimeDirection =
    u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']";
inline constexpr const char16_t* kQuickTimeThumbnailStatus =
    u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{ushort=0x0009}";
inline constexpr const char16_t* kQuickTimeThumbnailVersion =
    u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{ushort=0x0000}";
inline constexpr const char16_t* kQuickTimeThumbnailGps = u"/moov/udta/VKTH/VKDA/app1/ifd/gps";

// The ISO 6709 position text many cameras and phones keep in the user data instead of a
// location key or box (U+00A9 'x' 'y' 'z').
inline constexpr const char16_t* kUserDataPosition = u"/moov/udta/\u00A9xyz";

// 3GPP location box of MP4 movies.
inline constexpr const char16_t* kUserData = u"/moov/udta";
inline constexpr const char16_t* kLoci = u"/moov/udta/loci";
inline constexpr const char16_t* kLociLatitude = u"/moov/udta/loci/Latitude";
inline constexpr const char16_t* kLociLongitude = u"/moov/udta/loci/Longitude";
inline constexpr const char16_t* kLociAltitude = u"/moov/udta/loci/Altitude";
inline constexpr const char16_t* kLociLanguage = u"/moov/udta/loci/Language";
inline constexpr const char16_t* kLociVersion = u"/moov/udta/loci/Version";
inline constexpr const char16_t* kLociFlags = u"/moov/udta/loci/Flags";
inline constexpr const char16_t* kLociName = u"/moov/udta/loci/Name";
inline constexpr const char16_t* kLociRole = u"/moov/udta/loci/Role";
inline constexpr const char16_t* kLociBody = u"/moov/udta/loci/Astronomical_body";
inline constexpr const char16_t* kLociNotes = u"/moov/udta/loci/Additional_notes";
inline constexpr const char16_t* kMp4ThumbnailStatus =
    u"/moov/uuid/VKTH/VKDA/app1/ifd/gps/{ushort=0x0009}";
inline constexpr const char16_t* kMp4ThumbnailVersion =
    u"/moov/uuid/VKTH/VKDA/app1/ifd/gps/{ushort=0x0000}";
inline constexpr const char16_t* kMp4ThumbnailGps = u"/moov/uuid/VKTH/VKDA/app1/ifd/gps";

}  // namespace ipRulesNs::gps_paths
