// Every result code the library produces, by name.
#pragma once

#include "meridel/types.h"

namespace cip {

// Turns 32-bit patterns into signed result codes and turns known codes back into short names. The
// cast keeps the bits, so a pattern whose top bit is set becomes a negative CipResult, and that
// sign is what CipFailed and CipSucceeded test. The constants therefore split into successes and
// failures by their first hex digit: 0 and 4 succeed, 8 and C fail. ResultName compares its
// argument with the same constants, so a new code needs a constant and a branch there before it
// has a name.
constexpr CipResult code(std::uint32_t bits) {
    return static_cast<CipResult>(bits);
}

// Successes.
inline constexpr CipResult kOk = 0;
// Positive, so CipSucceeded holds, yet a test for rc == kOk fails; code that cares whether work
// took place must compare with this value.
inline constexpr CipResult kNothingDone = code(0x00100001);
// The leading digit 4 sets bit 30 and leaves the sign bit clear, so this and the other 0x4020C0xx
// codes count as successes.
inline constexpr CipResult kNotHandled = code(0x4020C000);
inline constexpr CipResult kHandled = code(0x4020C004);
inline constexpr CipResult kMigrateValuePrepared = code(0x4020C003);
inline constexpr CipResult kMigrateSkipEntry = code(0x4020C005);

// Policy object and value rules.
inline constexpr CipResult kFormatNotHandled = code(0x80000005);
// The top bit makes this negative: 0x8000000D is -2147483635 as a CipResult.
inline constexpr CipResult kNoLociBox = code(0x8000000D);
inline constexpr CipResult kLocationTextTooLong = code(0x80000013);
// Absence has three codes that do not compare equal: this one, kMakerValueAbsent and kRuleAbsent.
// They share only the low byte 0x81.
inline constexpr CipResult kValueAbsent = code(0x80000081);
inline constexpr CipResult kLocationTextMalformed = code(0x80000084);

// Object model and values.
inline constexpr CipResult kUnexpected = code(0x80100001);
inline constexpr CipResult kTypeMismatch = code(0x80100005);
inline constexpr CipResult kClassNotAvailable = code(0x80100008);
inline constexpr CipResult kNoInterface = code(0x8010000F);
inline constexpr CipResult kNullPointer = code(0x80100012);
inline constexpr CipResult kOutOfRange = code(0x80100013);
inline constexpr CipResult kOutOfMemory = code(0x80100040);

// Migration walker.
inline constexpr CipResult kMigrateNullArgument = code(0x80020012);

// Policy engine.
inline constexpr CipResult kDecodeOffsetPastEnd = code(0x80200010);
inline constexpr CipResult kDecodeNoDataAddress = code(0x80200043);
inline constexpr CipResult kEncodeTypeRefused = code(0x80200080);
inline constexpr CipResult kBadTypeMask = code(0x80200085);
// A failure by sign, unlike kNothingDone, which is a success; the two must not be swapped.
inline constexpr CipResult kNothingToDo = code(0x8020E000);

// Rule callbacks.
inline constexpr CipResult kMakerValueAbsent = code(0x80230081);
// Codes starting with C set bits 31 and 30, so they are negative as well and CipFailed holds for
// them.
inline constexpr CipResult kRuleNotApplicable = code(0xC0230005);
inline constexpr CipResult kRuleMissing = code(0xC0230010);
inline constexpr CipResult kRuleNullPointer = code(0xC0230012);
inline constexpr CipResult kRuleZeroDivisor = code(0xC0230014);
inline constexpr CipResult kRuleOutOfMemory = code(0xC0230040);
inline constexpr CipResult kRuleValueTooShort = code(0xC0230080);
inline constexpr CipResult kRuleAbsent = code(0xC0230081);
inline constexpr CipResult kRuleMalformed = code(0xC0230084);
inline constexpr CipResult kRuleBadType = code(0xC0230085);
inline constexpr CipResult kRuleZeroDmsDenominator = code(0xC0230087);
inline constexpr CipResult kRuleBadMode = code(0xC023C003);
inline constexpr CipResult kRuleBadSubKey = code(0xC023E000);

// Name of a code the library produces (for example "NullPointer"), or nullptr.
inline const char* ResultName(CipResult rc) {
    // The constants all differ, so at most one branch matches and the order of the tests has no
    // effect.
    if (rc == kOk) return "Ok";
    if (rc == kNothingDone) return "NothingDone";
    if (rc == kNotHandled) return "NotHandled";
    if (rc == kHandled) return "Handled";
    if (rc == kMigrateValuePrepared) return "MigrateValuePrepared";
    if (rc == kMigrateSkipEntry) return "MigrateSkipEntry";
    if (rc == kFormatNotHandled) return "FormatNotHandled";
    if (rc == kNoLociBox) return "NoLociBox";
    if (rc == kLocationTextTooLong) return "LocationTextTooLong";
    if (rc == kValueAbsent) return "ValueAbsent";
    if (rc == kLocationTextMalformed) return "LocationTextMalformed";
    if (rc == kUnexpected) return "Unexpected";
    if (rc == kTypeMismatch) return "TypeMismatch";
    if (rc == kClassNotAvailable) return "ClassNotAvailable";
    if (rc == kNoInterface) return "NoInterface";
    if (rc == kNullPointer) return "NullPointer";
    if (rc == kOutOfRange) return "OutOfRange";
    if (rc == kOutOfMemory) return "OutOfMemory";
    if (rc == kMigrateNullArgument) return "MigrateNullArgument";
    if (rc == kDecodeOffsetPastEnd) return "DecodeOffsetPastEnd";
    if (rc == kDecodeNoDataAddress) return "DecodeNoDataAddress";
    if (rc == kEncodeTypeRefused) return "EncodeTypeRefused";
    if (rc == kBadTypeMask) return "BadTypeMask";
    if (rc == kNothingToDo) return "NothingToDo";
    if (rc == kMakerValueAbsent) return "MakerValueAbsent";
    if (rc == kRuleNotApplicable) return "RuleNotApplicable";
    if (rc == kRuleMissing) return "RuleMissing";
    if (rc == kRuleNullPointer) return "RuleNullPointer";
    if (rc == kRuleZeroDivisor) return "RuleZeroDivisor";
    if (rc == kRuleOutOfMemory) return "RuleOutOfMemory";
    if (rc == kRuleValueTooShort) return "RuleValueTooShort";
    if (rc == kRuleAbsent) return "RuleAbsent";
    if (rc == kRuleMalformed) return "RuleMalformed";
    if (rc == kRuleBadType) return "RuleBadType";
    if (rc == kRuleZeroDmsDenominator) return "RuleZeroDmsDenominator";
    if (rc == kRuleBadMode) return "RuleBadMode";
    if (rc == kRuleBadSubKey) return "RuleBadSubKey";
    // A code outside the list has no name, so the caller must test for nullptr before using the
    // result as text.
    return nullptr;
}

}  // namespace cip
