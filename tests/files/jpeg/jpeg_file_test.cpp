/*
 * Tests the JPEG segment layer: parsing bytes into segments and a tail, reading typed blocks from
 * them, editing them and serialising again. The rule behind nearly all of it is that whatever was
 * not edited comes back byte for byte, including fill bytes, stray bytes and damaged ends.
 * Fixtures are assembled from small payloads, parsed, edited, then serialised, and often parsed
 * once more so that the written bytes are judged and not the object in memory. The corpus test
 * does the same on real files and compares the frame with exiftool where that is installed.
 */
#include "jpeg/jpeg_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "jpeg_fixtures.h"

namespace {

using ipFilesNs::JpegFile;
using ipFilesNs::JpegParseMode;
using ipFilesNs::Status;
using meridel_test::BuildJpeg;
using meridel_test::Bytes;
using meridel_test::Concat;
using meridel_test::Text;
namespace marker = ipFilesNs::jpegMarker;

// Copies by the length of the view, so zero bytes inside a signature are kept.
Bytes Prefix(std::string_view prefix) {
    return Bytes(prefix.begin(), prefix.end());
}

// An empty big-endian TIFF block: header and an IFD without entries, padded to size.
Bytes Tiff(std::size_t size = 14) {
    // The byte order mark, 42 and the offset 8 of the IFD make 8 bytes. An entry count of 0 and a
    // next-IFD offset of 0 add 2 + 4, which gives the default size of 14.
    Bytes t{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    // The larger of the two sizes is used, so a small argument cannot cut the IFD off.
    t.resize(std::max(size, t.size()), 0);
    return t;
}

// The standard fixes the output of mt19937 for a given seed, so a failure repeats with the same
// bytes everywhere. Different seeds keep blocks distinct, and a join in the wrong order shows.
Bytes Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(random());
    return out;
}

// The length 5 is given explicitly, because a view made from the literal alone would stop before
// the zero byte that belongs to the identifier.
const Bytes kJfif = Concat({Text(std::string_view("JFIF\0", 5)), {1, 2, 0, 0, 1, 0, 1, 0, 0}});
const Bytes kAdobe = Concat({Text("Adobe"), {0, 100, 0, 0, 0, 0, 1}});
const Bytes kDqt = Concat({{0}, Bytes(64, 1)});
// One byte of table class and number, then sixteen code counts of zero, so no symbols follow.
// Nothing here decodes the image; the tables only need the right shape.
const Bytes kDht = Concat({{0x00}, Bytes(16, 0), {}});
const Bytes kSos{1, 1, 0, 0, 63, 0};
const Bytes kFrame = meridel_test::FramePayload(16, 8, {0x22, 0x11, 0x11});

// Parses in the strict mode, which is the default. A failure is reported but does not stop the
// test, and the caller then goes on with whatever Parse left in the file.
JpegFile MustParse(const Bytes& bytes) {
    JpegFile file;
    const Status status = JpegFile::Parse(bytes, &file);
    EXPECT_TRUE(status.ok()) << status.message;
    return file;
}

Bytes Serialized(const JpegFile& file) {
    Bytes out;
    const Status status = file.Serialize(&out);
    EXPECT_TRUE(status.ok()) << status.message;
    return out;
}

// SOI is the first entry, so a position in this list is also the index into Segments(). The scan
// data is in the tail and does not appear.
std::vector<std::uint8_t> Markers(const JpegFile& file) {
    std::vector<std::uint8_t> out;
    for (const auto& s : file.Segments())
        out.push_back(s.marker);
    return out;
}

// Plain image segments after the application segments.
std::vector<meridel_test::FixtureSegment> ImageSegments() {
    return {
        {marker::kDqt, kDqt}, {marker::kSof0, kFrame}, {marker::kDht, kDht}, {marker::kSos, kSos}};
}

// Puts the given segments in front of the image segments, so that the result is a complete header
// ending in SOS.
std::vector<meridel_test::FixtureSegment> With(std::vector<meridel_test::FixtureSegment> head) {
    auto tail = ImageSegments();
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(JpegFileCorpus, EveryJpegSerialisesToItsOwnBytesAndAgreesOnTheFrame) {
    const auto files = meridel_test::CorpusJpegs();
    if (files.empty()) GTEST_SKIP() << "../shared/corpus is missing";
    // One exiftool run gives the frame of every file as the oracle.
    std::map<std::string, std::string> oracle;
    // Without exiftool the map stays empty; the round trip is still checked and only the
    // comparison of frames is left out.
    if (meridel_test::HaveCommand("exiftool")) {
        std::string command =
            "exiftool -q -q -m -p '$FileName $File:ImageWidth $File:ImageHeight "
            "$File:ColorComponents'";
        for (const auto& f : files)
            command += " '" + f.string() + "'";
        // exiftool returns a failure code when it cannot read one of the files. The "|| true"
        // keeps the lines it printed for the others.
        if (auto out = meridel_test::RunCommand(command + " || true")) {
            std::istringstream lines(*out);
            std::string name, rest;
            // The name ends at the first space and getline takes the rest, which starts with that
            // space. Cutting one character turns " 640 480 3" into the form that the comparison
            // below builds.
            while (lines >> name && std::getline(lines, rest))
                oracle[name] = rest.substr(1);
        }
    }
    int parsed = 0, compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Bytes bytes = meridel_test::ReadFile(path);
        JpegFile file;
        Status status = JpegFile::Parse(bytes, &file);
        // A file that does not begin with FF D8 must be refused with an error naming SOI. It is
        // not counted as parsed.
        if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
            EXPECT_NE(status.message.find("SOI"), std::string::npos) << status.message;
            continue;
        }
        if (!status.ok()) {
            // A truncated file still gives what it holds and its own bytes back.
            ASSERT_TRUE(JpegFile::Parse(bytes, &file, JpegParseMode::Salvage).ok());
            EXPECT_FALSE(file.Truncation().empty());
        }
        ++parsed;
        // This holds for salvaged files too, since their damaged rest is written back as the tail.
        EXPECT_EQ(Serialized(file), bytes);
        EXPECT_FALSE(file.Changed());
        const auto frame = file.Frame();
        auto it = oracle.find(path.filename().string());
        if (frame && it != oracle.end()) {
            std::ostringstream ours;
            ours << frame->width << ' ' << frame->height << ' ' << frame->components.size();
            EXPECT_EQ(ours.str(), it->second);
            ++compared;
        }
    }
    // Guards against a loop that passes because hardly any file was parsed or compared.
    EXPECT_GT(parsed, 40);
    if (!oracle.empty()) {
        EXPECT_GT(compared, 40);
    }
}

