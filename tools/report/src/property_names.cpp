// Properties as people know them: the host's paths ("/app1/ifd/gps/{uint=0x0002}") named the way
// photo tools name them ("GPSLatitude", "XMP dc:subject", "IPTC Keywords").
#include <cstdio>
#include <cstdlib>

#include "meridel_report/report.h"

namespace ipReportNs {
namespace {

struct TagName {
    std::uint32_t tag;
    const char* name;
};

constexpr TagName kIfdTags[] = {
    {0x0100, "ImageWidth"},  {0x0101, "ImageHeight"},   {0x010e, "ImageDescription"},
    {0x010f, "Make"},        {0x0110, "Model"},         {0x0112, "Orientation"},
    {0x011a, "XResolution"}, {0x011b, "YResolution"},   {0x0128, "ResolutionUnit"},
    {0x0131, "Software"},    {0x0132, "ModifyDate"},    {0x013b, "Artist"},
    {0x4746, "Rating"},      {0x4749, "RatingPercent"}, {0x8298, "Copyright"},
    {0xc612, "DNGVersion"},
};
constexpr TagName kExifTags[] = {
    {0x829a, "ExposureTime"},
    {0x829d, "FNumber"},
    {0x8822, "ExposureProgram"},
    {0x8827, "ISO"},
    {0x8830, "SensitivityType"},
    {0x8832, "RecommendedExposureIndex"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "CreateDate"},
    {0x9010, "OffsetTime"},
    {0x9011, "OffsetTimeOriginal"},
    {0x9012, "OffsetTimeDigitized"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9204, "ExposureCompensation"},
    {0x9209, "Flash"},
    {0x920a, "FocalLength"},
    {0x927c, "MakerNote"},
    {0x9286, "UserComment"},
    {0x9290, "SubSecTime"},
    {0x9291, "SubSecTimeOriginal"},
    {0x9292, "SubSecTimeDigitized"},
    {0xa001, "ColorSpace"},
    {0xa002, "ExifImageWidth"},
    {0xa003, "ExifImageHeight"},
    {0xa420, "ImageUniqueID"},
    {0xa430, "OwnerName"},
    {0xa431, "SerialNumber"},
    {0xa432, "LensInfo"},
    {0xa433, "LensMake"},
    {0xa434, "LensModel"},
    {0xa435, "LensSerialNumber"},
};
constexpr TagName kGpsTags[] = {
    {0x00, "GPSVersionID"},       {0x01, "GPSLatitudeRef"},
    {0x02, "GPSLatitude"},        {0x03, "GPSLongitudeRef"},
    {0x04, "GPSLongitude"},       {0x05, "GPSAltitudeRef"},
    {0x06, "GPSAltitude"},        {0x07, "GPSTimeStamp"},
    {0x08, "GPSSatellites"},      {0x09, "GPSStatus"},
    {0x0a, "GPSMeasureMode"},     {0x0b, "GPSDOP"},
    {0x0c, "GPSSpeedRef"},        {0x0d, "GPSSpeed"},
    {0x0e, "GPSTrackRef"},        {0x0f, "GPSTrack"},
    {0x10, "GPSImgDirectionRef"}, {0x11, "GPSImgDirection"},
    {0x12, "GPSMapDatum"},        {0x13, "GPSDestLatitudeRef"},
    {0x14, "GPSDestLatitude"},    {0x15, "GPSDestLongitudeRef"},
    {0x16, "GPSDestLongitude"},   {0x17, "GPSDestBearingRef"},
    {0x18, "GPSDestBearing"},     {0x19, "GPSDestDistanceRef"},
    {0x1a, "GPSDestDistance"},    {0x1b, "GPSProcessingMethod"},
    {0x1c, "GPSAreaInformation"}, {0x1d, "GPSDateStamp"},
    {0x1e, "GPSDifferential"},    {0x1f, "GPSHPositioningError"},
};
constexpr TagName kInteropTags[] = {{0x0001, "InteropIndex"}, {0x0002, "InteropVersion"}};
// IPTC datasets as record * 256 + dataset.
constexpr TagName kIptcTags[] = {
    {0x0100, "EnvelopeRecordVersion"},
    {0x015a, "CodedCharacterSet"},
    {0x0200, "ApplicationRecordVersion"},
    {0x0205, "ObjectName"},
    {0x0219, "Keywords"},
    {0x0228, "SpecialInstructions"},
    {0x0237, "DateCreated"},
    {0x023c, "TimeCreated"},
    {0x0250, "By-line"},
    {0x0255, "By-lineTitle"},
    {0x025a, "City"},
    {0x025c, "Sub-location"},
    {0x025f, "Province-State"},
    {0x0265, "Country-PrimaryLocationName"},
    {0x026e, "Credit"},
    {0x0273, "Source"},
    {0x0274, "CopyrightNotice"},
    {0x0278, "Caption-Abstract"},
};

// The blocks of the path model, with the names their tags get. A block's prefix is matched
// anywhere in the path, so a movie's embedded EXIF (/moov/udta/.../app1/ifd/gps) is named too.
struct Block {
    const char* prefix;  // up to the tag's "{uint=0x"
    const char* group;   // before a tag's name: none for IFD0, EXIF and GPS, as people name them
    const char* label;   // the block's name, for a tag without a name
    const TagName* tags;
    std::size_t count;
};
template <std::size_t N>
constexpr Block block(const char* prefix, const char* group, const char* label,
                      const TagName (&tags)[N]) {
    return {prefix, group, label, tags, N};
}
const Block kBlocks[] = {
    block("ifd/exif/interop/{uint=0x", "InteropIFD ", "InteropIFD", kInteropTags),
    block("ifd/exif/{uint=0x", "", "EXIF", kExifTags),
    block("ifd/gps/{uint=0x", "", "GPS", kGpsTags),
    block("[1]ifd/{uint=0x", "IFD1 ", "IFD1", kIfdTags),
    block("ifd/{uint=0x", "", "IFD0", kIfdTags),
    block("iptc/{uint=0x", "IPTC ", "IPTC", kIptcTags),
};

// Drops the XMP model's markers (<xmpbag>, <xmpseq>, <xmpalt>, <xmpstruct>) and writes items as
// [N]: "<xmpbag>dc:subject/{uint=0x0002}" becomes "dc:subject[2]".
std::string XmpName(std::string_view rest) {
    std::string out;
    std::size_t at = 0;
    while (at < rest.size()) {
        if (rest[at] == '<') {
            const std::size_t close = rest.find('>', at);
            if (close == std::string_view::npos) break;
            at = close + 1;
            continue;
        }
        if (rest.substr(at).starts_with("/{uint=0x")) {
            const std::size_t close = rest.find('}', at);
            if (close == std::string_view::npos) break;
            const std::string digits(rest.substr(at + 9, close - at - 9));
            out += "[" + std::to_string(std::strtoul(digits.c_str(), nullptr, 16)) + "]";
            at = close + 1;
            continue;
        }
        out += rest[at++];
    }
    return out;
}

}  // namespace

std::string PropertyName(std::string_view path) {
    for (const char* root : {"/xmp/", "$(XMP)/"}) {
        const std::size_t at = path.find(root);
        if (at != std::string_view::npos)
            return "XMP " + XmpName(path.substr(at + std::string_view(root).size()));
    }
    for (const Block& b : kBlocks) {
        const std::string_view prefix = b.prefix;
        std::size_t at = path.find(prefix);
        // "ifd/{uint=" must start a path element, so that "[1]ifd/" is not read as IFD0.
        while (at != std::string_view::npos && at != 0 && path[at - 1] != '/')
            at = path.find(prefix, at + 1);
        if (at == std::string_view::npos) continue;
        const std::size_t digits = at + prefix.size();
        const std::size_t close = path.find('}', digits);
        if (close == std::string_view::npos || close + 1 != path.size()) continue;
        const std::string hex(path.substr(digits, close - digits));
        const auto tag = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        for (std::size_t i = 0; i < b.count; ++i)
            if (b.tags[i].tag == tag) return std::string(b.group) + b.tags[i].name;
        char code[48];
        if (b.tags == kIptcTags) {
            std::snprintf(code, sizeof code, "IPTC %u:%u", tag >> 8, tag & 0xFF);
        } else {
            std::snprintf(code, sizeof code, "%s tag 0x%04x", b.label, tag);
        }
        return code;
    }
    constexpr std::string_view kQuickTimeKey = "/moov/meta/ilst['key:";
    if (path.starts_with(kQuickTimeKey) && path.ends_with("']"))
        return "QuickTime " + std::string(path.substr(kQuickTimeKey.size(),
                                                      path.size() - kQuickTimeKey.size() - 2));
    // JPEG segments and the movie boxes have no common names: their path is the name.
    return std::string(path);
}

}  // namespace ipReportNs
