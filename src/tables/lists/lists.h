// Every rule list of the built-in policy, declared in one place. The lists live in a file per
// family of operations beside this header.
#pragma once

#include "tables/rule_record.h"

namespace ipPolicyNs {

// clang-format off
// identity.cpp: Texts that name the camera, the lens and the author.
extern const RuleRecord kModelName[];  // list 1: model-name (operation 0x80000003), any format
extern const RuleRecord kMakerNameZpx[];  // list 44: maker-name (operation 0x80000004), format 0x10E
extern const RuleRecord kMakerName[];  // list 45: maker-name (operation 0x80000004), any format
extern const RuleRecord kLensModel[];  // list 65: lens-model (operation 0x8000003B), formats 0x203, 0x3xx
extern const RuleRecord kArtist[];  // list 71: artist (operation 0x80000040), format 0x203
extern const RuleRecord kCopyright[];  // list 72: copyright (operation 0x80000041), format 0x203
extern const RuleRecord kBodySerialNumber[];  // list 90: body-serial-number (operation 0x80000052), any format

// image_size.cpp: Image dimensions and frame information.
extern const RuleRecord kRelatedImageSize[];  // list 2: image-size (operation 0x80000005), formats 0x205, 0x613, 0x614, 0x816, 0x206
extern const RuleRecord kRelatedImageSizeIfd[];  // list 3: image-size (operation 0x80000005), format 0x9xx
extern const RuleRecord kRelatedImageSizeFrame[];  // list 4: image-size (operation 0x80000005), any format
extern const RuleRecord kJpegFrameInfo[];  // list 63: frame-info (operation 0x80000017), format 0x2xx
extern const RuleRecord kThumbnailFrameInfo[];  // list 64: thumbnail-frame-info (operation 0x80000018), format 0x2xx

// image_data.cpp: Thumbnail and preview image data.
extern const RuleRecord kThumbnailDataApp1[];  // list 5: thumbnail-data (operation 0x80000008), formats 0x202, 0x203
extern const RuleRecord kThumbnailDataIfd1[];  // list 6: thumbnail-data (operation 0x80000008), formats 0x308, 0x309, 0x30A, 0x30B, 0x110
extern const RuleRecord kThumbnailDataIfd0[];  // list 7: thumbnail-data (operation 0x80000008), format 0x10F
extern const RuleRecord kThumbnailDataWholeFile[];  // list 8: thumbnail-data (operation 0x80000008), formats 0x204, 0x205, 0x206, 0x207
extern const RuleRecord kThumbnailDataThm[];  // list 9: thumbnail-data (operation 0x80000008), format 0x9xx
extern const RuleRecord kThumbnailDataAny[];  // list 10: thumbnail-data (operation 0x80000008), any format
extern const RuleRecord kPreviewDataZpx[];  // list 16: preview-data (operation 0x80000009), format 0x10E
extern const RuleRecord kPreviewDataWholeFile[];  // list 17: preview-data (operation 0x80000009), formats 0x202, 0x203
extern const RuleRecord kPreviewDataTiff[];  // list 18: preview-data (operation 0x80000009), format 0x3xx
extern const RuleRecord kPreviewDataPrvw[];  // list 19: preview-data (operation 0x80000009), format 0x9xx
extern const RuleRecord kPreviewDataIfd0[];  // list 20: preview-data (operation 0x80000009), any format

// thumbnail_size.cpp: Thumbnail and preview dimensions (operations 0x80000006 and 0x80000007).
extern const RuleRecord kThumbnailSizeZpx[];  // list 11: thumbnail-size (operation 0x80000006), format 0x10E
extern const RuleRecord kThumbnailSizeIfd0[];  // list 12: thumbnail-size (operation 0x80000006), format 0x10F
extern const RuleRecord kThumbnailSizeJpeg[];  // list 13: thumbnail-size (operation 0x80000006), formats 0x204, 0x205, 0x206, 0x207
extern const RuleRecord kThumbnailSizeThm[];  // list 14: thumbnail-size (operation 0x80000006), format 0x9xx
extern const RuleRecord kThumbnailSizeIfd1[];  // list 15: thumbnail-size (operation 0x80000006), any format
extern const RuleRecord kPreviewSizeDeVarekPrivate[];  // list 21: preview-size (operation 0x80000007), format 0x10E
extern const RuleRecord kPreviewSizeJpeg[];  // list 22: preview-size (operation 0x80000007), formats 0x202, 0x203
extern const RuleRecord kPreviewSizePrvw[];  // list 23: preview-size (operation 0x80000007), format 0x9xx
extern const RuleRecord kPreviewSizeIfd0[];  // list 24: preview-size (operation 0x80000007), any format

// orientation.cpp: Orientation.
extern const RuleRecord kOrientation[];  // list 25: orientation (operation 0x8000000E), any format

// maker_note.cpp: Values read from maker notes and private directories.
extern const RuleRecord kMakerNoteTag04[];  // list 26: camera-rotation (operation 0x80000010), formats 0x203, 0x3xx
extern const RuleRecord kMakerNoteTag01Item3[];  // list 27: maker-note-tag-0001-item-3 (operation 0x80000019), format 0x2xx
extern const RuleRecord kMakerNoteTag05Items[];  // list 28: maker-note-tag-0005 (operation 0x8000002B), format 0x203
extern const RuleRecord kMakerNoteTag28[];  // list 36: maker-note-tag-0028 (operation 0x80000048), formats 0x203, 0x8xx, 0x6xx
extern const RuleRecord kMakerNoteTag34Item28[];  // list 51: maker-note-tag-0034-item-28 (operation 0x8000002E), formats 0x6xx, 0x8xx, 0x205, 0x206
extern const RuleRecord kMakerNoteTag11Item3[];  // list 52: maker-note-tag-0011-item-3 (operation 0x8000002F), formats 0x6xx, 0x8xx, 0x205, 0x206
extern const RuleRecord kMakerNoteTag34Value[];  // list 53: maker-note-ratio (operation 0x80000042), formats 0x8xx, 0x6xx, 0x205, 0x206
extern const RuleRecord kDeVarekPrivateTag1039[];  // list 80: maker-note-tag-0013 (operation 0x8000000A), format 0x10E
extern const RuleRecord kMakerNoteTag13[];  // list 81: maker-note-tag-0013 (operation 0x8000000A), formats 0x203, 0x30A, 0x30B
extern const RuleRecord kMakerNoteTag11Item130[];  // list 82: maker-note-tag-0011-item-130 (operation 0x80000032), formats 0x614, 0x816
extern const RuleRecord kMakerNoteTag2E[];  // list 88: maker-note-model-value (operation 0x80000036), any format
extern const RuleRecord kMakerNoteTag33Hex[];  // list 89: maker-note-identifier (operation 0x80000037), any format

// capture_time.cpp: Capture date and time.
extern const RuleRecord kCaptureDateTime[];  // list 29: capture-time (operation 0x8000000D), any format

// camera_settings.cpp: Camera settings of the EXIF directory.
extern const RuleRecord kExposureTime[];  // list 30: exposure-time (operation 0x80000038), format 0x203
extern const RuleRecord kFNumber[];  // list 31: f-number (operation 0x80000039), format 0x203
extern const RuleRecord kExposureBias[];  // list 32: exposure-bias (operation 0x8000003A), any format
extern const RuleRecord kFocalLength[];  // list 33: focal-length (operation 0x8000003C), format 0x203
extern const RuleRecord kFlash[];  // list 34: flash (operation 0x8000003D), format 0x203
extern const RuleRecord kWhiteBalance[];  // list 35: white-balance (operation 0x8000003E), format 0x203
extern const RuleRecord kCustomRendered[];  // list 40: custom-rendered (operation 0x8000000F), formats 0x203, 0x3xx
extern const RuleRecord kIsoSensitivity[];  // list 77: iso-sensitivity (operation 0x8000003F), formats 0x203, 0x816

// rating.cpp: Ratings.
extern const RuleRecord kRatingMovie[];  // list 37: rating (operation 0x80000012), formats 0x614, 0x816
extern const RuleRecord kRatingXmp[];  // list 38: rating (operation 0x80000012), any format

// descriptions.cpp: User comment and description.
extern const RuleRecord kUserComment[];  // list 39: user-comment (operation 0x80000055), any format
extern const RuleRecord kDescription[];  // list 66: description (operation 0x80000011), formats 0x3xx, 0x1xx, 0x9xx, 0x203, 0x202

// color_space.cpp: Colour space.
extern const RuleRecord kColorSpaceRecord[];  // list 41: color-space (operation 0x80000013), formats 0x3xx, 0x1xx, 0x2xx, 0x9xx
extern const RuleRecord kColorSpaceCodeA[];  // list 42: color-space-code-a (operation 0x8000004A), any format
extern const RuleRecord kColorSpaceCodeB[];  // list 43: color-space-code-b (operation 0x8000004B), any format

// file_type.cpp: File type, subtype and EXIF version.
extern const RuleRecord kExifVersion[];  // list 46: exif-version (operation 0x8000004E), any format
extern const RuleRecord kFileTypeCode[];  // list 75: file-type (operation 0x80000001), any format
extern const RuleRecord kFileSubtypeCode[];  // list 76: file-subtype (operation 0x80000002), any format

// icc_profile.cpp: ICC profiles (operation 0x80000015).
extern const RuleRecord kIccProfileJpeg[];  // list 47: icc-profile (operation 0x80000015), format 0x2xx
extern const RuleRecord kIccProfileTiff[];  // list 48: icc-profile (operation 0x80000015), format 0x3xx

// value_queries.cpp: Value queries (operations 0x4000xxxx): one group each, encode only.
extern const RuleRecord kFixedValueA[];  // list 49: fixed-value-a (operation 0x40000016), any format
extern const RuleRecord kFixedValueB[];  // list 50: fixed-value-b (operation 0x40000017), any format
extern const RuleRecord kModelNameQuery[];  // list 91: model-name-query (operation 0x40000002), any format
extern const RuleRecord kDateTimeOriginalQuery[];  // list 92: date-taken-query (operation 0x40000004), any format
extern const RuleRecord kShutterSpeedQuery[];  // list 93: shutter-speed-query (operation 0x40000009), any format
extern const RuleRecord kApertureQuery[];  // list 94: aperture-query (operation 0x4000000A), any format
extern const RuleRecord kExposureBiasQuery[];  // list 95: exposure-bias-query (operation 0x4000000C), any format
extern const RuleRecord kIsoSpeedQuery[];  // list 96: iso-speed-query (operation 0x4000000D), any format
extern const RuleRecord kFocalLengthQuery[];  // list 97: focal-length-query (operation 0x40000011), any format
extern const RuleRecord kImageSizeQuery[];  // list 98: image-size-query (operation 0x40000014), any format
extern const RuleRecord kFlashQuery[];  // list 99: flash-query (operation 0x40000019), any format
extern const RuleRecord kColorSpaceQuery[];  // list 100: color-query (operation 0x40000026), any format
extern const RuleRecord kGpsSummaryQuery[];  // list 101: gps-summary-query (operations 0x40000039, 0x40000157, 0x40000158, 0x40000159, 0x4000015A, 0x4000015B), any format
extern const RuleRecord kArtistQuery[];  // list 102: artist-query (operation 0x40000041), any format
extern const RuleRecord kCopyrightQuery[];  // list 103: copyright-query (operation 0x40000042), any format
extern const RuleRecord kCameraOwnerNameQuery[];  // list 104: camera-owner-query (operation 0x40000005), any format

// gps.cpp: GPS records and their removal.
extern const RuleRecord kGpsRecordExif[];  // list 54: gps-block (operation 0x80000034), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x9xx, 0x614 with sub-key 0x80000327, 0x614 with sub-key 0x80000404
extern const RuleRecord kGpsRecordQuickTime[];  // list 55: gps-block (operation 0x80000034), format 0x614
extern const RuleRecord kGpsRecordLoci[];  // list 56: gps-block (operation 0x80000034), format 0x816
extern const RuleRecord kGpsRemovalExif[];  // list 57: gps-removal (operation 0x80000035), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x614 with sub-key 0x80000327, 0x614 with sub-key 0x80000404
extern const RuleRecord kGpsRemovalQuickTime[];  // list 58: gps-removal (operation 0x80000035), format 0x614
extern const RuleRecord kGpsRemovalLoci[];  // list 59: gps-removal (operation 0x80000035), format 0x816
extern const RuleRecord kGpsRecordExtendedExif[];  // list 60: gps-block-extended (operation 0x80000059), formats 0x203, 0x110, 0x206, 0x30A, 0x30B, 0x9xx, 0x614 with sub-key 0x80000327, 0x614 with sub-key 0x80000404
extern const RuleRecord kGpsRecordExtendedQuickTime[];  // list 61: gps-block-extended (operation 0x80000059), format 0x614
extern const RuleRecord kGpsRecordExtendedLoci[];  // list 62: gps-block-extended (operation 0x80000059), format 0x816

// xmp_structures.cpp: XMP structures.
extern const RuleRecord kMwgCollections[];  // list 67: collections (operation 0x80000043), formats 0x1xx, 0x202, 0x203, 0x3xx
extern const RuleRecord kMwgRegions[];  // list 68: image-regions (operation 0x80000045), formats 0x202, 0x203, 0x3xx, 0x110, 0x9xx
extern const RuleRecord kDcSubject[];  // list 69: subjects (operation 0x80000047), formats 0x1xx, 0x9xx, 0x202, 0x203, 0x3xx
extern const RuleRecord kIptcLocationCreated[];  // list 70: location-created (operation 0x80000046), formats 0x110, 0x9xx, 0x202, 0x203, 0x3xx

// segments.cpp: Raw segment and packet bytes.
extern const RuleRecord kApp1Segment[];  // list 73: app1-segment (operation 0x8000000C), format 0x2xx
extern const RuleRecord kApp1SegmentPadded[];  // list 74: app1-segment-padded (operation 0x80000058), format 0x2xx
extern const RuleRecord kXmpPacket[];  // list 86: xmp-packet (operation 0x80000054), any format

// resolution.cpp: Image and focal-plane resolution.
extern const RuleRecord kFocalPlaneResolution[];  // list 78: focal-plane-resolution (operation 0x8000004C), formats 0x203, 0x30A, 0x30B
extern const RuleRecord kResolution[];  // list 87: resolution (operation 0x80000057), formats 0x203, 0x30A, 0x30B

// movie_location.cpp: Location texts of movies.
extern const RuleRecord kLocationName[];  // list 79: location-name (operation 0x8000004D), format 0x614
extern const RuleRecord kLociNotes[];  // list 85: location-notes (operation 0x80000051), format 0x816

// identifiers.cpp: Identifiers and privacy removal.
extern const RuleRecord kVkfbIdentifiers[];  // list 83: movie-identifiers (operation 0x8000004F), formats 0x614, 0x816
extern const RuleRecord kPrivacyTags[];  // list 84: privacy-removal (operation 0x80000050), formats 0x202, 0x203, 0x614, 0x816
// clang-format on

}  // namespace ipPolicyNs
