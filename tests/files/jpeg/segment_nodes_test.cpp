/*
 * Checks the mapping between JPEG segments and metadata nodes in both directions: loading turns
 * segments into nodes, and applying carries node changes back into the file. An edit test parses
 * built bytes, loads the nodes into a Metadata object, takes a snapshot of its properties, edits
 * it, and hands the old and new snapshots to the apply function. The first snapshot has to be
 * taken after loading and before the edit, because the difference between the two is what gets
 * applied. Results are then judged on a serialized and reparsed file. Embedded thumbnails follow
 * the same path below a node path of their own.
 */
#include "jpeg/segment_nodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "jpeg_fixtures.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace {

using ipFilesNs::JpegFile;
using ipHostNs::Value;
using meridel_test::BuildJpeg;
using meridel_test::Bytes;
using meridel_test::Concat;
using meridel_test::Text;
namespace marker = ipFilesNs::jpegMarker;

constexpr std::uint32_t kJpegFormat = 0x203;
// The two frame operations go to EncodeThroughPolicy, which gives back a record; kPrivacyRemoval
// goes to RemoveThroughPolicy, which changes the nodes in place.
constexpr std::uint32_t kFrameInfo = 0x80000017;
constexpr std::uint32_t kThumbnailFrameInfo = 0x80000018;
constexpr std::uint32_t kPrivacyRemoval = 0x80000050;

// Copies by the view's length, so zero bytes that belong to a prefix are kept.
Bytes Prefix(std::string_view prefix) {
    return Bytes(prefix.begin(), prefix.end());
}

// Owns one metadata object. The destructor releases it, and copying is deleted because two owners
// would release the same object twice. get() lends the pointer without giving up that ownership.
class Metadata {
  public:
    Metadata() : object_(ipHostNs::CreateMetadataObject(kJpegFormat)) {}
    ~Metadata() { object_->Release(); }
    Metadata(const Metadata&) = delete;
    Metadata& operator=(const Metadata&) = delete;
    ipHostNs::MetadataObject* operator->() const { return object_; }
    ipHostNs::MetadataObject* get() const { return object_; }

  private:
    ipHostNs::MetadataObject* object_;
};

