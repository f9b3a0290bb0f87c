/*
 * Builds two flat binary records from metadata, one with the capture time as text and one with the
 * GPS values, and reads them back. Each rule callback queries properties into a reused variant,
 * collects them in a plain struct, has the matching pack function lay that struct out in bytes,
 * and stores the result at offset 0. The unpack functions mirror the same offsets, so a layout
 * change has to be made on both sides. When the metadata has none of the wanted values, the
 * callbacks answer kValueAbsent and write nothing.
 */
#include "rules/location/date_gps_values.h"

#include <ctime>

#include "com/com_ptr.h"
#include "rules/common/guard.h"
#include "rules/common/number_text.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/scratch_value.h"
#include "rules/common/value_query_reader.h"
#include "rules/location/gps_paths.h"

namespace ipRulesNs {

namespace S = gps_summary_layout;
namespace P = gps_paths;

namespace {

constexpr const char16_t* kDateTimeOriginalPath = u"/$(EXIF)/{ushort=0x9003}";
constexpr const char16_t* kImagePropTimePath = u"/ImageProp/{ushort=0x180e}";

// A UTF-16 text inside a fixed field of units characters (its last unit is the terminator).
std::u16string FieldText(const RecordReader& r, std::size_t offset, std::size_t units) {
    // The subtraction below is unsigned, so an offset beyond the record must be turned away first.
    if (!r.contains(offset, 0)) return {};
    // The narrowed reader keeps a text without terminator from running into the next field, and
    // the minimum covers a record that ends inside the field.
    const std::size_t available = std::min(units * 2, r.size() - offset);
    return RecordReader(r.data() + offset, available).text16(0);
}

// Writes 24 bytes, numerator first. The latitude at 68 therefore ends exactly where the longitude
// reference starts, at 92.
void PutPairs(RecordWriter& w, std::size_t offset, const std::uint32_t (*pairs)[2]) {
    for (std::size_t i = 0; i < 3; ++i) {
        w.putU32(offset + 8 * i, pairs[i][0]);
        w.putU32(offset + 8 * i + 4, pairs[i][1]);
    }
}

void GetPairs(const RecordReader& r, std::size_t offset, std::uint32_t (*pairs)[2]) {
    for (std::size_t i = 0; i < 3; ++i) {
        pairs[i][0] = r.u32(offset + 8 * i);
        pairs[i][1] = r.u32(offset + 8 * i + 4);
    }
}

// Up to the first three rationals of an array, numerator first.
template <class Word>
void TakePairs(const Word* items, std::uint32_t count, std::uint32_t (*pairs)[2]) {
    // A shorter array leaves the remaining pairs as the caller set them, which is 0/0 in a new
    // summary.
    for (std::uint32_t i = 0; i < count && i < 3; ++i) {
        const auto word = static_cast<std::uint64_t>(items[i]);
        pairs[i][0] = RationalNumerator(word);
        pairs[i][1] = RationalDenominator(word);
    }
}

}  // namespace

std::vector<std::uint8_t> PackDateRecord(const DateRecord& date) {
    // The 14 bytes are 8 of header, 4 of format code and 2 of terminator. A text of 19 characters
    // gives 52 bytes.
    RecordWriter w = QueryRecord(2 * date.text.size() + 14);
    w.putU32(8, date.format);
    w.putText16(12, date.text);
    return w.bytes();
}

DateRecord UnpackDateRecord(const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    DateRecord date;
    date.format = r.u32(8);
    date.text = r.text16(12);
    return date;
}

std::u16string LocalTimeText(std::int32_t seconds) {
    // 64-bit calendar arithmetic: a time before 1970 gives its negative count, not a wrapped one.
    const std::time_t utc = seconds;
    std::tm fields{};
    // Stays the unshifted count if the calendar split fails.
    long long local = seconds;
    // The UTC fields are read again as local time, which moves the count by the zone's offset. In
    // a zone one hour ahead of UTC, 3600 becomes 01:00 and then 0.
    if (gmtime_r(&utc, &fields) != nullptr) {
        // gmtime_r leaves 0 here, which mktime would take as standard time. A negative value makes
        // it work out daylight saving itself.
        fields.tm_isdst = -1;
        local = static_cast<long long>(std::mktime(&fields));
    }
    return DecimalText(local);
}

std::vector<std::uint8_t> PackGpsSummary(const GpsSummaryRecord& summary) {
    // The fixed size already holds the datum's terminator, so a datum of six characters gives 131
    // + 12 = 143 bytes.
    RecordWriter w(S::kFixedSize + 2 * summary.mapDatum.size());
    // One character and its terminator fill the four bytes up to kHasTime; a longer text would run
    // into that field.
    if (!summary.status.empty()) w.putText16(S::kStatus, summary.status.substr(0, 1));
    w.putU16(S::kHasTime, summary.hasTime ? 1 : 0);
    PutPairs(w, S::kTime, summary.time);
    // Ten characters and a terminator take 22 bytes, from 42 up to the latitude reference at 64.
    if (!summary.date.empty()) w.putText16(S::kDate, summary.date.substr(0, 10));
    if (!summary.latitudeRef.empty())
        w.putText16(S::kLatitudeRef, summary.latitudeRef.substr(0, 1));
    PutPairs(w, S::kLatitude, summary.latitude);
    if (!summary.longitudeRef.empty())
        w.putText16(S::kLongitudeRef, summary.longitudeRef.substr(0, 1));
    PutPairs(w, S::kLongitude, summary.longitude);
    // This single byte has no padding after it, so the altitude and the datum that follow sit at
    // odd offsets.
    w.putU8(S::kAltitudeRef, summary.altitudeRef);
    w.putU32(S::kAltitudeNumerator, summary.altitude[0]);
    w.putU32(S::kAltitudeDenominator, summary.altitude[1]);
    w.putText16(S::kMapDatum, summary.mapDatum);
    return w.bytes();
}

GpsSummaryRecord UnpackGpsSummary(const std::uint8_t* data, std::size_t size) {
    const RecordReader r(data, size);
    GpsSummaryRecord summary;
    summary.status = FieldText(r, S::kStatus, 2);
    summary.hasTime = r.u16(S::kHasTime) != 0;
    GetPairs(r, S::kTime, summary.time);
    summary.date = FieldText(r, S::kDate, 11);
    summary.latitudeRef = FieldText(r, S::kLatitudeRef, 2);
    GetPairs(r, S::kLatitude, summary.latitude);
    summary.longitudeRef = FieldText(r, S::kLongitudeRef, 2);
    GetPairs(r, S::kLongitude, summary.longitude);
    summary.altitudeRef = r.u8(S::kAltitudeRef);
    summary.altitude[0] = r.u32(S::kAltitudeNumerator);
    summary.altitude[1] = r.u32(S::kAltitudeDenominator);
    // The datum is the last field and has no fixed width, so it is read from the whole record and
    // not through FieldText.
    summary.mapDatum = r.text16(S::kMapDatum);
    return summary;
}

[[nodiscard]] CipResult RuleDateTimeOriginal(CipMetadataQuery_i* metadata, std::int32_t,
                                             CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
    return GuardedQuery([&] {
        ipCOMNs::ComPtr<CipVariant_i> value;
        const CipResult made = ScratchValue::Make(metadata, value);
        if (made != cip::kOk) return made;
        if (!value) return cip::kRuleNullPointer;
        DateRecord date;
        date.format = metadata->GetFormat();
        // The EXIF text has priority. Once this read succeeds the image-property time is not
        // tried, even if the value yields no string and the text stays empty.
        if (metadata->GetValue(kDateTimeOriginalPath, value.get()) == cip::kOk) {
            const char16_t* text = nullptr;
            if (CipSucceeded(value->GetString(&text)) && text != nullptr) date.text = text;
        } else {
            // The same variant is used for the second path, so it is emptied first.
            static_cast<void>(value->Clear());
            const std::uint32_t* items = nullptr;
            std::uint32_t count = 0;
            // Exactly three items are required, although just the first two enter the result.
            if (metadata->GetValue(kImagePropTimePath, value.get()) != cip::kOk ||
                CipFailed(value->GetUInt32Array(&items, &count)) || count != 3 || items == nullptr)
                return cip::kValueAbsent;
            // The difference is formed unsigned and then read as signed, so 100 - 160 gives -60
            // and not a count near four billion.
            date.text = LocalTimeText(static_cast<std::int32_t>(items[0] - items[1]));
        }
        const std::vector<std::uint8_t> bytes = PackDateRecord(date);
        return FailureOnly(record->WriteBytes(0, bytes.data(), bytes.size()));
    });
}

[[nodiscard]] CipResult RuleGpsSummary(CipMetadataQuery_i* metadata, std::int32_t,
                                       CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kServesStillAndMovie, [&](ValueQueryReader& q) {
        // A property counts as read only when the caller answers exactly 0.
        CipVariant_i* v = q.value();
        // On failure the target keeps its old content, so callers must test the result before they
        // use the shared string s.
        const auto text = [&](std::u16string* out) {
            const char16_t* s = nullptr;
            if (CipFailed(v->GetString(&s)) || s == nullptr) return false;
            *out = s;
            return true;
        };

        GpsSummaryRecord summary;
        bool found = false;
        std::u16string s;
        // A status of any other length is dropped and does not count as found.
        if (q.find(P::kStatus) && text(&s) && s.size() == 1) {
            summary.status = s;
            found = true;
        }
        if (q.find(P::kTimeStamp)) {
            const std::uint64_t* unsignedItems = nullptr;
            const std::int64_t* signedItems = nullptr;
            std::uint32_t count = 0;
            // Unsigned rationals are tried first, then signed ones. A successful read with a null
            // array still sets hasTime, and the time stays 0/0.
            if (CipSucceeded(v->GetURationalArray(&unsignedItems, &count))) {
                if (unsignedItems != nullptr) TakePairs(unsignedItems, count, summary.time);
                summary.hasTime = found = true;
            } else if (CipSucceeded(v->GetSRationalArray(&signedItems, &count))) {
                if (signedItems != nullptr) TakePairs(signedItems, count, summary.time);
                summary.hasTime = found = true;
            }
        }
        if (q.find(P::kDateStamp) && text(&s) && s.size() == 10) {
            summary.date = s;
            found = true;
        }
        // Keeps the first character, so "North" becomes "N". An empty text still counts as found.
        const auto reference = [&](const char16_t* path, std::u16string* out) {
            if (q.find(path) && text(&s)) {
                *out = s.substr(0, 1);
                found = true;
            }
        };
        const auto angle = [&](const char16_t* path, std::uint32_t(*pairs)[2]) {
            const std::uint64_t* items = nullptr;
            std::uint32_t count = 0;
            if (q.find(path) && CipSucceeded(v->GetURationalArray(&items, &count))) {
                if (items != nullptr) TakePairs(items, count, pairs);
                found = true;
            }
        };
        reference(P::kLatitudeRef, &summary.latitudeRef);
        angle(P::kLatitude, summary.latitude);
        reference(P::kLongitudeRef, &summary.longitudeRef);
        angle(P::kLongitude, summary.longitude);
        // The presence of the property is enough for found. If it is not a byte, altitudeRef keeps
        // 0xFF, its mark for no reference.
        if (q.find(P::kAltitudeRef)) {
            found = true;
            std::uint8_t ref = 0;
            if (CipSucceeded(v->GetUInt8(&ref))) summary.altitudeRef = ref;
        }
        if (q.find(P::kAltitude)) {
            found = true;
            std::uint64_t altitude = 0;
            if (CipSucceeded(v->GetURational(&altitude))) {
                summary.altitude[0] = RationalNumerator(altitude);
                summary.altitude[1] = RationalDenominator(altitude);
            }
        }
        // The datum does not set found, so the test below looks at it separately: a non-empty
        // datum alone is enough for a record, an empty one is not.
        if (q.find(P::kMapDatum)) text(&summary.mapDatum);
        if (!found && summary.mapDatum.empty()) return cip::kValueAbsent;

        const std::vector<std::uint8_t> bytes = PackGpsSummary(summary);
        return FailureOnly(record->WriteBytes(0, bytes.data(), bytes.size()));
    });
}

}  // namespace ipRulesNs