struct DamageCase {
    const char* name;
    Bytes bytes;
    const char* message;  // part of the error
    bool salvageable;     // a salvaging parse keeps the bytes as the tail
};

TEST(JpegFileParse, DamageIsNamedAndTruncationCanBeSalvaged) {
    const Bytes soi{0xFF, 0xD8};
    // A segment length counts its own two bytes, so 1 is impossible, and 0x0100 claims 256 where
    // only 10 bytes follow. In the last case SOI takes 2 bytes and the comment 5, which puts the
    // cut DQT at offset 7.
    const DamageCase cases[] = {
        {"empty", {}, "SOI", false},
        {"no SOI", {0xFF, 0xE0, 0x00, 0x04, 0, 0}, "SOI", false},
        {"length below 2", Concat({soi, {0xFF, 0xE0, 0x00, 0x01, 0x00}}), "length 1", true},
        {"segment longer than the file", Concat({soi, {0xFF, 0xE1, 0x01, 0x00}, Bytes(10, 7)}),
         "claims 256", true},
        {"ends inside a length", Concat({soi, {0xFF, 0xDB, 0x00}}), "inside the length", true},
        {"second segment cut", Concat({soi, {0xFF, 0xFE, 0x00, 0x03, 'a', 0xFF, 0xDB, 0x00, 0x43}}),
         "DQT segment at offset 7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegFile file;
        const Status strict = JpegFile::Parse(c.bytes, &file);
        ASSERT_FALSE(strict.ok());
        EXPECT_NE(strict.message.find(c.message), std::string::npos) << strict.message;
        // The same object is used again after the failed strict parse, so nothing of that attempt
        // may show in the result.
        const Status salvage = JpegFile::Parse(c.bytes, &file, JpegParseMode::Salvage);
        EXPECT_EQ(salvage.ok(), c.salvageable) << salvage.message;
        if (!c.salvageable) continue;
        // The text that strict parsing gives as its error is kept here as the description of the
        // damage.
        EXPECT_NE(file.Truncation().find(c.message), std::string::npos);
        EXPECT_EQ(Serialized(file), c.bytes);
    }
}

TEST(JpegFileParse, FillStrayBytesAndStandaloneMarkersRoundTrip) {
    const Bytes bytes = Concat({{0xFF, 0xD8},
                                {0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x04, 'a', 'b'},  // fill bytes
                                {0x00, 0x17, 0xFF, 0xDB, 0x00, 0x03, 0x01},      // stray bytes
                                {0xFF, 0x01, 0xFF, 0xD3},                        // TEM, RST3
                                {0xFF, 0xDA, 0x00, 0x02},
                                meridel_test::DefaultScan()});
    const JpegFile file = MustParse(bytes);
    EXPECT_EQ(Markers(file), (std::vector<std::uint8_t>{marker::kSoi, marker::kApp0, marker::kDqt,
                                                        marker::kTem, 0xD3, marker::kSos}));
    // A segment owns the bytes between the end of the one before it and its own marker. That is
    // how fill and stray bytes find their way back on writing.
    EXPECT_EQ(file.Segments()[1].lead, (Bytes{0xFF, 0xFF}));
    // The offset points at the marker itself and not at the lead: 2 bytes of SOI and 2 of fill
    // come first.
    EXPECT_EQ(file.Segments()[1].offset, 4u);
    EXPECT_EQ(file.Segments()[2].lead, (Bytes{0x00, 0x17}));
    EXPECT_EQ(file.Segments()[1].payload, (Bytes{'a', 'b'}));
    EXPECT_EQ(Bytes(file.Tail().begin(), file.Tail().end()), meridel_test::DefaultScan());
    EXPECT_EQ(Serialized(file), bytes);
}

// Found by fuzzing: stray bytes after the first segment moved up to SOI when that segment was
// removed, and the written file no longer started like a JPEG.
TEST(JpegFileEdit, RemovingTheFirstSegmentBeforeStrayBytesKeepsTheFileAJpeg) {
    const Bytes dqt = {0xFF, 0xDB, 0x00, 0x03, 0x01};
    const Bytes scan = Concat({{0xFF, 0xDA, 0x00, 0x02}, meridel_test::DefaultScan()});
    const Bytes bytes =
        Concat({{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'a', 'b'}, {0x00, 0x46, 0x00}, dqt, scan});
    JpegFile file = MustParse(bytes);
    // The stray bytes are the lead of DQT. With APP0 gone they would stand right after SOI, and
    // the file would begin FF D8 00 instead of FF D8 FF, so all three are dropped on writing.
    EXPECT_EQ(file.RemoveSegments(marker::kApp0), 1u);
    const Bytes written = Serialized(file);
    EXPECT_EQ(written, Concat({{0xFF, 0xD8}, dqt, scan}));
    JpegFile again;
    EXPECT_TRUE(JpegFile::Parse(written, &again).ok());
    // A salvaged file whose damaged rest starts with stray bytes: they go the same way, and a
    // rest of nothing but stray bytes is refused rather than written as a file no reader knows.
    const Bytes damaged = {0xFF, 0xDA, 0x00, 0x01, 0x12};
    JpegFile salvaged;
    // After an empty APP0 come two stray bytes and an SOS with the impossible length 1. Salvage
    // stops there, so the stray bytes are in the tail and not in the lead of a segment.
    ASSERT_TRUE(JpegFile::Parse(Concat({{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x05, 0x00}, damaged}),
                                &salvaged, ipFilesNs::JpegParseMode::Salvage)
                    .ok());
    EXPECT_EQ(salvaged.RemoveSegments(marker::kApp0), 1u);
    EXPECT_EQ(Serialized(salvaged), Concat({{0xFF, 0xD8}, damaged}));
    JpegFile junk;
    ASSERT_TRUE(JpegFile::Parse(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x05, 0x00, 0x00}, &junk,
                                ipFilesNs::JpegParseMode::Salvage)
                    .ok());
    // The removal itself succeeds. It is Serialize that refuses, because only 05 00 00 is left
    // after SOI and no marker begins anywhere in it.
    ASSERT_EQ(junk.RemoveSegments(marker::kApp0), 1u);
    Bytes refused;
    EXPECT_FALSE(junk.Serialize(&refused).ok());
    // Stray bytes further on are still kept.
    JpegFile kept = MustParse(Concat({{0xFF, 0xD8},
                                      {0xFF, 0xE1, 0x00, 0x02},
                                      {0x00, 0x46},
                                      dqt,
                                      {0xFF, 0xE0, 0x00, 0x02},
                                      scan}));
    // APP1 still stands between SOI and the stray bytes, so the start of the file is sound and
    // they stay in front of DQT.
    EXPECT_EQ(kept.RemoveSegments(marker::kApp0), 1u);
    EXPECT_EQ(Serialized(kept),
              Concat({{0xFF, 0xD8}, {0xFF, 0xE1, 0x00, 0x02}, {0x00, 0x46}, dqt, scan}));
}

