// The maker-note aliases answer only for a note of the layout the maker-note rules read;
// another make's note is readable under its own group and the aliases are absent.
#include <gtest/gtest.h>

#include "meridel_host/reference_host.h"
#include "still_builder.h"
#include "still_support.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

using ipHostNs::Value;

class StillMakerNote : public LeakCheckedTest {};

TEST_F(StillMakerNote, TheRulesLayoutAnswersTheAliases) {
    std::string error;
    auto file =
        ipFilesNs::OpenMemory(BuildStill(BuiltKind::Jpeg, FullContent()), "made", {}, &error);
    ASSERT_NE(file, nullptr) << error;
    auto* md = file->Metadata();
    EXPECT_EQ(md->Find(u"/$(MODELID)"), Value::UInt32(0x80000001));
    EXPECT_EQ(md->Find(u"/$(MAKERNOTE)/{ushort=0x0011}[127]"), Value::UInt16(4));
    EXPECT_EQ(md->Find(u"/$(MAKERNOTE)/{ushort=0x0095}"), Value::String(u"EF50mm f/1.8"));
    EXPECT_EQ(md->Find(u"/$(MAKERNOTE)/{ushort=0x0034}[28]"), Value::UInt32(1234));
    // The note's container is shown by its tags, and the library's pseudo-tags are no tags.
    EXPECT_FALSE(md->Contains(u"/$(EXIF)/{ushort=0x927c}"));
    for (const auto& [path, value] : md->Properties())
        EXPECT_EQ(path.find(u"makernote-"), std::u16string::npos);
}

// A note whose tag 0x0001 is not the layout's (one 16-bit number) is another layout: the
// aliases are absent, its tags stay readable under their own group.
TEST_F(StillMakerNote, AnotherLayoutIsNotAnsweredByTheAliases) {
    StillContent content = FullContent();
    content.makerNote[0] = Shorts(0x0001, {3});
    std::string error;
    auto file = ipFilesNs::OpenMemory(BuildStill(BuiltKind::Jpeg, content), "made", {}, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_FALSE(file->Metadata()->Contains(u"/$(MAKERNOTE)"));
    EXPECT_FALSE(file->Metadata()->Find(u"/$(MODELID)").has_value());
}

struct NoteCase {
    const char* file;
    bool alias;             // answers $(MAKERNOTE)
    const char16_t* group;  // else: the node of its own group, or null for a note not decoded
};

TEST_F(StillMakerNote, CorpusNotes) {
    SKIP_WITHOUT_CORPUS();
    const NoteCase cases[] = {
        {"cr2-canon-350d-stripped.cr2", true, nullptr},
        {"jpeg-canon-powershot-sx60-orientation6.jpg", true, nullptr},
        {"jpeg-nikon-d3100-gps-thumbnail.jpg", false, u"/app1/ifd/exif/makernote-nikon3"},
        {"jpeg-sony-dsc-hx5v-gps-thumbnail.jpg", false, u"/app1/ifd/exif/makernote-sony1"},
        // A bare directory as well, but its tag 0x0001 is not the layout's.
        {"jpeg-konica-minolta-dimage-z3-large-makernote.jpg", false,
         u"/app1/ifd/exif/makernote-minolta"},
        {"jpeg-casio-ex-s1-large-makernote.jpg", false, u"/app1/ifd/exif/makernote-casio2"},
        {"jpeg-olympus-pen-e-p3-adobergb-r03.jpg", false, u"/app1/ifd/exif/makernote-olympus2"},
        {"nef-nikon-d70-stripped.nef", false, u"/ifd/exif/makernote-nikon3"},
        {"jpeg-phone-apple-iphone4-gps.jpg", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto file = OpenCorpus(c.file);
        ASSERT_NE(file, nullptr);
        auto* md = file->Metadata();
        EXPECT_EQ(md->Contains(u"/$(MAKERNOTE)"), c.alias);
        if (c.alias) {
            EXPECT_TRUE(md->Find(u"/$(MODELID)").has_value());
        }
        if (c.group) {
            EXPECT_FALSE(md->ChildNames(c.group).empty());
        }
    }
}

// Removing every property of a note that answers the aliases removes the note, though some of
// its tags are plain tags the metadata library could remove one by one.
TEST_F(StillMakerNote, RemovingEveryPropertyRemovesTheWholeNote) {
    SKIP_WITHOUT_CORPUS();
    for (const char* name :
         {"cr2-canon-350d-stripped.cr2", "jpeg-canon-powershot-sx60-orientation6.jpg"}) {
        SCOPED_TRACE(name);
        auto file = OpenCorpus(name);
        ASSERT_NE(file, nullptr);
        auto* md = file->Metadata();
        std::vector<std::u16string> doomed;
        for (const auto& [path, value] : md->Properties())
            if (path.find(u"/exif/makernote") != std::u16string::npos) doomed.push_back(path);
        ASSERT_FALSE(doomed.empty());
        for (const auto& path : doomed)
            md->Erase(path);
        std::vector<std::uint8_t> bytes;
        auto rendered = ipFilesNs::Render(*file, &bytes);
        ASSERT_TRUE(rendered.ok()) << rendered.message;
        std::string error;
        auto again = ipFilesNs::OpenMemory(bytes, name, {}, &error);
        ASSERT_NE(again, nullptr) << error;
        EXPECT_FALSE(again->Metadata()->Contains(u"/$(MAKERNOTE)"));
        EXPECT_FALSE(again->Metadata()->Contains(u"/$(EXIF)/{ushort=0x927c}"));
        EXPECT_TRUE(again->Metadata()->Contains(u"/$(EXIF)/{ushort=0x829a}"));  // exposure time
    }
}

}  // namespace
}  // namespace meridel_test