// kExif includes its prefix because the /app1 node is expected to hold the whole payload. The ICC,
// multi-picture and Photoshop constants leave theirs out, as their nodes hold what follows the
// prefix, and FullJpeg adds it. The TIFF part is a big-endian header whose offset 8 points at a
// directory with zero entries.
const Bytes kExif = Concat({Prefix(ipFilesNs::kExifPrefix), {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}});
// The explicit length 5 keeps the zero byte after JFIF, which a view made from the plain literal
// would lose.
const Bytes kJfif = Concat({Text(std::string_view("JFIF\0", 5)), {1, 2, 0, 0, 1, 0, 1, 0, 0}});
const Bytes kIcc = Bytes(40, 0x11);
const Bytes kIrb = Concat({Text("8BIM"), {0x04, 0x04, 0, 0, 0, 0, 0, 2, 0x1C, 0x02}});
const Bytes kMpf{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
// The first byte is the table's id, followed by 64 values of one byte. Different ids and fill
// values let the tests tell /[0]dqt from /[1]dqt.
const Bytes kDqt0 = Concat({{0}, Bytes(64, 1)});
const Bytes kDqt1 = Concat({{1}, Bytes(64, 2)});
const Bytes kDht = Concat({{0}, Bytes(16, 0)});
// Three components as pairs of component id and table selectors, then the spectral range 0 to 63
// and a zero approximation byte.
const Bytes kSos{3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0};
// A sampling byte has the horizontal factor in its high half and the vertical one in its low half.
// 0x22 is 2 by 2 for luma and 0x11 is 1 by 1 for both chroma components, which makes 4:2:0.
const Bytes kFrame = meridel_test::FramePayload(640, 480, {0x22, 0x11, 0x11});

// Several markers repeat: two 0xEC segments with an APP14 between them, two comments and two
// quantization tables. The tests of node indexes, of removal and of kept neighbours depend on
// these pairs. The {1, 1} after the ICC prefix means chunk 1 of 1.
Bytes FullJpeg(const Bytes& frame = kFrame) {
    return BuildJpeg({
        {marker::kApp0, kJfif},
        {marker::kApp1, kExif},
        {marker::kApp1, Concat({Prefix(ipFilesNs::kXmpPrefix), Text("<x/>")})},
        {marker::kApp2, Concat({Prefix(ipFilesNs::kIccPrefix), {1, 1}, kIcc})},
        {marker::kApp2, Concat({Prefix(ipFilesNs::kMpfPrefix), kMpf})},
        {marker::kApp13, Concat({Prefix(ipFilesNs::kPhotoshopPrefix), kIrb})},
        {0xEC, Text("Ducky")},
        {marker::kApp14, Text("Adobe")},
        {0xEC, Text("Pictures")},
        {marker::kCom, Text("one")},
        {marker::kCom, Text("two")},
        {marker::kDqt, kDqt0},
        {marker::kDqt, kDqt1},
        {marker::kDri, {0, 4}},
        {marker::kSof0, frame},
        {marker::kDht, kDht},
        {marker::kSos, kSos},
    });
}

// Reports a failed parse without stopping the test and still returns the file object, as ASSERT
// doesn't work in a function with a return value.
JpegFile Parsed(const Bytes& bytes) {
    JpegFile file;
    const auto status = JpegFile::Parse(bytes, &file);
    EXPECT_TRUE(status.ok()) << status.message;
    return file;
}

class SegmentNodes : public meridel_test::LeakCheckedTest {};

TEST_F(SegmentNodes, EverySegmentIsANodeWithTheTypeTheRulesRead) {
    Metadata metadata;
    ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(Parsed(FullJpeg()), metadata.get()).ok());
    // The prefix @[1:1], is another spelling that must reach the same node as the plain path: the
    // width is looked up with it here and without it in the next test.
    const struct {
        const char* name;
        std::u16string path;  // spelled as the lists and tables spell it
        // A subsampling value is component id, sampling byte and quantization table number, so {2,
        // 0x11, 1} is component 2, sampled 1 by 1, using table 1.
        Value value;
    } cases[] = {
        {"start of image", u"/soi", Value::Bytes({})},
        {"end of image in the tail", u"/eoi", Value::Bytes({})},
        {"JFIF", u"/app0", Value::Bytes(kJfif)},
        {"EXIF segment", u"@[1:1],/app1", Value::Bytes(kExif)},
        {"ICC profile", u"@[1:1],/app2/icc", Value::Bytes(kIcc)},
        {"multi-picture index", u"/app2/mpf", Value::Bytes(kMpf)},
        {"Photoshop resources", u"/app13", Value::Bytes(kIrb)},
        {"other application segment", u"/app12", Value::Bytes(Text("Ducky"))},
        {"Adobe", u"/app14", Value::Bytes(Text("Adobe"))},
        {"first comment", u"/com", Value::Bytes(Text("one"))},
        {"first table", u"/[0]dqt", Value::Bytes(kDqt0)},
        {"second table", u"/[1]dqt", Value::Bytes(kDqt1)},
        {"restart interval", u"/dri", Value::Bytes({0, 4})},
        {"Huffman table", u"/dht", Value::Bytes(kDht)},
        {"scan header", u"/sos", Value::Bytes(kSos)},
        {"width", u"@[1:1],/sof/width", Value::UInt16(640)},
        {"height", u"@[1:1],/sof/height", Value::UInt16(480)},
        {"components", u"/sof/sampleperpixel", Value::UInt8(3)},
        {"luma sampling", u"/sof/[0]subsampling", Value::Bytes({1, 0x22, 0})},
        {"blue sampling", u"/sof/[1]subsampling", Value::Bytes({2, 0x11, 1})},
        {"red sampling", u"/sof/[2]subsampling", Value::Bytes({3, 0x11, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = metadata->Find(c.path);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, c.value) << found->describe();
    }
    // The migration walker's test for image data.
    for (const char16_t* path : {u"/dqt", u"/sof", u"/dht", u"/sos"})
        EXPECT_TRUE(metadata->Contains(path));
    EXPECT_FALSE(metadata->Contains(u"/sof/[3]subsampling"));
    // One comment node stands for both comment segments.
    EXPECT_FALSE(metadata->Contains(u"/[1]com"));
}

TEST_F(SegmentNodes, FurtherFramesAndUnknownMarkersAreNamedByMarkerCodeAndBadChunksSkipped) {
    // The first frame, 0xC2, takes /sof and so gets no node under its marker code. The 0xC1 frames
    // are named by their marker with 0xFF in front, the second one with index 1, while the later
    // baseline frame becomes /[1]sof. 0xCC lies among the frame markers but isn't a frame, so it
    // goes by its code too.
    const Bytes bytes = BuildJpeg({
        {0xC2, kFrame},  // a progressive frame is the frame the rules read
        {0xC1, kFrame},
        {0xC1, kFrame},
        {0xCC, {0, 1}},
        {marker::kSof0, kFrame},
        {marker::kApp2, Concat({Prefix(ipFilesNs::kIccPrefix), {1}})},  // too short for a chunk
        {marker::kSos, kSos},
    });
    Metadata metadata;
    ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(Parsed(bytes), metadata.get()).ok());
    EXPECT_EQ(metadata->Find(u"/sof/width"), Value::UInt16(640));
    EXPECT_EQ(metadata->Find(u"/{uint=0xFFC1}"), Value::Bytes(kFrame));
    EXPECT_EQ(metadata->Find(u"/[1]{uint=0xFFC1}"), Value::Bytes(kFrame));
    EXPECT_EQ(metadata->Find(u"/{uint=0xFFCC}"), Value::Bytes({0, 1}));
    EXPECT_FALSE(metadata->Contains(u"/{uint=0xFFC2}"));
    // An ICC segment needs two bytes after the prefix, chunk number and chunk count. This one has
    // a single byte and yields no node, yet loading as a whole succeeds.
    EXPECT_FALSE(metadata->Contains(u"/app2/icc"));
    EXPECT_FALSE(metadata->Find(u"/sof"));  // the frame node is a container
    EXPECT_EQ(metadata->Find(u"/[1]sof"), Value::Bytes(kFrame));
}

TEST_F(SegmentNodes, FrameInformationRecordsComeFromTheNodes) {
    // The thumbnail: 4:2:2 sampling, loaded under the EXIF thumbnail's node.
    const Bytes thumbnail =
        BuildJpeg({{marker::kSof0, meridel_test::FramePayload(160, 120, {0x21, 0x11, 0x11})},
                   {marker::kSos, kSos}});
    Metadata metadata;
    ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(Parsed(FullJpeg()), metadata.get()).ok());
    // Both frames now live in one object, and the path given here keeps the thumbnail's sof node
    // apart from the main image's.
    ASSERT_TRUE(
        ipFilesNs::LoadEmbeddedSegmentNodes(thumbnail, metadata.get(), u"/app1/[1]ifd/image").ok());
    EXPECT_EQ(metadata->Find(u"/app1/[1]ifd/image/sof/width"), Value::UInt16(160));

    const struct {
        std::uint32_t operation;
        Bytes expected;  // width, height, components, subsampling code (little-endian)
    } cases[] = {
        {kFrameInfo, {0x80, 0x02, 0xE0, 0x01, 3, 0, 4, 0}},           // 640x480, 4:2:0
        {kThumbnailFrameInfo, {0xA0, 0x00, 0x78, 0x00, 3, 0, 2, 0}},  // 160x120, 4:2:2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const auto outcome = meridel_test::EncodeThroughPolicy(c.operation, metadata.get());
        ASSERT_EQ(outcome.rc, 0);
        ASSERT_EQ(outcome.record.size(), 16u);
        // The first 8 of the 16 bytes aren't compared. The others are four 16-bit fields: 640 is
        // 0x0280 and is stored as 80 02, 480 is 0x01E0 and is stored as E0 01. Luma sampling 0x22
        // gives code 4, and 0x21 gives code 2.
        EXPECT_EQ(Bytes(outcome.record.begin() + 8, outcome.record.end()), c.expected);
    }
    EXPECT_FALSE(
        ipFilesNs::LoadEmbeddedSegmentNodes(Text("not a jpeg"), metadata.get(), u"/x").ok());
}

