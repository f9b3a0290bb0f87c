// Capture time callbacks of operation 0x8000000D. The count is computed from the calendar
// directly, so it is the same whatever time zone or daylight saving rule the process runs under.
#include "rules/image/capture_time.h"

#include <array>
#include <limits>
#include <string>

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/scratch_value.h"
#include "value/strict_readers.h"

namespace ipRulesNs {
namespace {

constexpr std::int32_t kEarliestCaptureYear = 1990;

// One field of the EXIF date text: at most maxLength characters, ending early at its separator
// (0 for the end of the text).
struct DateField {
    std::size_t maxLength;
    char16_t separator;
};
constexpr std::array<DateField, 6> kDateFields = {{
    {4, u':'},   // year
    {2, u':'},   // month
    {2, u' '},   // day
    {2, u':'},   // hour
    {2, u':'},   // minute
    {2, u'\0'},  // second, to the end of the text
}};

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date with month 1 to 12.
constexpr std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Results outside the 32-bit count refuse rather than wrap; negative ones become 0.
[[nodiscard]] CipResult FitCount(std::int64_t seconds, std::uint32_t* out) {
    if (seconds < 0) seconds = 0;
    if (seconds > std::numeric_limits<std::int32_t>::max()) return cip::kRuleMalformed;
    *out = static_cast<std::uint32_t>(seconds);
    return cip::kOk;
}

// The capture time as the record's 8 little-endian bytes, high half 0.
[[nodiscard]] CipResult SetCaptureBytes(CipVariant_i* value, std::uint32_t seconds) {
    RecordWriter bytes(8);
    bytes.putU64(0, seconds);
    Check(value->Clear());
    return value->SetUInt8Array(bytes.bytes().data(), 8);
}

// Splits the text into its six fields and counts; a field that is not a number throws.
[[nodiscard]] CipResult SplitAndCount(std::u16string_view text, std::uint32_t* seconds) {
    std::array<std::u16string, kDateFields.size()> fields;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < kDateFields.size(); ++i) {
        // A text that ends before a field starts has no value for it.
        if (pos >= text.size()) return cip::kRuleMalformed;
        const std::size_t start = pos;
        while (pos < text.size() && pos - start < kDateFields[i].maxLength &&
               text[pos] != kDateFields[i].separator)
            ++pos;
        fields[i] = std::u16string(text.substr(start, pos - start));
        ++pos;  // the separator
    }
    std::array<std::int64_t, kDateFields.size()> numbers{};
    for (std::size_t i = 0; i < fields.size(); ++i)
        numbers[i] = ipValueNs::TextToInt32(fields[i].c_str());  // throws for a non-number
    if (numbers[0] < kEarliestCaptureYear) return cip::kRuleMalformed;
    return FitCount(
        SecondsFromCivil(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]),
        seconds);
}

}  // namespace

std::int64_t SecondsFromCivil(std::int64_t year, std::int64_t month, std::int64_t day,
                              std::int64_t hour, std::int64_t minute, std::int64_t second) {
    const std::int64_t monthIndex = month - 1;
    const std::int64_t carriedYear = year + FloorDiv(monthIndex, 12);
    const std::int64_t monthInYear = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
    const std::int64_t days = DaysFromCivil(carriedYear, monthInYear, 1) + (day - 1);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

[[nodiscard]] CipResult CaptureSecondsFromExifText(std::u16string_view text,
                                                   std::uint32_t* seconds) noexcept {
    return Guarded([&] { return SplitAndCount(text, seconds); });
}

[[nodiscard]] CipResult RuleCaptureDateTimeExif(CipMetadataQuery_i*, std::int32_t mode,
                                                CipBinaryRecord_i*, CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) {
        const char16_t* text = nullptr;
        Check(v->GetString(&text));
        std::uint32_t seconds = 0;
        Check(CaptureSecondsFromExifText(text == nullptr ? u"" : text, &seconds));
        return SetCaptureBytes(v, seconds);
    });
}

[[nodiscard]] CipResult RuleCaptureDateTimeImageProp(CipMetadataQuery_i*, std::int32_t mode,
                                                     CipBinaryRecord_i*,
                                                     CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) {
        const std::uint32_t* items = nullptr;
        std::uint32_t count = 0;
        Check(v->GetUInt32Array(&items, &count));
        if (count != 3 || items == nullptr) return cip::kRuleMalformed;
        // Item 0 is the time, item 1 the offset to take off; both are signed counts.
        const std::int64_t difference = std::int64_t{static_cast<std::int32_t>(items[0])} -
                                        std::int64_t{static_cast<std::int32_t>(items[1])};
        std::uint32_t seconds = 0;
        Check(FitCount(difference, &seconds));
        return SetCaptureBytes(v, seconds);
    });
}

[[nodiscard]] CipResult RuleCaptureTimeZero(CipMetadataQuery_i* metadata, std::int32_t,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept {
    return Guarded([&] {
        if (record == nullptr) return cip::kRuleNullPointer;
        ScratchValue scratch(metadata, value);
        Check(scratch.status());
        Check(scratch->SetFloat(0.0f));
        return record->WriteValue(16, scratch.get());
    });
}

}  // namespace ipRulesNs
