// Printers of the location records: the GPS blocks, the loci notes record, the date record and
// the GPS summary. Every record is read through the public record decoders, so a short record
// prints as zero-padded and nothing past its storage is read.
#include <cstdio>
#include <string>
#include <vector>

#include "meridel/operations.h"
#include "meridel/records/location.h"
#include "meridel/records/record_reader.h"
#include "meridel/records/text.h"
#include "meridel_report/record_fields.h"

namespace ipReportNs {
namespace {

namespace rec = meridel::records;
using rec::RationalDenominator;
using rec::RationalNumerator;

// The parameter is 64 bits wide so that sizes, record words and byte fields can all use it; a
// narrower unsigned argument is widened first and prints as a number, never as a character.
std::string Num(std::uint64_t v) {
    return std::to_string(v);
}

std::string Fixed(double v, int decimals) {
    char buffer[64];
    // snprintf never writes past the buffer; text longer than 63 characters is cut there and still
    // ends in a null.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// Adds a row only when the record is shorter than expected: 100 bytes against 120 gives "100 of
// 120 bytes". The printers call it last, so the row follows fields that were already decoded from
// the padded record.
void NoteShort(std::size_t size, std::size_t expected, std::vector<Field>& fields) {
    if (size < expected)
        fields.push_back({"truncated", Num(size) + " of " + Num(expected) + " bytes"});
}

// Shows the stored pair without dividing or reducing it, so a zero denominator still prints, as in
// "0/0".
std::string Rational(std::uint64_t packed) {
    return Num(RationalNumerator(packed)) + "/" + Num(RationalDenominator(packed));
}

// Printable ASCII stands for itself, so 0x53 gives "S"; zero gives "none", and control bytes, 0x7F
// and anything above go out as hex so they stay visible.
std::string Letter(std::uint32_t c) {
    if (c == 0) return "none";
    if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    return Hex(c, 2);
}

std::string Dms(const std::array<std::uint64_t, 3>& dms) {
    return Rational(dms[0]) + " deg " + Rational(dms[1]) + " min " + Rational(dms[2]) + " sec";
}

// Degrees, minutes and seconds as signed decimal degrees (south and west negative).
std::string DecimalDegrees(const std::array<std::uint64_t, 3>& dms, std::uint8_t ref,
                           std::uint8_t negativeRef) {
    double value = 0;
    const double scale[] = {1.0, 60.0, 3600.0};
    for (std::size_t i = 0; i < 3; ++i) {
        // One part without a value makes the whole coordinate "absent", because a sum of the
        // remaining parts would look like a real position.
        const auto part = rec::RationalValue(dms[i]);
        if (!part) return "absent";
        value += *part / scale[i];
    }
    // Only an exact match with negativeRef flips the sign; any other reference, zero included,
    // leaves the value positive. For example 48/1, 51/1, 2952/100 sums 48 + 0.85 + 0.0082 and
    // prints "48.8582000", or "-48.8582000" for a latitude with reference S.
    return Fixed(ref == negativeRef ? -value : value, 7);
}

std::string Metres(std::uint64_t altitude, std::uint32_t ref) {
    const auto metres = rec::RationalValue(altitude);
    if (!metres) return "absent";
    // A reference other than 0 or 1 leaves the side out, so the height prints as plain metres;
    // 1234/10 with reference 0 gives "123.40 m above sea level".
    const char* side = ref == 0 ? " above sea level" : ref == 1 ? " below sea level" : "";
    return Fixed(ref == 1 ? -*metres : *metres, 2) + " m" + side;
}

std::string Date(const std::array<std::uint32_t, 3>& date) {
    // Three 32-bit numbers take at most ten digits each, so with two dashes and the null the text
    // needs at most 33 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", date[0], date[1], date[2]);
    // A date that fails the check is still printed, with a remark, so the stored numbers are not
    // lost.
    return rec::IsValidGpsDate(date) ? text : std::string(text) + " (not a valid date)";
}

// The parts stay as fractions, which keeps any fraction of a second exactly as stored; the
// validity check only adds a remark.
std::string Time(const std::array<std::uint64_t, 3>& time) {
    std::string text =
        Rational(time[0]) + " h " + Rational(time[1]) + " min " + Rational(time[2]) + " s";
    return rec::IsValidGpsTime(time) ? text : text + " (not a valid time)";
}

// The number leads each text, so the raw value is readable even for a status that has no name
// here.
std::string Status(std::uint32_t status) {
    switch (status) {
        case 0:
            return "0 not recorded";
        case 1:
            return "1 measurement in progress (A)";
        case 2:
            return "2 measurement interrupted (V)";
        default:
            return Num(status) + " unknown";
    }
}

std::vector<Field> PrintGpsBlock(std::uint32_t op, const std::uint8_t* data, std::size_t size) {
    // Two table entries share this printer, and the operation alone picks the layout; the record's
    // length plays no part in the choice.
    const bool extended = op == cip::code(rec::GpsPosition::kExtendedOperation);
    const std::size_t blockSize = extended ? rec::kGpsBlockExtendedSize : rec::kGpsBlockSize;
    const rec::GpsPosition b = rec::DecodeGpsPosition(data, size, blockSize);
    std::vector<Field> f = {
        {"latitude reference", Letter(b.latitudeRef)},
        {"latitude", Dms(b.latitude)},
        {"latitude degrees", DecimalDegrees(b.latitude, b.latitudeRef, 'S')},
        {"longitude reference", Letter(b.longitudeRef)},
        {"longitude", Dms(b.longitude)},
        {"longitude degrees", DecimalDegrees(b.longitude, b.longitudeRef, 'W')},
        {"altitude reference", Num(b.altitudeRef)},
        {"altitude", Rational(b.altitude)},
        {"altitude metres", Metres(b.altitude, b.altitudeRef)},
        {"direction reference", Letter(b.directionRef)},
        {"direction", Rational(b.direction)},
        {"date", Date(b.date)},
        {"time", Time(b.time)},
        {"map datum", Quote(Utf8(rec::WidenAnsi(b.mapDatum)))},
    };
    // Version and status are listed for the extended block only, so a basic block does not show
    // padding as if it were data.
    if (extended) {
        f.push_back({"version", Num(b.version[0]) + "." + Num(b.version[1]) + "." +
                                    Num(b.version[2]) + "." + Num(b.version[3])});
        f.push_back({"status", Status(b.status)});
    }
    // Compared with the size of the layout chosen above, so each operation is held to its own
    // length.
    NoteShort(size, blockSize, f);
    return f;
}

std::vector<Field> PrintLociNotes(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const rec::LocationNotes notes = rec::DecodeLocationNotes(data, size);
    // A second view of the same bytes, used to print the 32-bit length at offset 4 as stored, next
    // to the decoded notes.
    const rec::RecordReader r(data, size);
    std::string language;
    // Each byte goes through Letter, so 0x65 and 0x6E read "en" while an unprintable byte appears
    // as hex.
    for (const std::uint8_t c : notes.language)
        language += Letter(c);
    std::vector<Field> f = {{"notes length field", Num(r.u32(4))},
                            {"language", language},
                            {"language code", Hex(notes.LanguageCode(), 4)},
                            {"notes", Quote(Utf8(notes.notes))}};
    // A record of at least the minimum size gets no "truncated" row, whatever its length field
    // says.
    NoteShort(size, rec::kLocationNotesMinimumSize, f);
    return f;
}

std::vector<Field> PrintDateRecord(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const rec::DateTaken date = rec::DecodeDateTaken(data, size);
    std::vector<Field> f = {{"format", Hex(date.format, 3)}, {"date", Quote(Utf8(date.text))}};
    // The date is shown as quoted text without a validity check, unlike the date in the GPS block.
    NoteShort(size, rec::kDateTakenMinimumSize, f);
    return f;
}

// The array length is lost in the pointer, so the caller must pass at least three pairs; {48,1},
// {51,1}, {30,1} gives "48/1, 51/1, 30/1".
std::string Pairs(const std::uint32_t (*pairs)[2]) {
    std::string text;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i != 0) text += ", ";
        text += Num(pairs[i][0]) + "/" + Num(pairs[i][1]);
    }
    return text;
}

std::vector<Field> PrintGpsSummary(std::uint32_t, const std::uint8_t* data, std::size_t size) {
    const rec::GpsSummary s = rec::DecodeGpsSummary(data, size);
    // The marker value is tested first so that an altitude reference that was not read is not
    // mistaken for a real number.
    const std::string altitudeRef =
        s.altitudeRef == rec::GpsSummary::kNoAltitudeRef ? "not read" : Num(s.altitudeRef);
    std::vector<Field> f = {
        {"status", Quote(Utf8(s.status))},
        {"time read", s.hasTime ? "yes" : "no"},
        {"time", Pairs(s.time)},
        {"date", Quote(Utf8(s.date))},
        {"latitude reference", Quote(Utf8(s.latitudeRef))},
        {"latitude", Pairs(s.latitude)},
        {"longitude reference", Quote(Utf8(s.longitudeRef))},
        {"longitude", Pairs(s.longitude)},
        {"altitude reference", altitudeRef},
        {"altitude", Num(s.altitude[0]) + "/" + Num(s.altitude[1])},
        {"map datum", Quote(Utf8(s.mapDatum))},
    };
    // Only the fixed part is measured here.
    NoteShort(size, rec::GpsSummary::kFixedSize, f);
    return f;
}

constexpr std::uint32_t Code(cip::Op op) {
    return cip::code(op);
}

// Ties each operation code to its printer. The six summary queries share one printer, which
// ignores the code, while PrintGpsBlock needs it to tell its two layouts apart.
const PrinterEntry kLocationPrinters[] = {
    {Code(cip::Op::GpsBlock), PrintGpsBlock},
    {Code(cip::Op::GpsBlockExtended), PrintGpsBlock},
    {Code(cip::Op::LocationNotes), PrintLociNotes},
    {Code(cip::Op::DateTakenQuery), PrintDateRecord},
    {Code(cip::Op::GpsSummaryQuery), PrintGpsSummary},
    {Code(cip::Op::GpsSummaryQuery157), PrintGpsSummary},
    {Code(cip::Op::GpsSummaryQuery158), PrintGpsSummary},
    {Code(cip::Op::GpsSummaryQuery159), PrintGpsSummary},
    {Code(cip::Op::GpsSummaryQuery15A), PrintGpsSummary},
    {Code(cip::Op::GpsSummaryQuery15B), PrintGpsSummary},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const PrinterEntry> LocationPrinters() {
    return kLocationPrinters;
}

}  // namespace ipReportNs
