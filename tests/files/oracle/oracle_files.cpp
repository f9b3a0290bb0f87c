/*
 * Finds the test files and translates between the policy's byte records and plain values in both
 * directions. For reading, OpenFile gives a File, Encode runs one policy operation over its
 * metadata into a fresh record, and ReadThroughPolicy decodes a series of such records into a
 * PolicyView. For writing, functions such as GpsRecordFor and KeywordsRecord build the records a
 * decode takes. Both directions share one layout: a 32-bit valid mark, a 32-bit payload length and
 * the payload from byte 8, little-endian. Values that could not be read stay empty optionals, so a
 * test can tell absent from zero.
 */
#include "files/oracle/oracle_files.h"

#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "meridel/records/location.h"
#include "meridel/records/record_reader.h"
#include "meridel/records/rule_table.h"
#include "meridel_host/utf.h"

namespace meridel_oracle {

using meridel_test::MakeRecord;
using meridel_test::RecordRef;

fs::path CorpusDir() {
    return MERIDEL_CORPUS_DIR;
}

fs::path SamplesDir() {
    return fs::path(MERIDEL_EXAMPLES_DIR) / "files";
}

// Decided by the manifest file: a corpus folder without MANIFEST.tsv counts as missing even if it
// holds movies.
bool HaveCorpus() {
    return fs::is_regular_file(CorpusDir() / "MANIFEST.tsv");
}

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char can have for non-ASCII bytes.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool StartsWithAny(const std::string& name, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (name.rfind(p, 0) == 0) return true;
    return false;
}

// Looks at one folder without descending. A missing folder sets ec and gives an empty list instead
// of an exception. The sort is needed because directory order is unspecified, and it keeps runs
// comparable.
std::vector<fs::path> Files(const fs::path& dir, bool (*keep)(const fs::path&)) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && keep(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool IsCorpusStill(const fs::path& p) {
    return StartsWithAny(p.filename().string(),
                         {"jpeg-", "tiff-", "dng-", "cr2-", "nef-", "arw-", "rw2-"});
}

bool IsSampleStill(const fs::path& p) {
    const std::string ext = Lower(p.extension().string());
    return ext == ".jpg" || ext == ".tif" || ext == ".dng" || ext == ".nef";
}

bool IsMovie(const fs::path& p) {
    return IsMovieName(p);
}

// Bytes past the end read as zero, so a short record gives zeros and not an out-of-range access.
// Each byte is widened before the shift, since shifting an int by 32 or more is undefined. The
// bytes 34 12 at width 2 give 0x1234. The width may be at most 8.
std::uint64_t Le(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        if (at + i < b.size()) v |= std::uint64_t{b[at + i]} << (8 * i);
    return v;
}

// Grows the buffer when the field ends past it, so a call with at equal to b.size() appends. The
// builders below use this to add text unit by unit.
void PutLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, std::size_t width) {
    if (b.size() < at + width) b.resize(at + width, 0);
    for (std::size_t i = 0; i < width; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutF32(std::vector<std::uint8_t>& b, std::size_t at, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutLe(b, at, bits, 4);
}

// The header every record starts with: valid, and the payload's length.
void PutHeader(std::vector<std::uint8_t>& b) {
    // Call it last, once the buffer has its final size, or the length will be wrong. The buffer
    // must hold at least the 8 header bytes, otherwise the unsigned subtraction wraps. A 12-byte
    // rating record gets length 4.
    PutLe(b, 0, 1, 4);
    PutLe(b, 4, b.size() - 8, 4);
}

RecordRef Holding(const std::vector<std::uint8_t>& bytes) {
    return meridel_test::RecordHolding(bytes);
}

// Lays texts out behind a fixed part and stores their addresses in the reference fields, as an
// encoder does: the record is sized first, so its storage address stays.
RecordRef WithReferences(std::vector<std::uint8_t> bytes,
                         const std::vector<std::pair<std::size_t, std::u16string>>& texts) {
    // Pairs of field position and text offset. Offsets are kept first because the addresses are
    // known only once the record has its storage.
    std::vector<std::pair<std::size_t, std::size_t>> placed;
    for (const auto& [at, text] : texts) {
        placed.push_back({at, bytes.size()});
        for (char16_t unit : text)
            PutLe(bytes, bytes.size(), unit, 2);
        PutLe(bytes, bytes.size(), 0, 2);
    }
    // After the texts, so that the length covers them as well as the fixed part.
    PutHeader(bytes);
    RecordRef record = MakeRecord();
    EXPECT_EQ(record->SetSize(bytes.size()), cip::kOk);
    std::uint64_t base = 0, size = 0;
    EXPECT_EQ(record->GetDataAddress(&base, &size), cip::kOk);
    // Each offset becomes an absolute address. With one keyword the fixed part is 12 + 8 = 20
    // bytes, so its text starts at 20 and the field at 12 receives base + 20. The fields lie
    // inside the fixed part, so the buffer does not grow past the size already set.
    for (const auto& [at, offset] : placed)
        PutLe(bytes, at, base + offset, 8);
    EXPECT_EQ(record->WriteBytes(0, bytes.data(), bytes.size()), cip::kOk);
    return record;
}

// The value must not be negative, as the numerator is unsigned; callers pass magnitudes and keep
// the sign in a reference field. 40 m over 100 is stored as 4000/100.
std::uint64_t RationalOf(double value, std::uint32_t denominator) {
    return meridel::records::PackRational(
        static_cast<std::uint32_t>(std::llround(value * denominator)), denominator);
}

// Degrees, minutes and seconds of a non-negative angle, seconds to 1/1000.
std::array<std::uint64_t, 3> Dms(double degrees) {
    // 35.6586 splits into 35, 39 and 30.96, stored as 35/1, 39/1 and 30960/1000. Seconds just
    // under 60 may round up to 60000/1000; they are not carried into the minutes, and AngleOf
    // still sums them to the right angle.
    const double whole = std::floor(degrees);
    const double minutes = std::floor((degrees - whole) * 60);
    const double seconds = ((degrees - whole) * 60 - minutes) * 60;
    return {RationalOf(whole, 1), RationalOf(minutes, 1), RationalOf(seconds, 1000)};
}

// Missing minutes or seconds count as zero, so an angle given in degrees alone is still read.
std::optional<double> AngleOf(const std::array<std::uint64_t, 3>& dms) {
    double value = 0;
    const double scale[] = {1.0, 60.0, 3600.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<double> part = meridel::records::RationalValue(dms[i]);
        if (!part && i == 0) return std::nullopt;  // no degrees: no angle
        value += part.value_or(0) / scale[i];
    }
    return value;
}

}  // namespace

bool IsMovieName(const fs::path& path) {
    const std::string ext = Lower(path.extension().string());
    return ext == ".mov" || ext == ".mp4" || ext == ".m4v" || ext == ".3gp";
}

static bool IsCorpusFormatsStill(const fs::path& p) {
    return StartsWithAny(p.filename().string(), {"heic-", "heif-", "cr3-"});
}

// The stills of ../shared/corpus and the formats of ../shared/corpus-formats now served.
std::vector<fs::path> CorpusStills() {
    // Each part is sorted by itself and the second is appended, so the joined list is not in one
    // overall order. If the second folder is missing, it adds nothing.
    auto files = Files(CorpusDir(), IsCorpusStill);
    auto more = Files(CorpusDir() / ".." / "corpus-formats", IsCorpusFormatsStill);
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

std::vector<fs::path> CorpusMovies() {
    return Files(CorpusDir(), IsMovie);
}

std::vector<fs::path> SampleStills() {
    return Files(SamplesDir(), IsSampleStill);
}

std::vector<fs::path> SampleMovies() {
    return Files(SamplesDir(), IsMovie);
}

ScratchDir::ScratchDir(const std::string& purpose) {
    static int serial = 0;
    // The process id keeps parallel test programs apart and the serial keeps objects within one
    // program apart.
    path_ =
        fs::temp_directory_path() / ("meridel-oracle-" + purpose + "-" +
                                     std::to_string(::getpid()) + "-" + std::to_string(++serial));
    // Clears what an earlier process with the same id may have left, so the folder starts empty.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // The error code form is used because an exception leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path ScratchDir::Copy(const fs::path& from, const std::string& name) const {
    const fs::path to = path_ / (name.empty() ? from.filename().string() : name);
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << "copy " << from << ": " << ec.message();
    // A copy takes over the source's permissions, so a read-only corpus file would give a copy
    // that cannot be edited.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return to;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::unique_ptr<ipFilesNs::File> OpenFile(const fs::path& path, std::string* error,
                                          bool* unsupported) {
    error->clear();
    std::unique_ptr<ipFilesNs::File> file = ipFilesNs::Open(path, {}, error);
    // An unsupported format is recognised by the wording of the error, so a change to that message
    // would turn skipped files into failures. error must not be null, while unsupported may be.
    if (unsupported != nullptr)
        *unsupported = !file && error->find("not supported yet") != std::string::npos;
    return file;
}

// The order matters: the record is tested before its bytes are asked for. A record that was
// encoded but never marked valid counts as failed.
bool Encoded::ok() const {
    return CipSucceeded(rc) && record && bytes().size() >= 8 && u32(0) == 1;
}

// Offsets in these readers count from the start of the record, header included, so the payload
// begins at 8. Past the end they return 0, so check ok() first.
std::uint16_t Encoded::u16(std::size_t at) const {
    return static_cast<std::uint16_t>(Le(bytes(), at, 2));
}
std::uint32_t Encoded::u32(std::size_t at) const {
    return static_cast<std::uint32_t>(Le(bytes(), at, 4));
}
std::uint64_t Encoded::u64(std::size_t at) const {
    return Le(bytes(), at, 8);
}
float Encoded::f32(std::size_t at) const {
    const std::uint32_t bits = u32(at);
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::string Encoded::Text16(std::size_t at) const {
    std::u16string text;
    // Ends at a zero unit or at the end of the record, so a text without its closing zero is still
    // bounded. A single byte left at the end is ignored.
    for (std::size_t i = at; i + 1 < bytes().size(); i += 2) {
        const auto unit = static_cast<char16_t>(Le(bytes(), i, 2));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return Utf8(text);
}

std::optional<std::string> Encoded::Referenced(std::size_t referenceAt) const {
    const std::uint64_t reference = u64(referenceAt);
    std::uint64_t base = 0, size = 0;
    if (reference == 0 || CipFailed(record->GetDataAddress(&base, &size))) return std::nullopt;
    // The field holds an address, which is turned back into an offset into bytes(): base 0x1000
    // and reference 0x1014 mean offset 20. The first test keeps the unsigned subtraction from
    // wrapping, and an address outside the record gives no text.
    if (reference < base || reference - base >= bytes().size()) return std::nullopt;
    return Text16(static_cast<std::size_t>(reference - base));
}

Encoded Encode(const meridel_test::PolicyCaller& policy, std::uint32_t operation,
               CipMetadataQuery_i* metadata) {
    Encoded out;
    out.record = MakeRecord();
    // Without a policy object the code is a failure, so ok() is false and callers need no separate
    // test.
    out.rc = policy.get() != nullptr ? policy.get()->Encode(operation, metadata, out.record.get())
                                     : cip::kUnexpected;
    return out;
}

std::string Utf8(std::u16string_view text) {
    return ipHostNs::Utf8FromUtf16(text);
}

// Expects well-formed UTF-8. The lead byte tells how many bytes follow, and each of those adds six
// bits: C2 A9 gives 0xA9. Input cut off inside a character ends the loop without reading past the
// end.
std::u16string Utf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t c = b;
        std::size_t extra = 0;
        if (b >= 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            c = b & 0x1F;
            extra = 1;
        }
        ++i;
        for (std::size_t k = 0; k < extra && i < utf8.size(); ++k, ++i)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        // Code points beyond 16 bits need a surrogate pair. 0x1F600 less 0x10000 is 0xF600; its
        // upper ten bits give 0xD83D and its lower ten 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::optional<Position> PositionOf(const Encoded& gps, bool extended) {
    if (!gps.ok()) return std::nullopt;
    // extended must match the operation that made the record, since it sets the block size the
    // decoder works with.
    const std::size_t blockSize =
        extended ? meridel::records::kGpsBlockExtendedSize : meridel::records::kGpsBlockSize;
    const meridel::records::GpsPosition b =
        meridel::records::DecodeGpsPosition(gps.bytes().data(), gps.bytes().size(), blockSize);
    const std::optional<double> lat = AngleOf(b.latitude);
    const std::optional<double> lon = AngleOf(b.longitude);
    if (!lat || !lon) return std::nullopt;
    Position p;
    // Only 'S' and 'W' make the angle negative; any other reference letter, or none, leaves it
    // positive.
    p.latitude = b.latitudeRef == 'S' ? -*lat : *lat;
    p.longitude = b.longitudeRef == 'W' ? -*lon : *lon;
    if (const std::optional<double> metres = meridel::records::RationalValue(b.altitude))
        p.altitude = b.altitudeRef == 1 ? -*metres : *metres;
    return p;
}

PolicyView ReadThroughPolicy(const meridel_test::PolicyCaller& policy,
                             CipMetadataQuery_i* metadata) {
    PolicyView view;
    // The extended block is tried first and the plain one only if that encode fails. An extended
    // record that is valid but holds no usable angles leaves gps empty without a second try.
    if (const Encoded e = Encode(policy, 0x80000059, metadata); e.ok()) {
        view.gps = PositionOf(e, true);
    } else if (const Encoded b = Encode(policy, 0x80000034, metadata); b.ok()) {
        view.gps = PositionOf(b, false);
    }
    if (const Encoded e = Encode(policy, 0x8000000D, metadata); e.ok()) view.capture = e.u64(8);
    if (const Encoded e = Encode(policy, 0x8000000E, metadata); e.ok()) view.rotation = e.u16(8);
    if (const Encoded e = Encode(policy, 0x80000005, metadata); e.ok())
        view.image = Dimensions{e.u16(8), e.u16(10)};
    if (const Encoded e = Encode(policy, 0x80000006, metadata); e.ok())
        view.thumbnail = Dimensions{e.u16(8), e.u16(10)};
    if (const Encoded e = Encode(policy, 0x80000012, metadata); e.ok()) view.rating = e.f32(8);
    if (const Encoded e = Encode(policy, 0x80000047, metadata); e.ok()) {
        std::vector<std::string> words;
        const std::uint32_t count = e.u32(8);
        // The count comes from the record, so the size bounds the loop as well. Two keywords have
        // their fields at 12 and 20 and need at least 28 bytes. A reference that cannot be
        // resolved keeps its place in the list with a marker text.
        for (std::uint32_t i = 0; i < count && 12 + 8 * std::size_t{i} + 8 <= e.bytes().size(); ++i)
            words.push_back(e.Referenced(12 + 8 * std::size_t{i}).value_or("<bad reference>"));
        view.keywords = words;
    }
    if (const Encoded e = Encode(policy, 0x80000011, metadata); e.ok())
        view.description = e.Text16(8);
    if (const Encoded e = Encode(policy, 0x80000045, metadata); e.ok()) {
        Regions r;
        r.appliedWidth = e.u32(8);
        r.appliedHeight = e.u32(12);
        const std::uint32_t count = e.u32(16);
        // Regions are 33 bytes each from byte 20, so the second starts at 53 and needs 86 bytes in
        // all. Their fields are therefore often unaligned, which the bytewise readers allow for.
        for (std::uint32_t i = 0; i < count && 20 + 33 * std::size_t{i} + 33 <= e.bytes().size();
             ++i) {
            const std::size_t at = 20 + 33 * std::size_t{i};
            r.list.push_back({e.f32(at + 4), e.f32(at + 8), e.f32(at + 12), e.f32(at + 16),
                              e.u32(at + 20), e.Referenced(at + 24).value_or("")});
        }
        view.regions = r;
    }
    if (const Encoded e = Encode(policy, 0x80000004, metadata); e.ok()) view.make = e.Text16(8);
    if (const Encoded e = Encode(policy, 0x80000003, metadata); e.ok()) view.model = e.Text16(8);
    if (const Encoded e = Encode(policy, 0x80000052, metadata); e.ok()) {
        std::string serial;
        // The serial is single bytes, not UTF-16: at most 34 of them, ending at a zero or at the
        // end of the record.
        for (std::size_t i = 0; i < 34 && 8 + i < e.bytes().size() && e.bytes()[8 + i] != 0; ++i)
            serial.push_back(static_cast<char>(e.bytes()[8 + i]));
        view.serial = serial;
    }
    return view;
}

RecordRef GpsRecordFor(const Position& position, bool extended) {
    meridel::records::GpsPosition b;
    // The inverse of PositionOf: the magnitude goes into the rationals and the sign into the
    // reference letter. -33.5 becomes 33, 30, 0 with 'S'.
    b.latitude = Dms(std::fabs(position.latitude));
    b.latitudeRef = position.latitude < 0 ? 'S' : 'N';
    b.longitude = Dms(std::fabs(position.longitude));
    b.longitudeRef = position.longitude < 0 ? 'W' : 'E';
    if (position.altitude) {
        b.altitude = RationalOf(std::fabs(*position.altitude), 100);
        b.altitudeRef = *position.altitude < 0 ? 1 : 0;
    }
    // Date and time are fixed, so the same position always builds the same bytes.
    b.date = {2022, 3, 4};
    b.time = {RationalOf(5, 1), RationalOf(6, 1), RationalOf(7, 1)};
    b.mapDatum = "WGS-84";
    if (extended) {
        b.version = {2, 3, 0, 0};
        b.status = 1;
    }
    const std::size_t size =
        extended ? meridel::records::kGpsBlockExtendedSize : meridel::records::kGpsBlockSize;
    std::vector<std::uint8_t> bytes = meridel::records::EncodeGpsPosition(b, size);
    // After encoding, as it writes the first 8 bytes of the finished block.
    PutHeader(bytes);
    return Holding(bytes);
}

RecordRef RatingRecord(float rating) {
    std::vector<std::uint8_t> bytes(12, 0);
    PutF32(bytes, 8, rating);
    PutHeader(bytes);
    return Holding(bytes);
}

RecordRef DescriptionRecord(std::string_view utf8) {
    std::vector<std::uint8_t> bytes(8, 0);
    for (char16_t unit : Utf16(utf8))
        PutLe(bytes, bytes.size(), unit, 2);
    // The closing zero is written even for an empty text, which gives a 10-byte record with length
    // 2.
    PutLe(bytes, bytes.size(), 0, 2);
    PutHeader(bytes);
    return Holding(bytes);
}

RecordRef KeywordsRecord(const std::vector<std::string>& keywords) {
    // The fixed part is the header, the count at 8 and one 8-byte reference per keyword from 12
    // on. It is sized before the texts are added, because they are laid out right behind it.
    std::vector<std::uint8_t> bytes(12 + 8 * keywords.size(), 0);
    PutLe(bytes, 8, keywords.size(), 4);
    std::vector<std::pair<std::size_t, std::u16string>> texts;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        texts.push_back({12 + 8 * i, Utf16(keywords[i])});
    return WithReferences(std::move(bytes), texts);
}

RecordRef RegionsRecord(const Regions& regions) {
    // The same layout that ReadThroughPolicy reads, so change the two together. The last byte of
    // each 33-byte region is not written below and stays zero.
    std::vector<std::uint8_t> bytes(20 + 33 * regions.list.size(), 0);
    PutLe(bytes, 8, regions.appliedWidth, 4);
    PutLe(bytes, 12, regions.appliedHeight, 4);
    PutLe(bytes, 16, regions.list.size(), 4);
    std::vector<std::pair<std::size_t, std::u16string>> texts;
    for (std::size_t i = 0; i < regions.list.size(); ++i) {
        const std::size_t at = 20 + 33 * i;
        const Region& r = regions.list[i];
        PutLe(bytes, at, 0, 4);  // a new region
        PutF32(bytes, at + 4, static_cast<float>(r.x));
        PutF32(bytes, at + 8, static_cast<float>(r.y));
        PutF32(bytes, at + 12, static_cast<float>(r.w));
        PutF32(bytes, at + 16, static_cast<float>(r.h));
        PutLe(bytes, at + 20, r.type, 4);
        texts.push_back({at + 24, Utf16(r.name)});
    }
    return WithReferences(std::move(bytes), texts);
}

std::vector<std::uint32_t> RemovalOperations(std::uint32_t format) {
    // The set drops operations that the table lists more than once and puts the rest in ascending
    // order.
    std::set<std::uint32_t> operations;
    for (std::uint32_t op : meridel::tables::TableOperations())
        operations.insert(op);
    std::vector<std::uint32_t> removals;
    for (const std::uint32_t op : operations) {
        const meridel::tables::RuleRecord* list = meridel_test::ListFor(op, format);
        if (list == nullptr) continue;
        // The list carries no length; the walk relies on its closing kOpEndList entry.
        for (const meridel::tables::RuleRecord* r = list; r->opcode != meridel::tables::kOpEndList;
             ++r) {
            if (r->opcode == meridel::tables::kOpGroup &&
                (r->phases & meridel::tables::kRemove) != 0) {
                removals.push_back(op);
                // One matching group is enough, and stopping here keeps the operation from being
                // added twice.
                break;
            }
        }
    }
    return removals;
}

std::optional<std::int64_t> SecondsOfExifText(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // Six fields are required. The seventh takes one further character, such as the start of a
    // fraction or zone, which is accepted and then ignored: the time is taken as written, with no
    // zone applied.
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) < 6)
        return std::nullopt;
    // Turns away the all-zero text of a time never set. The day is checked against 31 only, not
    // against the length of its month.
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    // Days from the civil date (proleptic Gregorian), as UTC.
    const int yy = y - (mo <= 2 ? 1 : 0);
    // Years are counted from March, so a leap day falls at the end of the year and the month
    // formula needs no special case. For 1970-01-01, yy is 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is day 0.
    const int era = yy / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    return days * 86400 + h * 3600 + mi * 60 + s;
}

std::string Show(const std::optional<double>& v) {
    if (!v) return "none";
    std::ostringstream out;
    // The default six digits would print 139.7454 as 139.745 and hide the small differences a
    // failure message has to show. Ten also fit present-day times in seconds without an exponent.
    out.precision(10);
    out << *v;
    return out.str();
}

std::string Show(const std::optional<Position>& p) {
    if (!p) return "none";
    return Show(p->latitude) + ", " + Show(p->longitude) + ", altitude " + Show(p->altitude);
}

}  // namespace meridel_oracle
