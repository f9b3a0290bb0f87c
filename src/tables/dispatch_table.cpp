// The built-in dispatch table: operation, format and sub-key select a rule list. The lookup
// takes the first match, so the order within an operation is binding: exact formats before
// families, families before any format, sub-key entries before the plain entry of a format.
#include "tables/dispatch_table.h"

#include <iterator>

#include "tables/lists/lists.h"

namespace ipPolicyNs {

// clang-format off
constinit const DispatchEntry kDispatchTable[] = {
    entry(0x80000003, anyFormat(), kModelName),                                       // list 1
    entry(0x80000005, exact(0x205), kRelatedImageSize),                               // list 2
    entry(0x80000005, exact(0x613), kRelatedImageSize),                               // list 2
    entry(0x80000005, exact(0x614), kRelatedImageSize),                               // list 2
    entry(0x80000005, exact(0x816), kRelatedImageSize),                               // list 2
    entry(0x80000005, exact(0x206), kRelatedImageSize),                               // list 2
    entry(0x80000005, family(0x900), kRelatedImageSizeIfd),                           // list 3
    entry(0x80000005, anyFormat(), kRelatedImageSizeFrame),                           // list 4
    entry(0x80000008, exact(0x202), kThumbnailDataApp1),                              // list 5
    entry(0x80000008, exact(0x203), kThumbnailDataApp1),                              // list 5
    entry(0x80000008, exact(0x308), kThumbnailDataIfd1),                              // list 6
    entry(0x80000008, exact(0x309), kThumbnailDataIfd1),                              // list 6
    entry(0x80000008, exact(0x30A), kThumbnailDataIfd1),                              // list 6
    entry(0x80000008, exact(0x30B), kThumbnailDataIfd1),                              // list 6
    entry(0x80000008, exact(0x110), kThumbnailDataIfd1),                              // list 6
    entry(0x80000008, exact(0x10F), kThumbnailDataIfd0),                              // list 7
    entry(0x80000008, exact(0x204), kThumbnailDataWholeFile),                         // list 8
    entry(0x80000008, exact(0x205), kThumbnailDataWholeFile),                         // list 8
    entry(0x80000008, exact(0x206), kThumbnailDataWholeFile),                         // list 8
    entry(0x80000008, exact(0x207), kThumbnailDataWholeFile),                         // list 8
    entry(0x80000008, family(0x900), kThumbnailDataThm),                              // list 9
    entry(0x80000008, anyFormat(), kThumbnailDataAny),                                // list 10
    entry(0x80000006, exact(0x10E), kThumbnailSizeZpx),                               // list 11
    entry(0x80000006, exact(0x10F), kThumbnailSizeIfd0),                              // list 12
    entry(0x80000006, exact(0x204), kThumbnailSizeJpeg),                              // list 13
    entry(0x80000006, exact(0x205), kThumbnailSizeJpeg),                              // list 13
    entry(0x80000006, exact(0x206), kThumbnailSizeJpeg),                              // list 13
    entry(0x80000006, exact(0x207), kThumbnailSizeJpeg),                              // list 13
    entry(0x80000006, family(0x900), kThumbnailSizeThm),                              // list 14
    entry(0x80000006, anyFormat(), kThumbnailSizeIfd1),                               // list 15
    entry(0x80000009, exact(0x10E), kPreviewDataZpx),                                 // list 16
    entry(0x80000009, exact(0x202), kPreviewDataWholeFile),                           // list 17
    entry(0x80000009, exact(0x203), kPreviewDataWholeFile),                           // list 17
    entry(0x80000009, family(0x300), kPreviewDataTiff),                               // list 18
    entry(0x80000009, family(0x900), kPreviewDataPrvw),                               // list 19
    entry(0x80000009, anyFormat(), kPreviewDataIfd0),                                 // list 20
    entry(0x80000007, exact(0x10E), kPreviewSizeDeVarekPrivate),                      // list 21
    entry(0x80000007, exact(0x202), kPreviewSizeJpeg),                                // list 22
    entry(0x80000007, exact(0x203), kPreviewSizeJpeg),                                // list 22
    entry(0x80000007, family(0x900), kPreviewSizePrvw),                               // list 23
    entry(0x80000007, anyFormat(), kPreviewSizeIfd0),                                 // list 24
    entry(0x8000000E, anyFormat(), kOrientation),                                     // list 25
    entry(0x80000010, exact(0x203), kMakerNoteTag04),                                 // list 26
    entry(0x80000010, family(0x300), kMakerNoteTag04),                                // list 26
    entry(0x80000019, family(0x200), kMakerNoteTag01Item3),                           // list 27
    entry(0x8000002B, exact(0x203), kMakerNoteTag05Items),                            // list 28
    entry(0x8000000D, anyFormat(), kCaptureDateTime),                                 // list 29
    entry(0x80000038, exact(0x203), kExposureTime),                                   // list 30
    entry(0x80000039, exact(0x203), kFNumber),                                        // list 31
    entry(0x8000003A, anyFormat(), kExposureBias),                                    // list 32
    entry(0x8000003C, exact(0x203), kFocalLength),                                    // list 33
    entry(0x8000003D, exact(0x203), kFlash),                                          // list 34
    entry(0x8000003E, exact(0x203), kWhiteBalance),                                   // list 35
    entry(0x80000048, exact(0x203), kMakerNoteTag28),                                 // list 36
    entry(0x80000048, family(0x800), kMakerNoteTag28),                                // list 36
    entry(0x80000048, family(0x600), kMakerNoteTag28),                                // list 36
    entry(0x80000012, exact(0x614), kRatingMovie),                                    // list 37
    entry(0x80000012, exact(0x816), kRatingMovie),                                    // list 37
    entry(0x80000012, anyFormat(), kRatingXmp),                                       // list 38
    entry(0x80000055, anyFormat(), kUserComment),                                     // list 39
    entry(0x8000000F, exact(0x203), kCustomRendered),                                 // list 40
    entry(0x8000000F, family(0x300), kCustomRendered),                                // list 40
    entry(0x80000013, family(0x300), kColorSpaceRecord),                              // list 41
    entry(0x80000013, family(0x100), kColorSpaceRecord),                              // list 41
    entry(0x80000013, family(0x200), kColorSpaceRecord),                              // list 41
    entry(0x80000013, family(0x900), kColorSpaceRecord),                              // list 41
    entry(0x8000004A, anyFormat(), kColorSpaceCodeA),                                 // list 42
    entry(0x8000004B, anyFormat(), kColorSpaceCodeB),                                 // list 43
    entry(0x80000004, exact(0x10E), kMakerNameZpx),                                   // list 44
    entry(0x80000004, anyFormat(), kMakerName),                                       // list 45
    entry(0x8000004E, anyFormat(), kExifVersion),                                     // list 46
    entry(0x80000015, family(0x200), kIccProfileJpeg),                                // list 47
    entry(0x80000015, family(0x300), kIccProfileTiff),                                // list 48
    entry(0x40000016, anyFormat(), kFixedValueA),                                     // list 49
    entry(0x40000017, anyFormat(), kFixedValueB),                                     // list 50
    entry(0x8000002E, family(0x600), kMakerNoteTag34Item28),                          // list 51
    entry(0x8000002E, family(0x800), kMakerNoteTag34Item28),                          // list 51
    entry(0x8000002E, exact(0x205), kMakerNoteTag34Item28),                           // list 51
    entry(0x8000002E, exact(0x206), kMakerNoteTag34Item28),                           // list 51
    entry(0x8000002F, family(0x600), kMakerNoteTag11Item3),                           // list 52
    entry(0x8000002F, family(0x800), kMakerNoteTag11Item3),                           // list 52
    entry(0x8000002F, exact(0x205), kMakerNoteTag11Item3),                            // list 52
    entry(0x8000002F, exact(0x206), kMakerNoteTag11Item3),                            // list 52
    entry(0x80000042, family(0x800), kMakerNoteTag34Value),                           // list 53
    entry(0x80000042, family(0x600), kMakerNoteTag34Value),                           // list 53
    entry(0x80000042, exact(0x205), kMakerNoteTag34Value),                            // list 53
    entry(0x80000042, exact(0x206), kMakerNoteTag34Value),                            // list 53
    entry(0x80000034, exact(0x203), kGpsRecordExif),                                  // list 54
    entry(0x80000034, exact(0x110), kGpsRecordExif),                                  // list 54
    entry(0x80000034, exact(0x206), kGpsRecordExif),                                  // list 54
    entry(0x80000034, exact(0x30A), kGpsRecordExif),                                  // list 54
    entry(0x80000034, exact(0x30B), kGpsRecordExif),                                  // list 54
    entry(0x80000034, family(0x900), kGpsRecordExif),                                 // list 54
    entry(0x80000034, withSubKey(exact(0x614), 0x80000327), kGpsRecordExif),          // list 54
    entry(0x80000034, withSubKey(exact(0x614), 0x80000404), kGpsRecordExif),          // list 54
    entry(0x80000034, exact(0x614), kGpsRecordQuickTime),                             // list 55
    entry(0x80000034, exact(0x816), kGpsRecordLoci),                                  // list 56
    entry(0x80000035, exact(0x203), kGpsRemovalExif),                                 // list 57
    entry(0x80000035, exact(0x110), kGpsRemovalExif),                                 // list 57
    entry(0x80000035, exact(0x206), kGpsRemovalExif),                                 // list 57
    entry(0x80000035, exact(0x30A), kGpsRemovalExif),                                 // list 57
    entry(0x80000035, exact(0x30B), kGpsRemovalExif),                                 // list 57
    entry(0x80000035, withSubKey(exact(0x614), 0x80000327), kGpsRemovalExif),         // list 57
    entry(0x80000035, withSubKey(exact(0x614), 0x80000404), kGpsRemovalExif),         // list 57
    entry(0x80000035, exact(0x614), kGpsRemovalQuickTime),                            // list 58
    entry(0x80000035, exact(0x816), kGpsRemovalLoci),                                 // list 59
    entry(0x80000059, exact(0x203), kGpsRecordExtendedExif),                          // list 60
    entry(0x80000059, exact(0x110), kGpsRecordExtendedExif),                          // list 60
    entry(0x80000059, exact(0x206), kGpsRecordExtendedExif),                          // list 60
    entry(0x80000059, exact(0x30A), kGpsRecordExtendedExif),                          // list 60
    entry(0x80000059, exact(0x30B), kGpsRecordExtendedExif),                          // list 60
    entry(0x80000059, family(0x900), kGpsRecordExtendedExif),                         // list 60
    entry(0x80000059, withSubKey(exact(0x614), 0x80000327), kGpsRecordExtendedExif),  // list 60
    entry(0x80000059, withSubKey(exact(0x614), 0x80000404), kGpsRecordExtendedExif),  // list 60
    entry(0x80000059, exact(0x614), kGpsRecordExtendedQuickTime),                     // list 61
    entry(0x80000059, exact(0x816), kGpsRecordExtendedLoci),                          // list 62
    entry(0x80000017, family(0x200), kJpegFrameInfo),                                 // list 63
    entry(0x80000018, family(0x200), kThumbnailFrameInfo),                            // list 64
    entry(0x8000003B, exact(0x203), kLensModel),                                      // list 65
    entry(0x8000003B, family(0x300), kLensModel),                                     // list 65
    entry(0x80000011, family(0x300), kDescription),                                   // list 66
    entry(0x80000011, family(0x100), kDescription),                                   // list 66
    entry(0x80000011, family(0x900), kDescription),                                   // list 66
    entry(0x80000011, exact(0x203), kDescription),                                    // list 66
    entry(0x80000011, exact(0x202), kDescription),                                    // list 66
    entry(0x80000043, family(0x100), kMwgCollections),                                // list 67
    entry(0x80000043, exact(0x202), kMwgCollections),                                 // list 67
    entry(0x80000043, exact(0x203), kMwgCollections),                                 // list 67
    entry(0x80000043, family(0x300), kMwgCollections),                                // list 67
    entry(0x80000045, exact(0x202), kMwgRegions),                                     // list 68
    entry(0x80000045, exact(0x203), kMwgRegions),                                     // list 68
    entry(0x80000045, family(0x300), kMwgRegions),                                    // list 68
    entry(0x80000045, exact(0x110), kMwgRegions),                                     // list 68
    entry(0x80000045, family(0x900), kMwgRegions),                                    // list 68
    entry(0x80000047, family(0x100), kDcSubject),                                     // list 69
    entry(0x80000047, family(0x900), kDcSubject),                                     // list 69
    entry(0x80000047, exact(0x202), kDcSubject),                                      // list 69
    entry(0x80000047, exact(0x203), kDcSubject),                                      // list 69
    entry(0x80000047, family(0x300), kDcSubject),                                     // list 69
    entry(0x80000046, exact(0x110), kIptcLocationCreated),                            // list 70
    entry(0x80000046, family(0x900), kIptcLocationCreated),                           // list 70
    entry(0x80000046, exact(0x202), kIptcLocationCreated),                            // list 70
    entry(0x80000046, exact(0x203), kIptcLocationCreated),                            // list 70
    entry(0x80000046, family(0x300), kIptcLocationCreated),                           // list 70
    entry(0x80000040, exact(0x203), kArtist),                                         // list 71
    entry(0x80000041, exact(0x203), kCopyright),                                      // list 72
    entry(0x8000000C, family(0x200), kApp1Segment),                                   // list 73
    entry(0x80000058, family(0x200), kApp1SegmentPadded),                             // list 74
    entry(0x80000001, anyFormat(), kFileTypeCode),                                    // list 75
    entry(0x80000002, anyFormat(), kFileSubtypeCode),                                 // list 76
    entry(0x8000003F, exact(0x203), kIsoSensitivity),                                 // list 77
    entry(0x8000003F, exact(0x816), kIsoSensitivity),                                 // list 77
    entry(0x8000004C, exact(0x203), kFocalPlaneResolution),                           // list 78
    entry(0x8000004C, exact(0x30A), kFocalPlaneResolution),                           // list 78
    entry(0x8000004C, exact(0x30B), kFocalPlaneResolution),                           // list 78
    entry(0x8000004D, exact(0x614), kLocationName),                                   // list 79
    entry(0x8000000A, exact(0x10E), kDeVarekPrivateTag1039),                          // list 80
    entry(0x8000000A, exact(0x203), kMakerNoteTag13),                                 // list 81
    entry(0x8000000A, exact(0x30A), kMakerNoteTag13),                                 // list 81
    entry(0x8000000A, exact(0x30B), kMakerNoteTag13),                                 // list 81
    entry(0x80000032, exact(0x614), kMakerNoteTag11Item130),                          // list 82
    entry(0x80000032, exact(0x816), kMakerNoteTag11Item130),                          // list 82
    entry(0x8000004F, exact(0x614), kVkfbIdentifiers),                                // list 83
    entry(0x8000004F, exact(0x816), kVkfbIdentifiers),                                // list 83
    entry(0x80000050, exact(0x202), kPrivacyTags),                                    // list 84
    entry(0x80000050, exact(0x203), kPrivacyTags),                                    // list 84
    entry(0x80000050, exact(0x614), kPrivacyTags),                                    // list 84
    entry(0x80000050, exact(0x816), kPrivacyTags),                                    // list 84
    entry(0x80000051, exact(0x816), kLociNotes),                                      // list 85
    entry(0x80000054, anyFormat(), kXmpPacket),                                       // list 86
    entry(0x80000057, exact(0x203), kResolution),                                     // list 87
    entry(0x80000057, exact(0x30A), kResolution),                                     // list 87
    entry(0x80000057, exact(0x30B), kResolution),                                     // list 87
    entry(0x80000036, anyFormat(), kMakerNoteTag2E),                                  // list 88
    entry(0x80000037, anyFormat(), kMakerNoteTag33Hex),                               // list 89
    entry(0x80000052, anyFormat(), kBodySerialNumber),                                // list 90
    entry(0x40000002, anyFormat(), kModelNameQuery),                                  // list 91
    entry(0x40000004, anyFormat(), kDateTimeOriginalQuery),                           // list 92
    entry(0x40000009, anyFormat(), kShutterSpeedQuery),                               // list 93
    entry(0x4000000A, anyFormat(), kApertureQuery),                                   // list 94
    entry(0x4000000C, anyFormat(), kExposureBiasQuery),                               // list 95
    entry(0x4000000D, anyFormat(), kIsoSpeedQuery),                                   // list 96
    entry(0x40000011, anyFormat(), kFocalLengthQuery),                                // list 97
    entry(0x40000014, anyFormat(), kImageSizeQuery),                                  // list 98
    entry(0x40000019, anyFormat(), kFlashQuery),                                      // list 99
    entry(0x40000026, anyFormat(), kColorSpaceQuery),                                 // list 100
    entry(0x40000039, anyFormat(), kGpsSummaryQuery),                                 // list 101
    entry(0x40000157, anyFormat(), kGpsSummaryQuery),                                 // list 101
    entry(0x40000158, anyFormat(), kGpsSummaryQuery),                                 // list 101
    entry(0x40000159, anyFormat(), kGpsSummaryQuery),                                 // list 101
    entry(0x4000015A, anyFormat(), kGpsSummaryQuery),                                 // list 101
    entry(0x4000015B, anyFormat(), kGpsSummaryQuery),                                 // list 101
    entry(0x40000041, anyFormat(), kArtistQuery),                                     // list 102
    entry(0x40000042, anyFormat(), kCopyrightQuery),                                  // list 103
    entry(0x40000005, anyFormat(), kCameraOwnerNameQuery),                            // list 104
};
// clang-format on

constinit const std::uint32_t kDispatchEntryCount = std::size(kDispatchTable);

}  // namespace ipPolicyNs
