/*
 * Translates between EXIF orientation codes and rotation angles through one small table that is
 * searched in both directions. On encode, the code in the caller's variant is replaced by its
 * angle. On decode, the angle at offset 8 of the record is turned into a code, and the metadata's
 * format code picks the path and whether angle or code is stored there.
 */
#include "rules/image/orientation.h"

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"

namespace ipRulesNs {
namespace {

struct CodeAngle {
    std::uint16_t code;
    std::uint16_t angle;
};

// Both lookups scan this table and stop at the first match, so every code and every angle must
// appear once.
constexpr CodeAngle kOrientations[] = {
    {1, 0},
    {3, 180},
    {6, 90},
    {8, 270},
};

// Where a decoded orientation goes, by the writer's format code.
struct OrientationTarget {
    const char16_t* path;
    bool asAngle;  // the raw format stores the angle itself, as a 32-bit value
};

OrientationTarget TargetFor(std::uint32_t format) {
    switch (format) {
        case 0x10E:
            return {u"/ImageProp/{uint=0x1810}[3]", true};
        case 0x614:
            return {u"/moov/udta/VKTH/VKDA/app1/ifd/{ushort=0x0112}", false};
        case 0x816:
            return {u"/moov/uuid/VKTH/VKDA/app1/ifd/{ushort=0x0112}", false};
        default:
            return {u"/$(IFD)/{ushort=0x0112}", false};
    }
}

// Only an orientation the file already holds is rewritten; a file without one keeps having none.
[[nodiscard]] CipResult DecodeOrientation(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                          CipVariant_i* value) {
    std::uint16_t angle = 0;
    Check(record->ReadUInt16(8, &angle));
    const std::uint16_t code = OrientationCodeOf(angle);
    const OrientationTarget target = TargetFor(metadata->GetFormat());
    // The read is an existence test. The value it loads is replaced before the write, and a
    // failure ends the rule before the metadata is touched.
    if (CipFailed(metadata->GetValue(target.path, value))) return cip::kRuleAbsent;
    // An angle of 90 is stored as 90 in 32 bits for format 0x10E and as code 6 in 16 bits for the
    // others.
    const CipResult set = target.asAngle ? value->SetUInt32(angle) : value->SetUInt16(code);
    if (CipFailed(set)) return cip::kRuleAbsent;
    if (CipFailed(metadata->SetValue(target.path, value))) return cip::kRuleAbsent;
    return cip::kOk;
}

}  // namespace

bool OrientationAngleOf(std::uint16_t code, std::uint16_t* angle) {
    for (const CodeAngle& o : kOrientations) {
        if (o.code == code) {
            *angle = o.angle;
            return true;
        }
    }
    return false;
}

std::uint16_t OrientationCodeOf(std::uint16_t angle) {
    for (const CodeAngle& o : kOrientations) {
        if (o.angle == angle) return o.code;
    }
    return 0;
}

[[nodiscard]] CipResult RuleOrientationEncode(CipMetadataQuery_i*, std::int32_t mode,
                                              CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) {
        std::uint16_t code = 0;
        Check(v->GetUInt16(&code));
        std::uint16_t angle = 0;
        // A mirrored orientation has no rotation angle: the record cannot carry it.
        if (!OrientationAngleOf(code, &angle)) return cip::kRuleMalformed;
        // The angle takes the place of the code in the same variant, so code 8 leaves here as 270.
        return v->SetUInt16(angle);
    });
}

[[nodiscard]] CipResult RuleOrientationDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept {
    return RunDecodeGroup(metadata, mode, record, value, DecodeOrientation);
}

}  // namespace ipRulesNs
