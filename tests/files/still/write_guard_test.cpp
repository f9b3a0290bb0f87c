// What a write must never do: lose data (the read-back check refuses it, leaving the original
// as it was), write a read-only format, or let a removal or migration leave what it took away.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "common/hosted_file.h"
#include "meridel/records/rule_table.h"
#include "meridel_files/file_host.h"
#include "meridel_files/sidecar.h"
#include "still_builder.h"
#include "still_support.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "tiff/tiff_structure.h"

namespace meridel_test {
namespace {

using ipFilesNs::File;
using ipHostNs::Value;

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::filesystem::path WriteFile(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::unique_ptr<File> OpenPath(const std::filesystem::path& path,
                               const ipFilesNs::OpenOptions& options = {}) {
    std::string error;
    auto file = ipFilesNs::Open(path, options, &error);
    EXPECT_NE(file, nullptr) << error;
    return file;
}

std::size_t FilesIn(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.is_regular_file();
    return n;
}

// Decodes a rating of 4 through the policy: the record the made file encodes, its rating
// field set to 4.
void DecodeRating(File& file) {
    std::string error;
    auto made =
        ipFilesNs::OpenMemory(BuildStill(BuiltKind::Jpeg, FullContent()), "made", {}, &error);
    ASSERT_NE(made, nullptr) << error;
    PolicyCaller policy;
    RecordRef record = MakeRecord();
    ASSERT_EQ(policy.get()->Encode(0x80000012, made->Metadata(), record.get()), 0);
    auto bytes = record->Bytes();
    ASSERT_GE(bytes.size(), 12u);
    const float four = 4.0f;
    std::memcpy(bytes.data() + 8, &four, 4);
    record->Assign(bytes);
    ASSERT_EQ(policy.get()->Decode(0x80000012, file.Metadata(), record.get()), 0);
}

class StillWriteGuard : public LeakCheckedTest {};

// A maker-note array whose first item is not its size (the metadata library would rewrite it):
// a write through the structure layer leaves the note's bytes where they were.
TEST_F(StillWriteGuard, KeepsAMakerNoteTheMetadataLibraryWouldRewrite) {
    TempDir dir;
    StillContent content = FullContent();
    content.makerNote[0] = Shorts(0x0001, std::vector<std::uint16_t>(46, 0));
    auto path = WriteFile(dir.path() / "odd.dng", BuildStill(BuiltKind::Dng, content));
    const auto original = ReadBytes(path);
    auto file = OpenPath(path);
    ASSERT_NE(file, nullptr);
    DecodeRating(*file);
    ASSERT_TRUE(file->Changed());
    auto saved = ipFilesNs::Save(*file, {});
    ASSERT_TRUE(saved.ok()) << saved.message;
    const auto written = ReadBytes(path);
    ipFilesNs::tiff::Structure before, after;
    ASSERT_TRUE(ipFilesNs::tiff::Parse(original, &before).ok());
    ASSERT_TRUE(ipFilesNs::tiff::Parse(written, &after).ok());
    ASSERT_TRUE(before.makerNote && after.makerNote);
    EXPECT_EQ(after.makerNote->offset, before.makerNote->offset);
    EXPECT_TRUE(std::equal(
        original.begin() + static_cast<long>(before.makerNote->offset),
        original.begin() + static_cast<long>(before.makerNote->offset + before.makerNote->size),
        written.begin() + static_cast<long>(after.makerNote->offset)));
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// A JPEG's EXIF block must fit one segment: a block that does not fit even when compacted is
// refused, saying so.
TEST_F(StillWriteGuard, RefusesExifBeyondOneSegment) {
    SKIP_WITHOUT_CORPUS();
    TempDir dir;
    auto path = dir.Copy("jpeg-canon-eos-40d-thumbnail.jpg");
    const auto original = ReadBytes(path);
    auto file = OpenPath(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Metadata()->Put(u"/app1/ifd/exif/{uint=0x9286}",
                                      Value::Bytes(std::vector<std::uint8_t>(70000, 'x'))));
    auto saved = ipFilesNs::Save(*file, {});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.message.find("would pass the 65527 bytes"), std::string::npos) << saved.message;
    EXPECT_NE(saved.message.find("cannot be compacted"), std::string::npos) << saved.message;
    EXPECT_EQ(ReadBytes(path), original);
}

// Verify compares a result with what was meant: the original file lacks the edit. The same
// when the result comes already opened (the save routine's one read-back), for a file opened to
// be edited or not, a JPEG and a TIFF.
TEST_F(StillWriteGuard, VerifyNamesTheMissingEdit) {
    SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* name;
        std::u16string artist;
    };
    const Case cases[] = {
        {"jpeg-canon-eos-40d-thumbnail.jpg", u"/app1/ifd/{uint=0x013b}"},
        {"tiff-canon-eos-300d-exif-stripped.tif", u"/ifd/{uint=0x013b}"},
    };
    for (const Case& c : cases) {
        for (bool forEdit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (forEdit ? " for edit" : ""));
            const auto path = CorpusDir() / c.name;
            ipFilesNs::OpenOptions options;
            options.forEdit = forEdit;
            auto file = OpenPath(path, options);
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(file->Metadata()->Put(c.artist, Value::String(u"Someone")));
            const std::string tag = Narrow(c.artist);
            auto status = file->Verify(path);
            ASSERT_FALSE(status.ok());
            EXPECT_NE(status.message.find(tag), std::string::npos) << status.message;
            auto again = OpenPath(path);
            ASSERT_NE(again, nullptr);
            auto* hosted = dynamic_cast<ipFilesNs::HostedFile*>(file.get());
            ASSERT_NE(hosted, nullptr);
            status = hosted->VerifyReopened(path, *again);
            ASSERT_FALSE(status.ok());
            EXPECT_NE(status.message.find(tag), std::string::npos) << status.message;
        }
    }
}

// Read-only formats refuse a write with the reason, and their XMP goes to a sidecar that the
// next open with the sidecar reads.
TEST_F(StillWriteGuard, ReadOnlyFormatsRefuseAndWriteASidecar) {
    SKIP_WITHOUT_CORPUS();
    for (const char* name : {"cr3-canon-stand-in.cr3"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const auto source = CorpusDir().parent_path() / "corpus-formats" / name;
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "missing: " << source;
        auto path = dir.path() / name;
        std::filesystem::copy_file(source, path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        const auto original = ReadBytes(path);
        auto file = OpenPath(path);
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->WriteRefusal().empty());
        DecodeRating(*file);
        auto saved = ipFilesNs::Save(*file, {});
        ASSERT_FALSE(saved.ok());
        EXPECT_NE(saved.message.find("read-only"), std::string::npos) << saved.message;
        EXPECT_EQ(ReadBytes(path), original);
        ASSERT_TRUE(ipFilesNs::SaveSidecar(*file).ok());
        auto sidecar = std::filesystem::path(path).replace_extension(".xmp");
        ASSERT_TRUE(std::filesystem::exists(sidecar));
        auto text = ReadBytes(sidecar);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        ipFilesNs::OpenOptions withSidecar;
        withSidecar.withSidecar = true;
        auto back = OpenPath(path, withSidecar);
        ASSERT_NE(back, nullptr);
        auto rating = back->Metadata()->Find(u"/$(XMP)/xmp:Rating");
        ASSERT_TRUE(rating.has_value());
        EXPECT_EQ(*rating, Value::String(u"4"));
    }
}

// EXIF made from nothing carries what a JPEG's EXIF requires besides the decoded GPS block.
TEST_F(StillWriteGuard, ExifMadeFromNothingHasTheRequiredTags) {
    SKIP_WITHOUT_CORPUS();
    TempDir dir;
    auto path = dir.Copy("jpeg-no-metadata.jpg");
    std::string error;
    auto made =
        ipFilesNs::OpenMemory(BuildStill(BuiltKind::Jpeg, FullContent()), "made", {}, &error);
    ASSERT_NE(made, nullptr) << error;
    auto file = OpenPath(path);
    ASSERT_NE(file, nullptr);
    ASSERT_FALSE(file->Metadata()->Contains(u"/app1"));
    PolicyCaller policy;
    RecordRef record = MakeRecord();
    ASSERT_EQ(policy.get()->Encode(0x80000034, made->Metadata(), record.get()), 0);
    ASSERT_EQ(policy.get()->Decode(0x80000034, file->Metadata(), record.get()), 0);
    ASSERT_TRUE(ipFilesNs::Save(*file, {}).ok());
    auto back = OpenPath(path);
    ASSERT_NE(back, nullptr);
    auto* md = back->Metadata();
    EXPECT_TRUE(md->Contains(u"/$(GPS)/{ushort=0x0002}"));
    EXPECT_EQ(md->Find(u"/$(IFD)/{ushort=0x011a}"), Value::URational(72, 1));
    EXPECT_EQ(md->Find(u"/$(IFD)/{ushort=0x0128}"), Value::UInt16(2));
    EXPECT_EQ(md->Find(u"/$(EXIF)/{ushort=0x9000}"), Value::Bytes({'0', '2', '3', '1'}));
    EXPECT_EQ(md->Find(u"/$(EXIF)/{ushort=0xa001}"), Value::UInt16(1));
    const auto width = md->Find(u"/sof/width");
    ASSERT_TRUE(width.has_value());
    // A new tag takes its standard type (LONG here); the number is the frame's width.
    const auto pixels = md->Find(u"/$(EXIF)/{ushort=0xa002}");
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->numbers(), width->numbers());
}

// Every removal the dispatch table offers, on files that hold what the lists name: the file is
// written, and what the removal took away is gone from it while everything else is as it was.
class StillRemovalWrite : public LeakCheckedTestWithParam<std::string> {};

TEST_P(StillRemovalWrite, EveryRemovalIsWritten) {
    SKIP_WITHOUT_CORPUS();
    TempDir dir;
    std::filesystem::path path;
    if (GetParam() == "built.jpg" || GetParam() == "built.tif") {
        path = WriteFile(dir.path() / GetParam(),
                         BuildStill(GetParam() == "built.jpg" ? BuiltKind::Jpeg : BuiltKind::Tiff,
                                    FullContent()));
    } else {
        path = dir.Copy(GetParam());
    }
    std::set<std::uint32_t> operations;
    for (std::uint32_t op : meridel::tables::TableOperations())
        operations.insert(op);
    PolicyCaller policy;
    std::size_t written = 0;
    for (auto op : operations) {
        SCOPED_TRACE(::testing::Message() << std::hex << "operation 0x" << op);
        auto file = OpenPath(path);
        ASSERT_NE(file, nullptr);
        auto before = file->Metadata()->Properties();
        policy.remove(op, file->Metadata());
        if (!file->Changed()) continue;
        auto meant = file->Metadata()->Properties();
        auto out = dir.path() / ("out" + path.extension().string());
        auto saved = ipFilesNs::Save(*file, {out, false});
        ASSERT_TRUE(saved.ok()) << saved.message;
        ++written;
        auto back = OpenPath(out);
        ASSERT_NE(back, nullptr);
        auto found = back->Metadata()->Properties();
        for (const auto& [p, v] : before) {
            // A frame describes the image itself: a removal does not take it out.
            if (meant.count(p) || p.find(u"sof/") != std::u16string::npos) continue;
            EXPECT_EQ(found.count(p), 0u) << Narrow(p) << " survived the removal";
        }
        for (const auto& [p, v] : meant)
            if (before.count(p) && before.at(p) == v && v.baseType() != CipVT_Interface &&
                p != u"/app1" && p.find(u"{uint=0x0111}") == std::u16string::npos &&
                p.find(u"{uint=0x0144}") == std::u16string::npos &&
                p.find(u"{uint=0x020") == std::u16string::npos) {
                // Positions in the file (strip, tile and thumbnail offsets) move on a rewrite.
                auto it = found.find(p);
                EXPECT_TRUE(it != found.end() && it->second == v) << Narrow(p) << " was lost";
            }
    }
    EXPECT_GT(written, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, StillRemovalWrite,
                         ::testing::Values("built.jpg", "built.tif",
                                           "jpeg-nikon-d3100-gps-thumbnail.jpg",
                                           "jpeg-photoshop-xmp-iptc-keywords-description.jpg",
                                           "tiff-nikon-d1x-iptc-xmp-description.tiff"),
                         FileCaseName());

// Migration between real files: the destination gets the source's metadata and keeps its own
// image structure; written, it reads back as meant.
struct MigrationCase {
    const char* name;
    const char* source;
    const char* destination;
};

class StillMigrationWrite : public LeakCheckedTestWithParam<MigrationCase> {};

TEST_P(StillMigrationWrite, MigratedMetadataIsWritten) {
    SKIP_WITHOUT_CORPUS();
    const auto& c = GetParam();
    TempDir dir;
    auto source = OpenCorpus(c.source);
    auto path = dir.Copy(c.destination);
    auto destination = OpenPath(path);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    const auto frame = destination->Metadata()->Find(u"/sof/width");
    ASSERT_EQ(PolicyCaller().migrate(source->Metadata(), destination->Metadata()), 0);
    ASSERT_TRUE(destination->Changed());
    EXPECT_EQ(destination->Metadata()->Find(u"/sof/width"), frame);
    auto saved = ipFilesNs::Save(*destination, {});
    ASSERT_TRUE(saved.ok()) << saved.message;
    auto back = OpenPath(path);
    ASSERT_NE(back, nullptr);
    // The source's camera identity is now the destination's.
    for (const char16_t* tag : {u"/$(IFD)/{ushort=0x010f}", u"/$(IFD)/{ushort=0x0110}"}) {
        auto want = source->Metadata()->Find(tag);
        if (want) {
            EXPECT_EQ(back->Metadata()->Find(tag), want) << Narrow(tag);
        }
    }
    EXPECT_EQ(back->Metadata()->Find(u"/sof/width"), frame);
}

const MigrationCase kMigrations[] = {
    {"JpegToJpeg", "jpeg-nikon-d70s-gps-bodyserial-lens.jpg", "jpeg-canon-eos-40d-thumbnail.jpg"},
    {"JpegWithXmpToJpeg", "jpeg-iptc-location-created-xmp-rating-keywords.jpg",
     "jpeg-no-metadata.jpg"},
    {"TiffToTiff", "tiff-nikon-d1x-iptc-xmp-description.tiff", "tiff-orientation6-small.tif"},
};
INSTANTIATE_TEST_SUITE_P(Files, StillMigrationWrite, ::testing::ValuesIn(kMigrations),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace meridel_test