TEST(JpegFileParse, HeaderEndingsOtherThanScanKeepEverything) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t segments;
        std::size_t tail;
    };
    // Fill bytes with no marker after them belong to no segment, so the whole megabyte is tail and
    // SOI the only segment. An EOI also ends the header: it counts as a segment, and the 3 bytes
    // behind it are tail.
    const Case cases[] = {
        {"a megabyte of fill bytes", Concat({{0xFF, 0xD8}, Bytes(1 << 20, 0xFF)}), 1, 1 << 20},
        {"header only", BuildJpeg({{marker::kDqt, kDqt}}, {}), 2, 0},
        {"EOI before any scan, then data",
         BuildJpeg({{marker::kDqt, kDqt}, {marker::kEoi, {}}}, {1, 2, 3}), 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegFile file = MustParse(c.bytes);
        EXPECT_EQ(file.Segments().size(), c.segments);
        EXPECT_EQ(file.Tail().size(), c.tail);
        EXPECT_EQ(Serialized(file), c.bytes);
    }
}

TEST(JpegFileRead, TypedBlocksComeOutOfTheirSegments) {
    // The chunks differ in length as well as content, and the fixture stores number 2 of 2 first,
    // so joining them in file order would fail the comparison below.
    const Bytes icc1 = Random(100, 1), icc2 = Random(50, 2);
    const Bytes irb1 = Random(30, 3), irb2 = Random(31, 4);
    const Bytes ext = Concat({Prefix(ipFilesNs::kExtendedXmpPrefix), Text("GUID...")});
    const Bytes bytes = BuildJpeg(With({
        {marker::kApp0, kJfif},
        {marker::kApp1, Concat({Prefix(ipFilesNs::kExifPrefix), Tiff()})},
        {marker::kApp1, Concat({Prefix(ipFilesNs::kXmpPrefix), Text("<x:xmpmeta/>")})},
        {marker::kApp1, ext},
        // Chunks out of order: joined by sequence number.
        {marker::kApp2, Concat({Prefix(ipFilesNs::kIccPrefix), {2, 2}, icc2})},
        {marker::kApp2, Concat({Prefix(ipFilesNs::kMpfPrefix), {'M', 'M'}})},
        {marker::kApp2, Concat({Prefix(ipFilesNs::kIccPrefix), {1, 2}, icc1})},
        {marker::kApp13, Concat({Prefix(ipFilesNs::kPhotoshopPrefix), irb1})},
        {marker::kApp13, Concat({Prefix(ipFilesNs::kPhotoshopPrefix), irb2})},
        {marker::kApp14, kAdobe},
        {marker::kCom, Text("first")},
        {marker::kCom, Text("second")},
    }));
    const JpegFile file = MustParse(bytes);
    ASSERT_TRUE(file.Exif());
    EXPECT_EQ(Bytes(file.Exif()->begin(), file.Exif()->end()), Tiff());
    EXPECT_EQ(file.Xmp(), "<x:xmpmeta/>");
    ASSERT_EQ(file.ExtendedXmp().size(), 1u);
    // Only the 7 characters of "GUID..." are left: the signature is taken off. Standard and
    // extended XMP share the APP1 marker and are told apart by that signature alone.
    EXPECT_EQ(file.ExtendedXmp()[0].size(), 7u);
    EXPECT_EQ(file.Icc(), Concat({icc1, icc2}));
    // Photoshop segments carry no sequence number, so they are joined in the order in which they
    // stand in the file.
    EXPECT_EQ(file.PhotoshopIrb(), Concat({irb1, irb2}));
    EXPECT_EQ(file.Comment(), "first");
    ASSERT_TRUE(file.Mpf());
    EXPECT_EQ(file.Mpf()->size(), 2u);
    ASSERT_NE(file.App0(), nullptr);
    // Unlike the typed blocks, this is the segment as it stands, with its identifier still in the
    // payload.
    EXPECT_EQ(file.App0()->payload, kJfif);
    ASSERT_NE(file.App14(), nullptr);
    EXPECT_EQ(file.App14()->payload, kAdobe);
    const auto frame = file.Frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 16);
    EXPECT_EQ(frame->height, 8);
    ASSERT_EQ(frame->components.size(), 3u);
    // The sampling byte 0x22 holds the horizontal factor in its high half and the vertical one in
    // its low half.
    EXPECT_EQ(frame->components[0].horizontal, 2);
    EXPECT_EQ(frame->components[0].vertical, 2);
    EXPECT_EQ(frame->components[2].horizontal, 1);
    EXPECT_EQ(frame->components[2].quantTable, 1);

    const JpegFile bare = MustParse(BuildJpeg(ImageSegments()));
    EXPECT_FALSE(bare.Exif() || bare.Xmp() || bare.Icc() || bare.PhotoshopIrb() || bare.Comment() ||
                 bare.Mpf());
    EXPECT_EQ(bare.App0(), nullptr);
}