// The edit test passes check a file reparsed from its serialized bytes. The refusal test leaves
// check null and uses name as the text that the error message has to contain.
struct EditCase {
    const char* name;
    std::function<void(ipHostNs::MetadataObject*)> edit;
    std::function<void(const JpegFile&)> check;
};

TEST_F(SegmentNodes, NodeChangesReachTheSegments) {
    // Removal reaches further than the value a node shows. Erasing /com drops both comments,
    // /app12 both 0xEC segments though the node held the first, and /app1 the EXIF and XMP
    // segments together. Putting a value differs by node: on /com one comment replaces the two, on
    // /app12 the first segment changes and the second stays.
    const EditCase cases[] = {
        {"remove the Photoshop resources", [](auto* m) { m->Erase(u"/app13"); },
         [](const JpegFile& f) { EXPECT_FALSE(f.PhotoshopIrb()); }},
        {"replace the Photoshop resources",
         [](auto* m) { m->Put(u"/app13", Value::Bytes(Text("8BIMxx"))); },
         [](const JpegFile& f) { EXPECT_EQ(f.PhotoshopIrb(), Text("8BIMxx")); }},
        {"remove every comment", [](auto* m) { m->Erase(u"/com"); },
         [](const JpegFile& f) { EXPECT_TRUE(f.Find(marker::kCom).empty()); }},
        {"a comment as text", [](auto* m) { m->Put(u"/com", Value::String(u"caf\u00e9")); },
         [](const JpegFile& f) {
             // A failed ASSERT inside a lambda leaves just that lambda, so the remaining cases
             // still run.
             ASSERT_EQ(f.Find(marker::kCom).size(), 1u);
             // The UTF-16 text is written as UTF-8, so U+00E9 becomes the two bytes C3 A9.
             EXPECT_EQ(f.Comment(), "caf\xc3\xa9");
         }},
        {"a new ICC profile", [](auto* m) { m->Put(u"/app2/icc", Value::Bytes(Bytes(70000, 5))); },
         [](const JpegFile& f) {
             EXPECT_EQ(f.Icc(), Bytes(70000, 5));
             // A segment's 16-bit length counts its own 2 bytes, which limits a payload to 65533
             // bytes. A profile of 70000 bytes therefore has to be split over two segments, and
             // Icc() has to join them again.
             EXPECT_EQ(f.Find(marker::kApp2, ipFilesNs::kIccPrefix).size(), 2u);
         }},
        {"remove the ICC profile and the multi-picture index",
         [](auto* m) {
             m->Erase(u"/app2/icc");
             m->Erase(u"/app2/mpf");
         },
         [](const JpegFile& f) { EXPECT_TRUE(f.Find(marker::kApp2).empty()); }},
        {"remove JFIF, Adobe and another application segment",
         [](auto* m) {
             m->Erase(u"/app0");
             m->Erase(u"/app14");
             m->Erase(u"/app12");
         },
         [](const JpegFile& f) {
             EXPECT_EQ(f.App0(), nullptr);
             EXPECT_EQ(f.App14(), nullptr);
             EXPECT_TRUE(f.Find(0xEC).empty());
         }},
        {"a changed application segment keeps the marker's other segments",
         [](auto* m) { m->Put(u"/app12", Value::Bytes(Text("Ducky2"))); },
         [](const JpegFile& f) {
             const auto segments = f.Find(0xEC);
             ASSERT_EQ(segments.size(), 2u);
             EXPECT_EQ(segments[0]->payload, Text("Ducky2"));
             EXPECT_EQ(segments[1]->payload, Text("Pictures"));
         }},
        {"remove the whole APP1 container", [](auto* m) { m->Erase(u"/app1"); },
         [](const JpegFile& f) { EXPECT_TRUE(f.Find(marker::kApp1).empty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object and file in each round keep one case's edit from showing up in the next.
        Metadata metadata;
        JpegFile file = Parsed(FullJpeg());
        ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(file, metadata.get()).ok());
        const auto before = metadata->Properties();
        c.edit(metadata.get());
        const auto status =
            ipFilesNs::ApplySegmentNodeChanges(before, metadata->Properties(), &file);
        ASSERT_TRUE(status.ok()) << status.message;
        EXPECT_TRUE(file.Changed());
        Bytes out;
        ASSERT_TRUE(file.Serialize(&out).ok());
        const JpegFile reread = Parsed(out);
        c.check(reread);
        // The image structure is untouched.
        EXPECT_EQ(reread.Find(marker::kDqt).size(), 2u);
        EXPECT_EQ(reread.Frame()->width, 640);
    }
}

TEST_F(SegmentNodes, UnchangedNodesChangeNothingAndImageStructureIsRefused) {
    Metadata metadata;
    JpegFile file = Parsed(FullJpeg());
    ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(file, metadata.get()).ok());
    const auto before = metadata->Properties();
    // The same snapshot on both sides means no difference, so the file must not even be marked as
    // changed.
    ASSERT_TRUE(ipFilesNs::ApplySegmentNodeChanges(before, before, &file).ok());
    EXPECT_FALSE(file.Changed());
    // Nodes that are not segments (the still host's) are not this layer's business.
    metadata->Put(u"/optionaldata", Value::UInt16(1));
    // This path and the next lie below /app1 and /app13, which stand for segments themselves. A
    // new node underneath must not be taken for a change of the segment.
    metadata->Put(u"/app1/ifd/{ushort=0x0112}", Value::UInt16(6));
    metadata->Put(u"/app13/irb/8bimiptc/iptc/{uint=0x0278}", Value::String(u"caption"));
    ASSERT_TRUE(ipFilesNs::ApplySegmentNodeChanges(before, metadata->Properties(), &file).ok());
    EXPECT_FALSE(file.Changed());

    // Tables, scan header and frame are refused whether a value is put or a node is erased. /app13
    // does accept changes, as the previous test shows, but a UInt16 isn't a byte value and can't
    // become a payload.
    const EditCase refused[] = {
        {"/dqt", [](auto* m) { m->Put(u"/dqt", Value::Bytes({0})); }, nullptr},
        {"/sos", [](auto* m) { m->Erase(u"/sos"); }, nullptr},
        {"/sof", [](auto* m) { m->Put(u"/sof/width", Value::UInt16(1)); }, nullptr},
        {"/app13", [](auto* m) { m->Put(u"/app13", Value::UInt16(1)); }, nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Metadata edited;
        ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(file, edited.get()).ok());
        c.edit(edited.get());
        // The edit is applied to a copy, so that file stays as loaded and before remains the right
        // starting snapshot for the next case.
        JpegFile copy = file;
        const auto status = ipFilesNs::ApplySegmentNodeChanges(before, edited->Properties(), &copy);
        EXPECT_NE(status.message.find(c.name), std::string::npos) << status.message;
    }
}

// The policy's privacy removal deletes the segments that identify a file's origin, in the file
// and in its thumbnail.
TEST_F(SegmentNodes, PrivacyRemovalTakesTheIdentifyingSegments) {
    const Bytes thumbnail =
        BuildJpeg({{marker::kApp0, kJfif},
                   {marker::kApp13, Concat({Prefix(ipFilesNs::kPhotoshopPrefix), kIrb})},
                   {marker::kApp14, Text("Adobe")},
                   {marker::kSof0, kFrame},
                   {marker::kSos, kSos}});
    constexpr std::u16string_view kThumbnail = u"/app1/[1]ifd/image";
    Metadata metadata;
    JpegFile file = Parsed(FullJpeg());
    ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(file, metadata.get()).ok());
    // The thumbnail's bytes become a node, and its segment nodes are loaded below that. Both steps
    // come before the snapshot, or the removal of the thumbnail's segments wouldn't show up as a
    // difference.
    ASSERT_TRUE(metadata->Put(kThumbnail, Value::Bytes(thumbnail)));
    ASSERT_TRUE(ipFilesNs::LoadEmbeddedSegmentNodes(thumbnail, metadata.get(), kThumbnail).ok());
    const auto before = metadata->Properties();

    ASSERT_EQ(meridel_test::RemoveThroughPolicy(kPrivacyRemoval, metadata.get()), 0);
    const auto after = metadata->Properties();
    // One pair of snapshots serves both calls: this one handles the file's own segments, the next
    // one those below kThumbnail, and that call rewrites the bytes in newThumbnail.
    ASSERT_TRUE(ipFilesNs::ApplySegmentNodeChanges(before, after, &file).ok());
    Bytes newThumbnail = thumbnail;
    ASSERT_TRUE(
        ipFilesNs::ApplyEmbeddedSegmentChanges(before, after, kThumbnail, &newThumbnail).ok());

    Bytes out;
    ASSERT_TRUE(file.Serialize(&out).ok());
    const JpegFile reread = Parsed(out);
    for (std::uint8_t m : {marker::kApp0, marker::kApp13, marker::kApp14, marker::kCom})
        EXPECT_TRUE(reread.Find(m).empty()) << ipFilesNs::JpegMarkerName(m);
    // The removal is selective: EXIF data and the colour profile have to survive it.
    EXPECT_TRUE(reread.Exif());
    EXPECT_TRUE(reread.Icc());
    const JpegFile thumb = Parsed(newThumbnail);
    for (std::uint8_t m : {marker::kApp0, marker::kApp13, marker::kApp14})
        EXPECT_TRUE(thumb.Find(m).empty()) << ipFilesNs::JpegMarkerName(m);
    EXPECT_EQ(thumb.Frame()->width, 640);
    // A removed segment takes 4 bytes of marker and length along with its payload, and the
    // Photoshop one also a 14-byte prefix: 18 + 32 + 9 = 59 bytes. The exact size shows that no
    // other segment was lost.
    EXPECT_EQ(newThumbnail.size(),
              thumbnail.size() - (4 + kJfif.size()) - (4 + 14 + kIrb.size()) - (4 + 5));

    // A removed thumbnail is its owner's change: its bytes stay as they were here.
    Bytes untouched = thumbnail;
    metadata->Erase(kThumbnail);
    ASSERT_TRUE(ipFilesNs::ApplyEmbeddedSegmentChanges(before, metadata->Properties(), kThumbnail,
                                                       &untouched)
                    .ok());
    EXPECT_EQ(untouched, thumbnail);
}

