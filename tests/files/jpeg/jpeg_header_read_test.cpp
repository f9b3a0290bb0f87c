// A JPEG opened from disk is read up to its image data only: what it reads must be what a whole
// read gives, the files that are not plain enough for that must be read whole, and a write must
// still carry the image data it never loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "common/source_file.h"
#include "jpeg/jpeg_file.h"
#include "jpeg_fixtures.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace {

namespace fs = std::filesystem;
using ipFilesNs::JpegFile;
using meridel_test::BuildJpeg;
using meridel_test::Bytes;
using meridel_test::Concat;
using meridel_test::Text;

// Entropy-coded data without markers (no 0xFF), then whatever ends it.
Bytes Scan(std::size_t size, const Bytes& end = {0xFF, 0xD9}) {
    // The fixed seed gives the same bytes on every run. The remainder by 0xFF lies between 0 and
    // 254, so the value 0xFF cannot turn up inside the data and be taken for the start of a
    // marker.
    std::mt19937 random(7);
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(random() % 0xFF);
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// Everything from SOI through the SOS segment. The empty tail replaces the default scan, so the
// result stops where image data would begin and the caller appends what should follow. appBytes
// sizes the 0xEB segment, which is how a test makes the header longer.
Bytes Header(std::size_t appBytes = 40) {
    const Bytes frame = meridel_test::FramePayload(16, 8, {0x11});
    return BuildJpeg({{0xE0, Concat({Text(std::string_view("JFIF\0", 5)), Bytes(9, 1)})},
                      {0xEB, Bytes(appBytes, 0x41)},
                      {0xFE, Text("a comment")},
                      {0xDB, Concat({{0}, Bytes(64, 1)})},
                      {0xC0, frame},
                      {0xDA, {1, 1, 0, 0, 63, 0}}},
                     {});
}

struct Case {
    const char* name;
    Bytes bytes;
    bool headerOnly;  // whether the header alone answers for it
};

// Gives each test its own folder. The base class is set up before the folder is made and torn down
// after it is removed, so the folder's whole life falls inside the base class's span.
class JpegHeaderRead : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        folder_ = meridel_test::MakeTempFolder("jpeg-header-read");
    }
    void TearDown() override {
        fs::remove_all(folder_);
        LeakCheckedTest::TearDown();
    }
    fs::path folder_;
};