TEST(JpegFileRead, FrameOfEveryStartOfFrameMarkerAndShortFrames) {
    for (std::uint8_t m :
         {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}) {
        const JpegFile file = MustParse(BuildJpeg({{m, kFrame}, {marker::kSos, kSos}}));
        ASSERT_TRUE(file.Frame()) << int(m);
        EXPECT_EQ(file.Frame()->marker, m);
    }
    // DHT, DAC and C8 are not frames.
    for (std::uint8_t m : {0xC4, 0xC8, 0xCC})
        EXPECT_FALSE(MustParse(BuildJpeg({{m, kFrame}})).Frame()) << int(m);
    // A component count the payload cannot hold.
    Bytes shortFrame = kFrame;
    // Three components need 6 + 3 * 3 = 15 bytes and 14 are left. The segment length is still
    // right, so the file parses, but no frame is reported rather than one with a partial
    // component.
    shortFrame.pop_back();
    EXPECT_FALSE(MustParse(BuildJpeg({{marker::kSof0, shortFrame}})).Frame());
}

TEST(JpegFileEdit, NewBlocksGoWhereReadersLookWithoutMovingOthers) {
    struct Case {
        const char* name;
        std::vector<meridel_test::FixtureSegment> head;
        std::vector<std::uint8_t> expected;  // markers after SOI, before the image segments
    };
    const Case cases[] = {
        {"after JFIF, before the others",
         {{marker::kApp0, kJfif}, {marker::kApp14, kAdobe}, {marker::kCom, Text("c")}},
         {marker::kApp0, marker::kApp1, marker::kApp1, marker::kApp2, marker::kApp13,
          marker::kApp14, marker::kCom}},
        {"right after SOI",
         {{marker::kApp14, kAdobe}},
         {marker::kApp1, marker::kApp1, marker::kApp2, marker::kApp13, marker::kApp14,
          marker::kCom}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegFile file = MustParse(BuildJpeg(With(c.head)));
        // A copy, taken before the edits, so the list still shows the segments as they were read.
        const auto original = file.Segments();
        // The blocks are set in nearly the reverse of the order expected in the file, so each one
        // has to find its place from what is already there and cannot simply be appended.
        ASSERT_TRUE(file.SetIcc(Random(10, 5)).ok());  // before EXIF and XMP exist
        ASSERT_TRUE(file.SetPhotoshopIrb(Random(10, 6)).ok());
        ASSERT_TRUE(file.SetXmp("<x/>").ok());
        ASSERT_TRUE(file.SetExif(Tiff()).ok());
        // In the first case this replaces the comment already present; in the second it adds one,
        // which has to land after the application segments.
        ASSERT_TRUE(file.SetComment("new").ok());
        EXPECT_TRUE(file.Changed());
        auto expected = c.expected;
        expected.insert(expected.begin(), marker::kSoi);
        for (std::uint8_t m : {marker::kDqt, marker::kSof0, marker::kDht, marker::kSos})
            expected.push_back(m);
        const JpegFile reread = MustParse(Serialized(file));
        EXPECT_EQ(Markers(reread), expected);
        // EXIF and XMP are both APP1, so the marker list cannot show which comes first. The index
        // is 2 when a JFIF segment follows SOI and 1 when none does.
        EXPECT_EQ(reread.Segments()[1 + (c.head[0].marker == marker::kApp0)].payload,
                  Concat({Prefix(ipFilesNs::kExifPrefix), Tiff()}));
        EXPECT_EQ(reread.Xmp(), "<x/>");
        EXPECT_EQ(reread.Comment(), "new");
        // Every original segment but the replaced comment is still there, byte for byte.
        for (const auto& s : original) {
            if (s.marker == marker::kCom) continue;
            bool found = false;
            for (const auto& r : reread.Segments())
                found = found || (r.marker == s.marker && r.payload == s.payload);
            EXPECT_TRUE(found) << ipFilesNs::JpegMarkerName(s.marker);
        }
    }
}

TEST(JpegFileEdit, ReplaceKeepsThePlaceAndRemoveTakesOnlyItsBytes) {
    const Bytes irb = Concat({Prefix(ipFilesNs::kPhotoshopPrefix), Random(20, 7)});
    const Bytes exif = Concat({Prefix(ipFilesNs::kExifPrefix), Tiff()});
    // APP13 before EXIF (an unusual order that must survive), EXIF preceded by fill bytes.
    const Bytes head = BuildJpeg({{marker::kApp0, kJfif}, {marker::kApp13, irb}}, {});
    // One extra FF stands before the marker as fill. The payload is small enough for the high
    // length byte to be 0, and the added 2 is the length field counting itself.
    const Bytes exifSegment =
        Concat({{0xFF, 0xFF, 0xE1, 0x00, static_cast<std::uint8_t>(exif.size() + 2)}, exif});
    const Bytes rest = BuildJpeg(ImageSegments());
    // BuildJpeg writes its own SOI, so the first two bytes of the second part are skipped.
    const Bytes bytes = Concat({head, exifSegment, Bytes(rest.begin() + 2, rest.end())});
    JpegFile file = MustParse(bytes);

    ASSERT_TRUE(file.SetExif(Tiff(40)).ok());
    EXPECT_EQ(Markers(file)[3], marker::kApp1);
    // The replacement takes over the fill byte in front of the old segment.
    EXPECT_EQ(file.Segments()[3].lead, (Bytes{0xFF}));
    // A segment that was set has no position in the bytes that were read, and this value marks it
    // as such.
    EXPECT_EQ(file.Segments()[3].offset, ipFilesNs::JpegSegment::kNew);

    // Removing APP13 takes out exactly its bytes.
    JpegFile other = MustParse(bytes);
    EXPECT_EQ(other.RemoveSegments(marker::kApp13), 1u);
    Bytes expected = bytes;
    // SOI takes 2 bytes and APP0 its marker, its length and its 14 bytes of payload, so APP13
    // starts at offset 20.
    const std::size_t at = 2 + 4 + kJfif.size();
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at),
                   expected.begin() + static_cast<std::ptrdiff_t>(at + 4 + irb.size()));
    EXPECT_EQ(Serialized(other), expected);
    // The image structure is not removable.
    for (std::uint8_t m : {marker::kSoi, marker::kSos, marker::kEoi})
        EXPECT_EQ(other.RemoveSegments(m), 0u);
    EXPECT_EQ(other.RemoveSegments(marker::kApp14), 0u);
}