// Over the corpus: the frame nodes agree with the frame header, and the privacy removal leaves
// the pixels as they were (ImageMagick's signature, one run for all originals, one for all
// results).
TEST_F(SegmentNodes, CorpusPrivacyRemovalKeepsThePixels) {
    const auto files = meridel_test::CorpusJpegs();
    if (files.empty()) GTEST_SKIP() << "../shared/corpus is missing";
    const auto folder = meridel_test::MakeTempFolder("privacy");
    std::string originals, results;
    int written = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Bytes bytes = meridel_test::ReadFile(path);
        JpegFile file;
        // Files that don't parse or have no frame are passed over. written counts the rest, and
        // its check after the loop keeps a nearly empty run from passing.
        if (!JpegFile::Parse(bytes, &file).ok() || !file.Frame()) continue;
        Metadata metadata;
        ASSERT_TRUE(ipFilesNs::LoadSegmentNodes(file, metadata.get()).ok());
        EXPECT_EQ(metadata->Find(u"/sof/width"), Value::UInt16(file.Frame()->width));
        const auto before = metadata->Properties();
        ASSERT_EQ(meridel_test::RemoveThroughPolicy(kPrivacyRemoval, metadata.get()), 0);
        const auto status =
            ipFilesNs::ApplySegmentNodeChanges(before, metadata->Properties(), &file);
        ASSERT_TRUE(status.ok()) << status.message;
        Bytes out;
        ASSERT_TRUE(file.Serialize(&out).ok());
        const JpegFile reread = Parsed(out);
        for (std::uint8_t m : {marker::kApp0, marker::kApp13, marker::kApp14, marker::kCom})
            EXPECT_TRUE(reread.Find(m).empty()) << ipFilesNs::JpegMarkerName(m);
        const auto result = folder / path.filename();
        meridel_test::WriteFile(result, out);
        // The suffix [0] makes ImageMagick read the first image of a file. Originals and results
        // are listed in the same order, which the comparison of the two signature lists depends
        // on.
        originals += " '" + path.string() + "[0]'";
        results += " '" + result.string() + "[0]'";
        ++written;
    }
    EXPECT_GT(written, 40);
    // Without identify the pixel comparison is left out, but the marker checks in the loop have
    // already run.
    if (meridel_test::HaveCommand("identify")) {
        // The signature lines only: ImageMagick may print warnings about odd originals.
        auto signatures = [](const std::string& command) {
            std::vector<std::string> out;
            // A command that fails gives an empty text and so an empty list, which the size check
            // below turns into a failure.
            std::istringstream lines(meridel_test::RunCommand(command).value_or(""));
            for (std::string line; std::getline(lines, line);)
                if (line.size() == 64 && line.find_first_not_of("0123456789abcdef") == line.npos)
                    out.push_back(line);
            return out;
        };
        const auto a = signatures("identify -format '%#\\n'" + originals);
        // Two equally short lists would compare as equal, so the count has to show first that each
        // original gave a signature.
        EXPECT_EQ(a.size(), static_cast<std::size_t>(written));
        EXPECT_EQ(a, signatures("identify -format '%#\\n'" + results));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
