// The change list: one vocabulary (set, changed, removed) in one order, from the list itself and
// from the still-image and movie hosts alike.
#include <gtest/gtest.h>

#include <filesystem>

#include "meridel_files/file_host.h"
#include "meridel_files/property_change.h"
#include "meridel_host/utf.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

// Checks the text that describes edits, first from hand-made snapshots and packet values, then
// from real files. CompareProperties turns two snapshots into changes and DescribeChange turns
// each into a line, with an optional note in parentheses. In the snapshot case /c is equal on both
// sides and yields no line, and the removal of /b comes last although its path sorts before /d.
// The host tests open an example file, edit its metadata in memory and read DescribeChanges
// without saving.
TEST(ChangeLines, SnapshotsCompareInOneOrderAndVocabulary) {
    const PropertySnapshot before = {
        {u"/a", Value::String(u"old")},
        {u"/b", Value::UInt16(1)},
        {u"/c", Value::String(u"same")},
    };
    const PropertySnapshot after = {
        {u"/a", Value::String(u"new")},
        {u"/c", Value::String(u"same")},
        {u"/d", Value::String(u"\u00E9")},
    };
    std::vector<std::string> lines;
    for (const PropertyChange& change : CompareProperties(before, after))
        lines.push_back(DescribeChange(change, change.path == u"/b" ? "a note" : ""));
    const std::vector<std::string> expected = {
        "changed /a: string \"old\" -> string \"new\"",
        "set /d = string \"\xC3\xA9\"",
        "removed /b (a note)",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(CompareProperties(after, after).empty());
}

TEST(ChangeLines, PacketLinesSayWhetherThereWasOne) {
    // An empty optional means no packet, so the pair of before and after selects the verb; equal
    // sides, both absent included, give an empty line.
    EXPECT_EQ(DescribePacketChange(std::nullopt, std::string("<x/>")), "set the XMP packet");
    EXPECT_EQ(DescribePacketChange(std::string("<a/>"), std::string("<b/>")),
              "replaced the XMP packet");
    EXPECT_EQ(DescribePacketChange(std::string("<a/>"), std::nullopt), "removed the XMP packet");
    EXPECT_EQ(DescribePacketChange(std::string("<a/>"), std::string("<a/>")), "");
    EXPECT_EQ(DescribePacketChange(std::nullopt, std::nullopt), "");
}

// The parameter is a file name in the examples' files folder.
class HostChangeLines : public meridel_test::LeakCheckedTest,
                        public ::testing::WithParamInterface<const char*> {};

// Each host's lines for one change and one removal of its own string properties: the same verbs
// and forms, whichever host describes them.
TEST_P(HostChangeLines, HostsSpeakTheListsVocabulary) {
    const std::filesystem::path path =
        std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files" / GetParam();
    std::string error;
    auto file = Open(path, {}, &error);
    ASSERT_TRUE(file) << error;
    ipHostNs::MetadataObject* metadata = file->Metadata();
    std::vector<std::u16string> texts;
    // Only single strings whose path does not end in a selector's closing brace qualify. The paths
    // are copied out first, so the later Put and Erase do not disturb this loop.
    for (const auto& [p, value] : metadata->Properties())
        if (value.baseType() == CipVT_String && value.count() == 1 && !p.ends_with(u"}"))
            texts.push_back(p);
    // Two are needed, one to change and one to remove.
    ASSERT_GE(texts.size(), 2u) << GetParam();
    ASSERT_TRUE(metadata->Put(texts[0], Value::String(u"edited")));
    ASSERT_TRUE(metadata->Erase(texts[1]));
    bool changed = false, removed = false;
    for (const std::string& line : file->DescribeChanges()) {
        const std::string first = ipHostNs::Utf8FromUtf16(texts[0]);
        const std::string second = ipHostNs::Utf8FromUtf16(texts[1]);
        // The old value differs from file to file, so only the start and the end of this line are
        // compared; the removal line has no value and is matched whole.
        if (line.starts_with("changed " + first + ": ")) {
            EXPECT_TRUE(line.ends_with(" -> string \"edited\"")) << line;
            changed = true;
        }
        if (line == "removed " + second) removed = true;
        // The trailing space matters: "change " does not match a line that begins with "changed ".
        EXPECT_FALSE(line.starts_with("change ") || line.starts_with("remove ")) << line;
    }
    EXPECT_TRUE(changed) << GetParam();
    EXPECT_TRUE(removed) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(StillAndMovie, HostChangeLines,
                         ::testing::Values("photo.jpg", "movie.mov", "movie.mp4"));

}  // namespace
}  // namespace ipFilesNs