TEST(JpegFileEdit, SettingTheSameBlockOrRemovingAnAbsentOneChangesNothing) {
    const Bytes bytes =
        BuildJpeg(With({{marker::kApp1, Concat({Prefix(ipFilesNs::kExifPrefix), Tiff()})},
                        {marker::kCom, Text("c")}}));
    JpegFile file = MustParse(bytes);
    // Equal content must count as no edit, otherwise a caller asking Changed() would rewrite the
    // file for nothing. Setting nullopt removes a block, and here there is none to remove.
    ASSERT_TRUE(file.SetExif(Tiff()).ok());
    ASSERT_TRUE(file.SetComment("c").ok());
    ASSERT_TRUE(file.SetXmp(std::nullopt).ok());
    ASSERT_TRUE(file.SetIcc(std::nullopt).ok());
    EXPECT_FALSE(file.Changed());
    EXPECT_EQ(Serialized(file), bytes);
}

TEST(JpegFileEdit, BlocksTooLargeForTheirSegmentsAreRefusedWhole) {
    const Bytes bytes =
        BuildJpeg(With({{marker::kApp1, Concat({Prefix(ipFilesNs::kExifPrefix), Tiff()})}}));
    const std::string bigText(ipFilesNs::kMaxStandardXmpBytes + 1, 'x');
    // Chunks are numbered in one byte, so there can be at most 255. Each loses 14 bytes to the
    // 12-byte signature, the sequence number and the count. One byte more than 255 full chunks
    // would need a 256th.
    const Bytes bigIcc(255 * (ipFilesNs::kMaxSegmentPayload - 14) + 1, 1);
    struct Case {
        const char* name;
        std::function<Status(JpegFile&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {"EXIF", [](JpegFile& f) { return f.SetExif(Tiff(ipFilesNs::kMaxExifBytes + 1)); },
         "lose EXIF tags"},
        {"XMP", [&](JpegFile& f) { return f.SetXmp(bigText); }, "lose XMP"},
        {"comment",
         [](JpegFile& f) {
             return f.SetComment(std::string(ipFilesNs::kMaxSegmentPayload + 1, 'c'));
         },
         "cut the comment"},
        {"ICC", [&](JpegFile& f) { return f.SetIcc(bigIcc); }, "255 chunks"},
        {"empty ICC", [](JpegFile& f) { return f.SetIcc(Bytes{}); }, "ICC"},
        {"generic payload",
         [](JpegFile& f) {
             return f.ReplaceSegments(0xE5, {}, {Bytes(ipFilesNs::kMaxSegmentPayload + 1)});
         },
         "does not fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegFile file = MustParse(bytes);
        const Status status = c.edit(file);
        EXPECT_NE(status.message.find(c.message), std::string::npos) << status.message;
        // A refused edit must leave no trace: the EXIF block that was there before is still in
        // place and the bytes are the same.
        EXPECT_FALSE(file.Changed());
        EXPECT_EQ(Serialized(file), bytes);
    }
    // The largest block that fits fills its segment to the last byte.
    JpegFile file = MustParse(bytes);
    ASSERT_TRUE(file.SetExif(Tiff(ipFilesNs::kMaxExifBytes)).ok());
    const Bytes out = Serialized(file);
    // EXIF is the first segment after SOI: bytes 2 and 3 are its marker, 4 and 5 its length. FF FF
    // is 65535, which includes the length field, so the payload is 65533 bytes.
    EXPECT_EQ(out[4], 0xFF);
    EXPECT_EQ(out[5], 0xFF);
    EXPECT_EQ(MustParse(out).Exif()->size(), ipFilesNs::kMaxExifBytes);
}

TEST(JpegFileEdit, LargeIccAndPhotoshopBlocksAreSplitAndJoinBack) {
    JpegFile file = MustParse(BuildJpeg(ImageSegments()));
    // A full chunk carries 65519 bytes of profile, so 150000 bytes need three. Two Photoshop
    // segments hold 131038 bytes, fewer than 140001, so that block needs three as well.
    const Bytes icc = Random(150000, 8), irb = Random(140001, 9);
    ASSERT_TRUE(file.SetIcc(icc).ok());
    ASSERT_TRUE(file.SetPhotoshopIrb(irb).ok());
    const JpegFile reread = MustParse(Serialized(file));
    EXPECT_EQ(reread.Icc(), icc);
    EXPECT_EQ(reread.PhotoshopIrb(), irb);
    const auto chunks = reread.Find(marker::kApp2, ipFilesNs::kIccPrefix);
    ASSERT_EQ(chunks.size(), 3u);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[i]->payload.size(), ipFilesNs::kMaxSegmentPayload);
        // Numbers start at 1 and come right after the 12-byte signature.
        EXPECT_EQ(chunks[i]->payload[12], i + 1);  // sequence number
        EXPECT_EQ(chunks[i]->payload[13], 3);      // chunk count
    }
    EXPECT_EQ(reread.Find(marker::kApp13, ipFilesNs::kPhotoshopPrefix).size(), 3u);
    // Replacing with a small profile leaves one chunk.
    JpegFile again = MustParse(Serialized(file));
    // The three old chunks have to go together. One left behind would be joined into the new
    // profile on the next read.
    ASSERT_TRUE(again.SetIcc(Bytes{1, 2, 3}).ok());
    EXPECT_EQ(MustParse(Serialized(again)).Find(marker::kApp2, ipFilesNs::kIccPrefix).size(), 1u);
}

TEST(JpegFileEdit, RemovingTheXmpPacketTakesItsExtensionAlong) {
    const Bytes ext = Concat({Prefix(ipFilesNs::kExtendedXmpPrefix), Random(60, 10)});
    const Bytes bytes =
        BuildJpeg(With({{marker::kApp1, Concat({Prefix(ipFilesNs::kXmpPrefix), Text("<x/>")})},
                        {marker::kApp1, ext}}));
    JpegFile replaced = MustParse(bytes);
    // A new packet leaves the extension in place; only removing the packet with nullopt takes
    // both, since an extension without its packet is of no use to a reader and would leave
    // metadata behind.
    ASSERT_TRUE(replaced.SetXmp("<y/>").ok());
    EXPECT_EQ(MustParse(Serialized(replaced)).ExtendedXmp().size(), 1u);
    JpegFile removed = MustParse(bytes);
    ASSERT_TRUE(removed.SetXmp(std::nullopt).ok());
    const JpegFile reread = MustParse(Serialized(removed));
    EXPECT_FALSE(reread.Xmp());
    EXPECT_TRUE(reread.ExtendedXmp().empty());
}

}  // namespace
