// Names of the rule callbacks, for the operations reference. A callback missing here shows
// as "unnamed" in `meridel ops --markdown`, and the reference test fails.
#include <map>

#include "meridel/records/rule_table.h"

#include "rules/image/camera_queries.h"
#include "rules/image/capture_time.h"
#include "rules/image/color_space.h"
#include "rules/image/dimensions.h"
#include "rules/image/identity.h"
#include "rules/image/image_data.h"
#include "rules/image/maker_notes.h"
#include "rules/image/orientation.h"
#include "rules/location/date_gps_values.h"
#include "rules/location/exposure.h"
#include "rules/location/gps_loci.h"
#include "rules/location/gps_quicktime.h"
#include "rules/location/gps_record.h"
#include "rules/location/identifiers.h"
#include "rules/location/rating.h"
#include "rules/location/xmp_regions.h"
#include "rules/location/xmp_structures.h"

namespace meridel::tables {

const char* CallbackName(RuleCallback callback) {
    static const std::map<RuleCallback, const char*> names = {
        {ipRulesNs::RuleAperture, "RuleAperture"},
        {ipRulesNs::RuleApertureValueEncode, "RuleApertureValueEncode"},
        {ipRulesNs::RuleBodySerialNumber, "RuleBodySerialNumber"},
        {ipRulesNs::RuleCameraOwnerName, "RuleCameraOwnerName"},
        {ipRulesNs::RuleCaptureDateTimeExif, "RuleCaptureDateTimeExif"},
        {ipRulesNs::RuleCaptureDateTimeImageProp, "RuleCaptureDateTimeImageProp"},
        {ipRulesNs::RuleCaptureTimeZero, "RuleCaptureTimeZero"},
        {ipRulesNs::RuleCoerceToUInt16, "RuleCoerceToUInt16"},
        {ipRulesNs::RuleColorSpace, "RuleColorSpace"},
        {ipRulesNs::RuleColorSpaceQuery, "RuleColorSpaceQuery"},
        {ipRulesNs::RuleColorSpaceRecord, "RuleColorSpaceRecord"},
        {ipRulesNs::RuleCustomRenderedDecode, "RuleCustomRenderedDecode"},
        {ipRulesNs::RuleDateTimeOriginal, "RuleDateTimeOriginal"},
        {ipRulesNs::RuleDcCreator, "RuleDcCreator"},
        {ipRulesNs::RuleDcSubject, "RuleDcSubject"},
        {ipRulesNs::RuleDeVarekPrivateSize, "RuleDeVarekPrivateSize"},
        {ipRulesNs::RuleDescription, "RuleDescription"},
        {ipRulesNs::RuleExposureBias, "RuleExposureBias"},
        {ipRulesNs::RuleExposureBiasEncode, "RuleExposureBiasEncode"},
        {ipRulesNs::RuleExposureTimeEncode, "RuleExposureTimeEncode"},
        {ipRulesNs::RuleExposureTimeFraction, "RuleExposureTimeFraction"},
        {ipRulesNs::RuleFNumberEncode, "RuleFNumberEncode"},
        {ipRulesNs::RuleFileSubtypeCode, "RuleFileSubtypeCode"},
        {ipRulesNs::RuleFileTypeCode, "RuleFileTypeCode"},
        {ipRulesNs::RuleFixedValueA, "RuleFixedValueA"},
        {ipRulesNs::RuleFixedValueB, "RuleFixedValueB"},
        {ipRulesNs::RuleFlash, "RuleFlash"},
        {ipRulesNs::RuleFocalLength, "RuleFocalLength"},
        {ipRulesNs::RuleFocalPlaneResolution, "RuleFocalPlaneResolution"},
        {ipRulesNs::RuleGpsRecord, "RuleGpsRecord"},
        {ipRulesNs::RuleGpsRecordExtended, "RuleGpsRecordExtended"},
        {ipRulesNs::RuleGpsRecordExtendedLoci, "RuleGpsRecordExtendedLoci"},
        {ipRulesNs::RuleGpsRecordExtendedQuickTime, "RuleGpsRecordExtendedQuickTime"},
        {ipRulesNs::RuleGpsRecordLoci, "RuleGpsRecordLoci"},
        {ipRulesNs::RuleGpsRecordQuickTime, "RuleGpsRecordQuickTime"},
        {ipRulesNs::RuleGpsRemoveLoci, "RuleGpsRemoveLoci"},
        {ipRulesNs::RuleGpsRemoveQuickTime, "RuleGpsRemoveQuickTime"},
        {ipRulesNs::RuleGpsSummary, "RuleGpsSummary"},
        {ipRulesNs::RuleImageDataDecode, "RuleImageDataDecode"},
        {ipRulesNs::RuleImageDataEncode, "RuleImageDataEncode"},
        {ipRulesNs::RuleImageSize, "RuleImageSize"},
        {ipRulesNs::RuleIptcLocationCreated, "RuleIptcLocationCreated"},
        {ipRulesNs::RuleIsoSpeed, "RuleIsoSpeed"},
        {ipRulesNs::RuleIsoSpeedRatings, "RuleIsoSpeedRatings"},
        {ipRulesNs::RuleJpegFrameInfo, "RuleJpegFrameInfo"},
        {ipRulesNs::RuleLociNotes, "RuleLociNotes"},
        {ipRulesNs::RuleMakerName, "RuleMakerName"},
        {ipRulesNs::RuleMakerNoteTag01Decode, "RuleMakerNoteTag01Decode"},
        {ipRulesNs::RuleMakerNoteTag04, "RuleMakerNoteTag04"},
        {ipRulesNs::RuleMakerNoteTag11Item130, "RuleMakerNoteTag11Item130"},
        {ipRulesNs::RuleMakerNoteTag11Pair, "RuleMakerNoteTag11Pair"},
        {ipRulesNs::RuleMakerNoteTag13Decode, "RuleMakerNoteTag13Decode"},
        {ipRulesNs::RuleMakerNoteTag2E, "RuleMakerNoteTag2E"},
        {ipRulesNs::RuleMakerNoteTag33Hex, "RuleMakerNoteTag33Hex"},
        {ipRulesNs::RuleMakerNoteTag34Value, "RuleMakerNoteTag34Value"},
        {ipRulesNs::RuleModelNameFallback, "RuleModelNameFallback"},
        {ipRulesNs::RuleMovieRating, "RuleMovieRating"},
        {ipRulesNs::RuleMovieVkcvValue, "RuleMovieVkcvValue"},
        {ipRulesNs::RuleMwgCollections, "RuleMwgCollections"},
        {ipRulesNs::RuleMwgRegions, "RuleMwgRegions"},
        {ipRulesNs::RuleOrientationDecode, "RuleOrientationDecode"},
        {ipRulesNs::RuleOrientationEncode, "RuleOrientationEncode"},
        {ipRulesNs::RuleRelatedImageHeight, "RuleRelatedImageHeight"},
        {ipRulesNs::RuleRelatedImageWidth, "RuleRelatedImageWidth"},
        {ipRulesNs::RuleRemovePrivacyTags, "RuleRemovePrivacyTags"},
        {ipRulesNs::RuleShutterSpeed, "RuleShutterSpeed"},
        {ipRulesNs::RuleShutterSpeedEncode, "RuleShutterSpeedEncode"},
        {ipRulesNs::RuleShutterSpeedFraction, "RuleShutterSpeedFraction"},
        {ipRulesNs::RuleStarRating, "RuleStarRating"},
        {ipRulesNs::RuleThumbnailFrameInfo, "RuleThumbnailFrameInfo"},
        {ipRulesNs::RuleThumbnailFromIfd0, "RuleThumbnailFromIfd0"},
        {ipRulesNs::RuleUserCommentDecode, "RuleUserCommentDecode"},
        {ipRulesNs::RuleVkfbIdentifiers, "RuleVkfbIdentifiers"},
        {ipRulesNs::RuleXmpRatingDecode, "RuleXmpRatingDecode"},
        {ipRulesNs::RuleXmpRatingEncode, "RuleXmpRatingEncode"},
        {ipRulesNs::RuleZpxThumbnailSize, "RuleZpxThumbnailSize"},
    };
    auto it = names.find(callback);
    return it == names.end() ? "unnamed" : it->second;
}

}  // namespace meridel::tables