TEST_F(JpegHeaderRead, ReadsWhatAWholeReadGivesAndFallsBackWhereItMust) {
    const Bytes header = Header();
    // Two application segments of 60,000 bytes: the header passes the first piece read.
    const Bytes large = Header(60000);
    // The first two bytes of header are its SOI. They are skipped because BuildJpeg has already
    // written one, so the joined file has a single SOI, then 2 * (60000 + 4) = 120008 bytes of
    // application segments, then the usual header.
    Bytes twoApps = BuildJpeg({{0xE1, Bytes(60000, 0x42)}, {0xE2, Bytes(60000, 0x43)}}, {});
    twoApps.insert(twoApps.end(), header.begin() + 2, header.end());
    const Case cases[] = {
        {"plain", Concat({header, Scan(100)}), true},
        {"large scan", Concat({header, Scan(300000)}), true},
        {"large header", Concat({twoApps, Scan(1000)}), true},
        {"EOI then a short trailer", Concat({large, Scan(500), Bytes(1000, 0x20)}), true},
        // Whether there is an EOI at all takes the whole tail: read whole.
        {"EOI then a long trailer", Concat({header, Scan(500), Bytes(100000, 0x20)}), false},
        {"no EOI, short scan", Concat({header, Scan(500, {})}), true},
        {"no EOI, long scan", Concat({header, Scan(200000, {})}), false},
        {"ends after SOS", header, false},
        {"EOI before SOS", BuildJpeg({{0xFE, Text("x")}, {0xD9, {}}}, Bytes(10, 0)), false},
        {"segment past the end", BuildJpeg({{0xFE, Text("x")}}, {0xFF, 0xE5, 0x40, 0x00, 1, 2}),
         false},
        {"length below 2", Concat({{0xFF, 0xD8, 0xFF, 0xE4, 0x00, 0x01}, Scan(100)}), false},
    };
    // Every case goes through two comparisons: the header parse against a parse of the whole
    // bytes, then a file opened from disk against the same bytes opened from memory. The second
    // one runs for the fallback cases too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / "photo.jpg";
        meridel_test::WriteFile(path, c.bytes);

        ipFilesNs::SourceFile source;
        ASSERT_TRUE(source.Open(path).ok());
        JpegFile head;
        // The return value is the answer under test: false means the header alone will not do. In
        // that case head is not looked at again.
        EXPECT_EQ(JpegFile::ParseHeaderOf(source, &head), c.headerOnly);
        JpegFile whole;
        // Salvage mode is needed because some cases are damaged on purpose, such as the segment
        // that runs past the end, and the reference parse has to succeed for all of them.
        ASSERT_TRUE(JpegFile::Parse(c.bytes, &whole, ipFilesNs::JpegParseMode::Salvage).ok());
        if (c.headerOnly) {
            EXPECT_TRUE(head.TailPending());
            EXPECT_EQ(head.TailOffset(), whole.TailOffset());
            EXPECT_EQ(head.TailHasEndOfImage(), whole.TailHasEndOfImage());
            EXPECT_EQ(head.Segments().size(), whole.Segments().size());
            Bytes out;
            EXPECT_FALSE(head.Serialize(&out).ok()) << "built without its image data";
            // AttachTail is handed the bytes of the complete file, not just the part after the
            // header. Serialize fails before this call and must give back the exact file after it.
            head.AttachTail(c.bytes);
            ASSERT_TRUE(head.Serialize(&out).ok());
            EXPECT_EQ(out, c.bytes);
        }

        std::string error;
        auto fromDisk = ipFilesNs::Open(path, {}, &error);
        auto inMemory = ipFilesNs::OpenMemory(c.bytes, path.string(), {}, &error);
        // A case may fail to open, but then it must fail both ways. When both are null there is
        // nothing more to compare and the loop moves on.
        ASSERT_EQ(fromDisk == nullptr, inMemory == nullptr) << error;
        if (!fromDisk) continue;
        EXPECT_EQ(fromDisk->Metadata()->Properties(), inMemory->Metadata()->Properties());
        EXPECT_EQ(fromDisk->WriteRefusal(), inMemory->WriteRefusal());
    }
}

TEST_F(JpegHeaderRead, AWriteCarriesTheImageDataItDidNotLoad) {
    // Long enough to show that the saved file gets its scan from the source and not from what was
    // read for the header.
    const Bytes scan = Scan(250000);
    const Bytes original = Concat({Header(), scan});
    const fs::path path = folder_ / "photo.jpg";
    meridel_test::WriteFile(path, original);
    std::string error;
    auto file = ipFilesNs::Open(path, {}, &error);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_TRUE(file->Metadata()->Erase(u"/com"));
    ipFilesNs::SaveOptions save;
    save.output = folder_ / "out.jpg";
    const ipFilesNs::Status saved = ipFilesNs::Save(*file, save);
    ASSERT_TRUE(saved.ok()) << saved.message;
    const Bytes written = meridel_test::ReadFile(*save.output);
    // Must hold before the next check, which steps back scan.size() bytes from the end of written
    // and would otherwise start before its beginning.
    ASSERT_GT(written.size(), scan.size());
    EXPECT_TRUE(
        std::equal(scan.begin(), scan.end(), written.end() - static_cast<long>(scan.size())));
    // The comment segment takes 2 bytes of marker, 2 of length and 9 of text ("a comment"), so the
    // output is 13 bytes shorter.
    EXPECT_EQ(written.size(), original.size() - (2 + 2 + 9)) << "only the comment segment went";
    EXPECT_EQ(meridel_test::ReadFile(path), original);
}

}  // namespace
