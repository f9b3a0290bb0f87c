// Exposure, lens, flash and owner queries.
#include "rules/image/camera_queries.h"

#include <algorithm>
#include <string>

#include "rules/common/record_header.h"
#include "rules/common/value_query_reader.h"

namespace ipRulesNs {
namespace {

// No TIFF bit: a format whose family byte is 3 is turned away by open() with kValueAbsent before
// the query's body runs.
constexpr std::uint32_t kJpegAndMovie = kServesJpeg | kServesQuickTime | kServesMp4;

// A rational read from the held value; 0 when it holds another type.
std::uint64_t HeldURational(ValueQueryReader& q) {
    std::uint64_t v = 0;
    static_cast<void>(q.value()->GetURational(&v));
    return v;
}
// Signed counterpart of HeldURational. The cast keeps all 64 bits, so a negative value reaches
// putRationalWords with its bit pattern unchanged.
std::uint64_t HeldSRational(ValueQueryReader& q) {
    std::int64_t v = 0;
    static_cast<void>(q.value()->GetSRational(&v));
    return static_cast<std::uint64_t>(v);
}

// Two rationals at offsets 12 and 20 after the format code: the shape of the shutter speed and
// aperture records.
[[nodiscard]] CipResult WriteTwoRationals(ValueQueryReader& q, CipBinaryRecord_i* record,
                                          const char16_t* first, bool firstSigned,
                                          const char16_t* second) {
    std::uint64_t a = 0, b = 0;
    // The first value has to be taken out before the second find, because find clears the one
    // variant that the reader holds.
    const bool foundFirst = q.find(first);
    if (foundFirst) a = firstSigned ? HeldSRational(q) : HeldURational(q);
    const bool foundSecond = q.find(second);
    if (foundSecond) b = HeldURational(q);
    // One source is enough: the missing one goes out as a zero rational, with no flag to tell it
    // from a stored zero. Only when both are missing does the query end without a record.
    if (!foundFirst && !foundSecond) return cip::kValueAbsent;

    // 28 bytes: 8 of header, 4 of format code and two rationals of 8 bytes each.
    RecordWriter out = QueryRecord(28);
    out.putU32(8, q.format());
    out.putRationalWords(12, a);
    out.putRationalWords(20, b);
    return FailureOnly(out.writeTo(record));
}

}  // namespace

// The first path is read as a signed rational and the second as unsigned, so swapping the paths
// would also mean moving the signed reading. The first lands at offset 12, the second at 20.
[[nodiscard]] CipResult RuleShutterSpeed(CipMetadataQuery_i* metadata, std::int32_t,
                                         CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kServesStillAndMovie, [&](ValueQueryReader& q) {
        return WriteTwoRationals(q, record, u"/$(EXIF)/{ushort=0x9201}", true,
                                 u"/$(EXIF)/{ushort=0x829A}");
    });
}

// Shares the shutter speed layout, but both sources are read as unsigned.
[[nodiscard]] CipResult RuleAperture(CipMetadataQuery_i* metadata, std::int32_t,
                                     CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kServesStillAndMovie, [&](ValueQueryReader& q) {
        return WriteTwoRationals(q, record, u"/$(EXIF)/{ushort=0x829D}", false,
                                 u"/$(EXIF)/{ushort=0x9202}");
    });
}

[[nodiscard]] CipResult RuleExposureBias(CipMetadataQuery_i* metadata, std::int32_t,
                                         CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kServesStillAndMovie, [&](ValueQueryReader& q) {
        if (!q.find(u"/$(EXIF)/{ushort=0x9204}")) return cip::kValueAbsent;
        RecordWriter out = QueryRecord(22);
        out.putU32(8, q.format());
        // The rational fills bytes 14 to 21, the end of the 22-byte record, and is read as signed
        // so that a negative bias survives.
        out.putRationalWords(14, HeldSRational(q));
        return FailureOnly(out.writeTo(record));
    });
}

