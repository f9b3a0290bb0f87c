// Names for the operations of the built-in policy and for the format codes its tables address.
// Everything here is constexpr or inline, so the header adds no symbol to the library.
#pragma once

#include <cstdint>
#include <string_view>

namespace cip {

// Operation codes, as passed to Encode, Decode and Remove. 0x8000xxxx codes convert metadata
// to and from a binary record; 0x4000xxxx codes are value queries (encode only).
enum class Op : std::uint32_t {
    // Codes cross the policy interface as plain 32-bit numbers, so an enumerator may be renamed
    // but its value is fixed. The sequence has holes (0x8000000A is followed by 0x8000000C), which
    // is why entries are found by comparing codes and not by indexing. Each enumerator has one row
    // in kOperations; a new one needs a row there too, or findOperation returns null for it.
    FileType = 0x80000001,
    FileSubtype = 0x80000002,
    ModelName = 0x80000003,
    MakerName = 0x80000004,
    ImageSize = 0x80000005,
    ThumbnailSize = 0x80000006,
    PreviewSize = 0x80000007,
    ThumbnailData = 0x80000008,
    PreviewData = 0x80000009,
    // In the maker-note names the tag number is hexadecimal, while the item number is written as
    // in the description: MakerNoteTag0011Item130 is item 130 of tag 0x0011.
    MakerNoteTag0013 = 0x8000000A,
    // Carries the same segment as App1SegmentPadded (0x80000058), which puts a 6-byte gap before
    // the bytes; a reader of the record has to know which code produced it to find the first byte.
    App1Segment = 0x8000000C,
    CaptureTime = 0x8000000D,
    Orientation = 0x8000000E,
    CustomRendered = 0x8000000F,
    CameraRotation = 0x80000010,
    Description = 0x80000011,
    Rating = 0x80000012,
    // Converts both ways, while ColorSpaceCodeA and ColorSpaceCodeB are encode only. The 0x8000
    // prefix alone therefore does not show that an operation can be decoded.
    ColorSpace = 0x80000013,
    IccProfile = 0x80000015,
    FrameInfo = 0x80000017,
    ThumbnailFrameInfo = 0x80000018,
    MakerNoteTag0001Item3 = 0x80000019,
    MakerNoteTag0005 = 0x8000002B,
    // Named after its first source. The description gives a fallback, items 120 and 121 of tag
    // 0x0011, so the value can come from another tag than the name says.
    MakerNoteTag0034Item28 = 0x8000002E,
    MakerNoteTag0011Item3 = 0x8000002F,
    MakerNoteTag0011Item130 = 0x80000032,
    // The block is 179 bytes long; that of GpsBlockExtended is 199, 20 bytes more, so the two
    // codes are not interchangeable for a caller that checks or reserves a size.
    GpsBlock = 0x80000034,
    // Names a removal, as PrivacyRemoval does: no record is produced, and CipPolicy_i::Remove
    // takes the metadata alone.
    GpsRemoval = 0x80000035,
    MakerNoteModelValue = 0x80000036,
    MakerNoteIdentifier = 0x80000037,
    ExposureTime = 0x80000038,
    FNumber = 0x80000039,
    ExposureBias = 0x8000003A,
    LensModel = 0x8000003B,
    FocalLength = 0x8000003C,
    Flash = 0x8000003D,
    WhiteBalance = 0x8000003E,
    IsoSensitivity = 0x8000003F,
    Artist = 0x80000040,
    Copyright = 0x80000041,
    MakerNoteRatio = 0x80000042,
    Collections = 0x80000043,
    ImageRegions = 0x80000045,
    LocationCreated = 0x80000046,
    Subjects = 0x80000047,
    MakerNoteTag0028 = 0x80000048,
    ColorSpaceCodeA = 0x8000004A,
    ColorSpaceCodeB = 0x8000004B,
    FocalPlaneResolution = 0x8000004C,
    LocationName = 0x8000004D,
    ExifVersion = 0x8000004E,
    MovieIdentifiers = 0x8000004F,
    PrivacyRemoval = 0x80000050,
    LocationNotes = 0x80000051,
    BodySerialNumber = 0x80000052,
    XmpPacket = 0x80000054,
    UserComment = 0x80000055,
    Resolution = 0x80000057,
    App1SegmentPadded = 0x80000058,
    GpsBlockExtended = 0x80000059,
    ModelNameQuery = 0x40000002,
    DateTakenQuery = 0x40000004,
    CameraOwnerQuery = 0x40000005,
    ShutterSpeedQuery = 0x40000009,
    ApertureQuery = 0x4000000A,
    ExposureBiasQuery = 0x4000000C,
    IsoSpeedQuery = 0x4000000D,
    FocalLengthQuery = 0x40000011,
    ImageSizeQuery = 0x40000014,
    FixedValueA = 0x40000016,
    FixedValueB = 0x40000017,
    FlashQuery = 0x40000019,
    ColorQuery = 0x40000026,
    GpsSummaryQuery = 0x40000039,
    // The suffix repeats the last three hexadecimal digits of the code, 157 to 15B. These five
    // stand before ArtistQuery although their values are larger, so the list is not sorted and
    // cannot be searched by halving.
    GpsSummaryQuery157 = 0x40000157,
    GpsSummaryQuery158 = 0x40000158,
    GpsSummaryQuery159 = 0x40000159,
    GpsSummaryQuery15A = 0x4000015A,
    GpsSummaryQuery15B = 0x4000015B,
    ArtistQuery = 0x40000041,
    CopyrightQuery = 0x40000042,
};

// A scoped enumeration does not convert to an integer by itself; the overloads of this function do
// it for Op, Format and SubKey without a cast at each use. code(Op::ModelName) is 0x80000003, the
// number Encode takes.
constexpr std::uint32_t code(Op op) {
    return static_cast<std::uint32_t>(op);
}

// Format codes (GetFormat). A family is the code with its low byte cleared; the tables address
// either a whole family or one exact code. Codes that no table names alone are not listed.
enum class Format : std::uint32_t {
    // A zero low byte marks a family value, which is what familyOf yields: both 0x10E and 0x110
    // lead to 0x100.
    RawFamily = 0x100,
    RawZpx = 0x10E,            // thumbnail and preview in the nodes /ZPXThumbnail, /ZPXPreview
    RawIfd0Thumbnail = 0x10F,  // thumbnail data and size in IFD0
    RawIfd1Thumbnail = 0x110,  // thumbnail in IFD1, EXIF GPS directory
    // The JPEG codes from 0x202 to 0x207 share this family, but the thumbnail source and the
    // directories present can differ between them, so a family match alone does not tell where a
    // value lies.
    JpegFamily = 0x200,
    JpegPlain = 0x202,      // JPEG without the EXIF camera records of 0x203
    Jpeg = 0x203,           // JPEG with EXIF, maker note and GPS directory
    JpegWhole204 = 0x204,   // JPEG whose thumbnail is the whole file
    JpegCamera205 = 0x205,  // whole-file thumbnail, related image size, maker-note values
    JpegCamera206 = 0x206,  // as 0x205, with the EXIF GPS directory
    JpegWhole207 = 0x207,   // JPEG whose thumbnail is the whole file
    TiffFamily = 0x300,
    Tiff308 = 0x308,        // thumbnail in IFD1
    Tiff309 = 0x309,        // thumbnail in IFD1
    TiffCamera30A = 0x30A,  // thumbnail in IFD1, GPS, maker note, resolution
    TiffCamera30B = 0x30B,  // as 0x30A
    // QuickTime and MP4 movies are separate families, so a test for this one does not catch
    // Mp4Movie: 0x816 belongs to 0x800.
    QuickTimeFamily = 0x600,
    QuickTime613 = 0x613,    // related image size only
    QuickTimeMovie = 0x614,  // boxes under /moov/udta, QuickTime metadata keys
    Mp4Family = 0x800,
    Mp4Movie = 0x816,   // boxes under /moov/uuid, the 3GPP location box
    ThmFamily = 0x900,  // thumbnail reached through the alias $(THM)
};

constexpr std::uint32_t code(Format format) {
    return static_cast<std::uint32_t>(format);
}
// Keeps bits 8 to 15. Besides the low byte it also drops what lies above bit 15, so 0x10203 would
// be reduced to 0x200.
constexpr std::uint32_t kFormatFamilyMask = 0xFF00;
// For example, 0x30A masked with 0xFF00 is 0x300, TiffFamily. A code of an unlisted family, such
// as 0x412, gives 0x400, a legal Format value that equals no enumerator, so a switch over the
// result needs a default branch.
constexpr Format familyOf(std::uint32_t format) {
    return static_cast<Format>(format & kFormatFamilyMask);
}

// Movie sub-keys that send the GPS operations of a QuickTime movie to the EXIF lists.
enum class SubKey : std::uint32_t {
    // The names end in the last three hexadecimal digits of the value. The top bit is set, so the
    // keys have to be held and compared as unsigned 32-bit numbers, the type GetSubKey returns.
    QuickTimeExifGps327 = 0x80000327,
    QuickTimeExifGps404 = 0x80000404,
};

constexpr std::uint32_t code(SubKey key) {
    return static_cast<std::uint32_t>(key);
}

// One row of kOperations. The rows are brace-initialised by position, so changing the order of the
// fields means changing the rows as well; swapping name and description would still compile, as
// both are string views.
struct OperationInfo {
    Op op;
    std::string_view name;         // kebab-case, for people and the command line
    std::string_view description;  // what the record carries
};

// clang-format off
inline constexpr OperationInfo kOperations[] = {
    {Op::FileType,                "file-type",                   "the file type code of the metadata object"},
    {Op::FileSubtype,             "file-subtype",                "the metadata object's sub-key"},
    {Op::ModelName,               "model-name",                  "the camera model name"},
    {Op::MakerName,               "maker-name",                  "the camera maker's name"},
    {Op::ImageSize,               "image-size",                  "the main image's width and height"},
    {Op::ThumbnailSize,           "thumbnail-size",              "the thumbnail's width and height"},
    {Op::PreviewSize,             "preview-size",                "the preview image's width and height"},
    {Op::ThumbnailData,           "thumbnail-data",              "the thumbnail image's bytes"},
    {Op::PreviewData,             "preview-data",                "the preview image's bytes"},
    {Op::MakerNoteTag0013,        "maker-note-tag-0013",         "items 0 to 3 of maker-note tag 0x0013 (private tag 0x1039 of raw files)"},
    {Op::App1Segment,             "app1-segment",                "the APP1 segment's bytes"},
    {Op::CaptureTime,             "capture-time",                "the capture time record: seconds since 1970 of the capture clock"},
    {Op::Orientation,             "orientation",                 "the image orientation"},
    {Op::CustomRendered,          "custom-rendered",             "the EXIF custom rendered value"},
    {Op::CameraRotation,          "camera-rotation",             "the camera rotation in degrees from the maker note"},
    {Op::Description,             "description",                 "the image description text"},
    {Op::Rating,                  "rating",                      "the star rating"},
    {Op::ColorSpace,              "color-space",                 "the colour space code, both ways"},
    {Op::IccProfile,              "icc-profile",                 "the ICC profile's bytes"},
    {Op::FrameInfo,               "frame-info",                  "the main JPEG frame's information"},
    {Op::ThumbnailFrameInfo,      "thumbnail-frame-info",        "the EXIF thumbnail's JPEG frame information"},
    {Op::MakerNoteTag0001Item3,   "maker-note-tag-0001-item-3",  "item 3 of maker-note tag 0x0001"},
    {Op::MakerNoteTag0005,        "maker-note-tag-0005",         "items 0 to 5 of maker-note tag 0x0005"},
    {Op::MakerNoteTag0034Item28,  "maker-note-tag-0034-item-28", "item 28 of maker-note tag 0x0034, else items 120 and 121 of tag 0x0011"},
    {Op::MakerNoteTag0011Item3,   "maker-note-tag-0011-item-3",  "item 3 of maker-note tag 0x0011, else the movie's VKCV version"},
    {Op::MakerNoteTag0011Item130, "maker-note-tag-0011-item-130","item 130 of maker-note tag 0x0011"},
    {Op::GpsBlock,                "gps-block",                   "the GPS block (179 bytes): position, altitude, time, direction"},
    {Op::GpsRemoval,              "gps-removal",                 "removal of the GPS data"},
    {Op::MakerNoteModelValue,     "maker-note-model-value",      "the maker-note value chosen by the camera's model class"},
    {Op::MakerNoteIdentifier,     "maker-note-identifier",       "maker-note tag 0x0033 as 32 hexadecimal digits"},
    {Op::ExposureTime,            "exposure-time",               "the exposure time"},
    {Op::FNumber,                 "f-number",                    "the f-number"},
    {Op::ExposureBias,            "exposure-bias",               "the exposure bias"},
    {Op::LensModel,               "lens-model",                  "the lens model name"},
    {Op::FocalLength,             "focal-length",                "the focal length"},
    {Op::Flash,                   "flash",                       "the flash value"},
    {Op::WhiteBalance,            "white-balance",               "the white balance value"},
    {Op::IsoSensitivity,          "iso-sensitivity",             "the ISO sensitivity"},
    {Op::Artist,                  "artist",                      "the artist text"},
    {Op::Copyright,               "copyright",                   "the copyright text"},
    {Op::MakerNoteRatio,          "maker-note-ratio",            "a maker-note ratio as a rational over 1000"},
    {Op::Collections,             "collections",                 "the XMP collections"},
    {Op::ImageRegions,            "image-regions",               "the XMP image regions"},
    {Op::LocationCreated,         "location-created",            "the XMP location the image was created at"},
    {Op::Subjects,                "subjects",                    "the XMP subject keywords"},
    {Op::MakerNoteTag0028,        "maker-note-tag-0028",         "the 16 bytes of maker-note tag 0x0028"},
    {Op::ColorSpaceCodeA,         "color-space-code-a",          "the colour space code, encode only"},
    {Op::ColorSpaceCodeB,         "color-space-code-b",          "the colour space code, encode only (second operation)"},
    {Op::FocalPlaneResolution,    "focal-plane-resolution",      "the focal plane resolution and its unit"},
    {Op::LocationName,            "location-name",               "the QuickTime location name"},
    {Op::ExifVersion,             "exif-version",                "the EXIF version"},
    {Op::MovieIdentifiers,        "movie-identifiers",           "the movie's identifier record"},
    {Op::PrivacyRemoval,          "privacy-removal",             "removal of the identifying and locating data"},
    {Op::LocationNotes,           "location-notes",              "the 3GPP location box's language and notes"},
    {Op::BodySerialNumber,        "body-serial-number",          "the camera body's serial number"},
    {Op::XmpPacket,               "xmp-packet",                  "the XMP packet's bytes"},
    {Op::UserComment,             "user-comment",                "the EXIF user comment"},
    {Op::Resolution,              "resolution",                  "the image resolution and its unit"},
    {Op::App1SegmentPadded,       "app1-segment-padded",         "the APP1 segment's bytes after a 6-byte gap"},
    {Op::GpsBlockExtended,        "gps-block-extended",          "the extended GPS block (199 bytes)"},
    {Op::ModelNameQuery,          "model-name-query",            "value query: the camera model"},
    {Op::DateTakenQuery,          "date-taken-query",            "value query: when the picture was taken, as text"},
    {Op::CameraOwnerQuery,        "camera-owner-query",          "value query: the camera owner's name"},
    {Op::ShutterSpeedQuery,       "shutter-speed-query",         "value query: shutter speed and exposure time"},
    {Op::ApertureQuery,           "aperture-query",              "value query: f-number and aperture value"},
    {Op::ExposureBiasQuery,       "exposure-bias-query",         "value query: the exposure bias"},
    {Op::IsoSpeedQuery,           "iso-speed-query",             "value query: the ISO sensitivity"},
    {Op::FocalLengthQuery,        "focal-length-query",          "value query: focal length and lens range"},
    {Op::ImageSizeQuery,          "image-size-query",            "value query: the image size summary"},
    {Op::FixedValueA,             "fixed-value-a",               "value query: a fixed test value"},
    {Op::FixedValueB,             "fixed-value-b",               "value query: a second fixed test value"},
    {Op::FlashQuery,              "flash-query",                 "value query: the flash value"},
    {Op::ColorQuery,              "color-query",                 "value query: the colour description"},
    {Op::GpsSummaryQuery,         "gps-summary-query",           "value query: the GPS values of the EXIF GPS directory"},
    {Op::GpsSummaryQuery157,      "gps-summary-query-157",       "value query: the GPS summary (operation 0x40000157)"},
    {Op::GpsSummaryQuery158,      "gps-summary-query-158",       "value query: the GPS summary (operation 0x40000158)"},
    {Op::GpsSummaryQuery159,      "gps-summary-query-159",       "value query: the GPS summary (operation 0x40000159)"},
    {Op::GpsSummaryQuery15A,      "gps-summary-query-15a",       "value query: the GPS summary (operation 0x4000015A)"},
    {Op::GpsSummaryQuery15B,      "gps-summary-query-15b",       "value query: the GPS summary (operation 0x4000015B)"},
    {Op::ArtistQuery,             "artist-query",                "value query: the artist text"},
    {Op::CopyrightQuery,          "copyright-query",             "value query: the copyright text"},
};
// clang-format on

// The entry of an operation code, or null when the policy has no such operation.
constexpr const OperationInfo* findOperation(std::uint32_t value) {
    // Linear scan that returns the first match, so of two rows with the same code the later one
    // could not be reached. Being constexpr, it can also run at compile time, for example to check
    // a code in a static_assert. The result points into kOperations and lives as long as the
    // program; there is nothing to free.
    for (const OperationInfo& info : kOperations)
        if (code(info.op) == value) return &info;
    // Reached for a hole such as 0x8000000B as well as for a number from elsewhere; callers have
    // to test the pointer before reading the entry.
    return nullptr;
}

// The entry of a kebab-case name, or null.
constexpr const OperationInfo* findOperation(std::string_view name) {
    // The comparison is exact and case-sensitive: "f-number" finds Op::FNumber, "F-Number" finds
    // nothing. An integer argument selects the overload above, text selects this one.
    for (const OperationInfo& info : kOperations)
        if (info.name == name) return &info;
    return nullptr;
}

// Goes through the numeric lookup, so a value cast from an unlisted number gives an empty view
// instead of a null dereference. Otherwise the view refers to a string literal in the table and
// stays valid.
constexpr std::string_view operationName(Op op) {
    const OperationInfo* info = findOperation(code(op));
    return info != nullptr ? info->name : std::string_view{};
}

// One row of kFormats, pairing a format code with its short name. Family and exact codes share the
// table, and the names do not tell them apart by a rule: "jpeg" is the exact code 0x203 and its
// family is "jpeg-family", while "tiff" is the family 0x300.
struct FormatInfo {
    Format format;
    std::string_view name;
};

// clang-format off
inline constexpr FormatInfo kFormats[] = {
    {Format::RawFamily, "raw"},              {Format::RawZpx, "raw-zpx"},
    {Format::RawIfd0Thumbnail, "raw-10f"},   {Format::RawIfd1Thumbnail, "raw-110"},
    {Format::JpegFamily, "jpeg-family"},     {Format::JpegPlain, "jpeg-202"},
    {Format::Jpeg, "jpeg"},                  {Format::JpegWhole204, "jpeg-204"},
    {Format::JpegCamera205, "jpeg-205"},     {Format::JpegCamera206, "jpeg-206"},
    {Format::JpegWhole207, "jpeg-207"},      {Format::TiffFamily, "tiff"},
    {Format::Tiff308, "tiff-308"},           {Format::Tiff309, "tiff-309"},
    {Format::TiffCamera30A, "tiff-30a"},     {Format::TiffCamera30B, "tiff-30b"},
    {Format::QuickTimeFamily, "quicktime"},  {Format::QuickTime613, "quicktime-613"},
    {Format::QuickTimeMovie, "quicktime-movie"}, {Format::Mp4Family, "mp4"},
    {Format::Mp4Movie, "mp4-movie"},         {Format::ThmFamily, "thm-raw"},
};
// clang-format on

constexpr const FormatInfo* findFormat(std::uint32_t value) {
    // Matches the full code and does not fall back to the family: 0x312 gives null although its
    // family is listed. For the family's row the caller passes code(familyOf(0x312)), which is
    // 0x300 and finds "tiff".
    for (const FormatInfo& info : kFormats)
        if (code(info.format) == value) return &info;
    return nullptr;
}

// Goes from a short name back to its code: "raw-10f" leads to 0x10F. Hexadecimal letters in the
// names are lower case and the comparison is exact, so "raw-10F" finds nothing.
constexpr const FormatInfo* findFormat(std::string_view name) {
    for (const FormatInfo& info : kFormats)
        if (info.name == name) return &info;
    return nullptr;
}

}  // namespace cip
