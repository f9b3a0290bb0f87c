// Capture date and time.
#include "rules/image/capture_time.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

using ipRulesNs::RuleCaptureDateTimeExif;
using ipRulesNs::RuleCaptureDateTimeImageProp;
using ipRulesNs::RuleCaptureTimeZero;

// Capture time in seconds (8 bytes), from the EXIF date text or the image property time, then
// the float 0.0.
// List 29: capture-time (operation 0x8000000D), any format.
constexpr RuleRecord kCaptureDateTime[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(20),
    lengthField(),
    group(8, 8, arrayOf(kTypeUInt8), kEncode),
        source(u"@[1:1],/$(EXIF)/{ushort=0x9003}", kTypeString, RuleCaptureDateTimeExif),
        source(u"@[1:1],/ImageProp/{uint=0x180e}", arrayOf(kTypeUInt32), RuleCaptureDateTimeImageProp),
    endGroup(),
    group(16, 4, kTypeFloat, kEncode, RuleCaptureTimeZero),  // callback-written: offset and size are not used
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