// Gathers five independent properties and writes one 30-byte record if at least one is present.
// With only 0x8827 present and holding 400, the fields from offset 12 are 1, 400, 0xFFFF and three
// times 0xFFFFFFFF.
[[nodiscard]] CipResult RuleIsoSpeed(CipMetadataQuery_i* metadata, std::int32_t,
                                     CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kServesStillAndMovie, [&](ValueQueryReader& q) {
        // Fields keep their "not stated" defaults unless read.
        std::uint16_t ratingsFound = 0, ratings = 0, sensitivityType = 0xFFFF;
        std::uint32_t standardOutput = 0xFFFFFFFF, exposureIndex = 0xFFFFFFFF,
                      isoSpeed = 0xFFFFFFFF;
        bool any = false;
        if (q.find(u"/$(EXIF)/{ushort=0x8827}")) {
            any = true;
            // This field needs a flag of its own because its default is 0; the others show absence
            // by having all bits set.
            ratingsFound = 1;
            static_cast<void>(q.value()->GetUInt16(&ratings));
        }
        // Each find replaces the held value, so every getter must run before the next find.
        // Presence alone sets any, since the getter's result is ignored.
        if (q.find(u"/$(EXIF)/{ushort=0x8830}")) {
            any = true;
            static_cast<void>(q.value()->GetUInt16(&sensitivityType));
        }
        if (q.find(u"/$(EXIF)/{ushort=0x8831}")) {
            any = true;
            static_cast<void>(q.value()->GetUInt32(&standardOutput));
        }
        if (q.find(u"/$(EXIF)/{ushort=0x8832}")) {
            any = true;
            static_cast<void>(q.value()->GetUInt32(&exposureIndex));
        }
        if (q.find(u"/$(EXIF)/{ushort=0x8833}")) {
            any = true;
            static_cast<void>(q.value()->GetUInt32(&isoSpeed));
        }
        if (!any) return cip::kValueAbsent;
        RecordWriter out = QueryRecord(30);
        out.putU32(8, q.format());
        out.putU16(12, ratingsFound);
        out.putU16(14, ratings);
        out.putU16(16, sensitivityType);
        // The 32-bit fields follow the three 16-bit ones without padding, at 18, 22 and 26, so
        // they are not aligned to 4 bytes.
        out.putU32(18, standardOutput);
        out.putU32(22, exposureIndex);
        out.putU32(26, isoSpeed);
        return FailureOnly(out.writeTo(record));
    });
}

[[nodiscard]] CipResult RuleFocalLength(CipMetadataQuery_i* metadata, std::int32_t,
                                        CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kJpegAndMovie, [&](ValueQueryReader& q) {
        // Built before any source is known, so that the values can be stored as they are found;
        // the caller's record is not touched until writeTo at the end.
        RecordWriter out = QueryRecord(38);
        out.putU32(8, q.format());

        bool lensRead = false;
        if (q.find(u"/$(EXIF)/{ushort=0xA432}")) {
            const std::uint64_t* items = nullptr;
            std::uint32_t count = 0;
            // Unlike the focal length below, the lens counts only when its array can be read, not
            // merely when the property is present.
            if (q.value()->GetURationalArray(&items, &count) == cip::kOk && items != nullptr) {
                // The items are copied into the record here, before the next find clears the
                // variant they came from. Four stored rationals fill offsets 12 and 20 from the
                // first two; a single one fills only 12.
                lensRead = true;
                // Shortest and longest focal length; a shorter specification leaves zeros.
                for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 2); ++i)
                    out.putRationalWords(12 + 8 * i, items[i]);
            }
        }
        const bool focalFound = q.find(u"/$(EXIF)/{ushort=0x920A}");
        if (focalFound) {
            // The flag at 28 covers the focal length alone. It is set whenever the property is
            // present, even if HeldURational then gives 0 because of another type.
            out.putU16(28, 1);
            out.putRationalWords(30, HeldURational(q));
        }
        if (!lensRead && !focalFound) return cip::kValueAbsent;
        return FailureOnly(out.writeTo(record));
    });
}

[[nodiscard]] CipResult RuleFlash(CipMetadataQuery_i* metadata, std::int32_t,
                                  CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kJpegAndMovie, [&](ValueQueryReader& q) {
        if (!q.find(u"/$(EXIF)/{ushort=0x9209}")) return cip::kValueAbsent;
        // A flash value stored with another type is reported as unknown.
        std::uint16_t flash = 0xFFFF;
        static_cast<void>(q.value()->GetUInt16(&flash));
        RecordWriter out = QueryRecord(10);
        // This record carries no format code: the flash value sits at offset 8, where the exposure
        // and focal length records hold the format.
        out.putU16(8, flash);
        return FailureOnly(out.writeTo(record));
    });
}

[[nodiscard]] CipResult RuleCameraOwnerName(CipMetadataQuery_i* metadata, std::int32_t,
                                            CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return RunValueQuery(metadata, record, kJpegAndMovie, [&](ValueQueryReader& q) {
        const char16_t* name = nullptr;
        // The order of the tests matters: GetString is asked only after find has loaded the
        // property. A value that is not a string ends as absent, just like a missing one.
        if (!q.find(u"/$(EXIF)/{ushort=0xA430}") || q.value()->GetString(&name) != cip::kOk ||
            name == nullptr) {
            return cip::kValueAbsent;
        }
        // A view into the held variant, not a copy, so no further find may run before putText16
        // has used it.
        const std::u16string_view text(name);
        // 8 bytes of header, 2 of flag, the text from offset 10 and room for one more 16-bit unit
        // after it. A five-unit name gives 22 bytes, and an empty one still gives a 12-byte record
        // with the flag set.
        RecordWriter out = QueryRecord(12 + 2 * text.size());
        out.putU16(8, 1);
        out.putText16(10, text);
        return FailureOnly(out.writeTo(record));
    });
}

}  // namespace ipRulesNs
