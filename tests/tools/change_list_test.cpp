// Change lists: the hosts' lines on paths become fields, and each property the name people
// know it by.
#include <gtest/gtest.h>

#include "meridel_report/report.h"

namespace {

// The table pins how a name is built from the path alone. The container in front does not matter:
// GPS tags get the same kind of name below /app1, /ifd or a movie's box. A tag without a known
// name keeps its group and hexadecimal number, and a path that fits no group comes back unchanged,
// as /app0 does.
TEST(ChangeList, PathsGetTheNamesPeopleKnow) {
    const struct {
        const char* path;
        // Numbers change their base on the way: the IPTC path 0x0299 splits into its high byte 2
        // and low byte 0x99 and reads 2:153, and the XMP item 0x000a reads [10]. Markers such as
        // <xmpbag> are dropped from XMP names, while an item number in the middle of a path stays,
        // as in RegionList[2].
        const char* name;
    } cases[] = {
        {"/app1/ifd/gps/{uint=0x0002}", "GPSLatitude"},
        {"/ifd/gps/{uint=0x001d}", "GPSDateStamp"},
        {"/app1/ifd/exif/{uint=0x9003}", "DateTimeOriginal"},
        {"/app1/ifd/{uint=0x0112}", "Orientation"},
        {"/app1/[1]ifd/{uint=0x0100}", "IFD1 ImageWidth"},
        {"/app1/ifd/exif/interop/{uint=0x0001}", "InteropIFD InteropIndex"},
        {"/app1/ifd/exif/{uint=0xabcd}", "EXIF tag 0xabcd"},
        {"/app1/[1]ifd/{uint=0x0999}", "IFD1 tag 0x0999"},
        {"/app1/ifd/gps/{uint=0x0040}", "GPS tag 0x0040"},
        {"/moov/udta/VKTH/VKDA/app1/ifd/gps/{uint=0x0009}", "GPSStatus"},
        {"/app13/irb/8bimiptc/iptc/{uint=0x0219}", "IPTC Keywords"},
        {"/ifd/iptc/{uint=0x0299}", "IPTC 2:153"},
        {"/app1/xmp/<xmpbag>dc:subject", "XMP dc:subject"},
        {"/ifd/xmp/<xmpbag>dc:subject/{uint=0x000a}", "XMP dc:subject[10]"},
        {"/app1/xmp/<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList/{uint=0x0002}/mwg-rs:Name",
         "XMP mwg-rs:Regions/mwg-rs:RegionList[2]/mwg-rs:Name"},
        {"/moov/meta/ilst['key:com.apple.quicktime.rating.user']",
         "QuickTime com.apple.quicktime.rating.user"},
        {"/app0", "/app0"},
        {"/app1/[1]ifd/image/app0", "/app1/[1]ifd/image/app0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipReportNs::PropertyName(c.path), c.name) << c.path;
}

// Takes each line apart and puts it together again. A line counts as a change only if a path
// follows the verb, so "removed the XMP packet" becomes a note although it starts with a known
// verb.
TEST(ChangeList, HostLinesBecomeFields) {
    const struct {
        const char* line;
        // In the order kind, property, path, before, after, note. "set" leaves before empty, and
        // the value in "(was ...)" of a removal goes into before. A closing "(not written: ...)"
        // goes into note without its brackets, but the brackets in the quoted value "a (b)" stay
        // part of the value.
        ipReportNs::Change change;
        // The line as shown to a reader: the path is replaced by the property's name and the rest
        // keeps its wording. A note is printed as it came.
        const char* text;
    } cases[] = {
        {"changed /app1/ifd/{uint=0x0112}: uint16 6 -> uint16 3",
         {"changed", "Orientation", "/app1/ifd/{uint=0x0112}", "uint16 6", "uint16 3", ""},
         "changed Orientation: uint16 6 -> uint16 3"},
        {"set /app1/ifd/gps/{uint=0x0009} = string \"A\"",
         {"set", "GPSStatus", "/app1/ifd/gps/{uint=0x0009}", "", "string \"A\"", ""},
         "set GPSStatus = string \"A\""},
        {"removed /app1/ifd/{uint=0x0100} (not written: image structure)",
         {"removed", "ImageWidth", "/app1/ifd/{uint=0x0100}", "", "",
          "not written: image structure"},
         "removed ImageWidth (not written: image structure)"},
        {"set /app1/ifd/{uint=0x010e} = string \"a (b)\" (not written: kept as the file has it)",
         {"set", "ImageDescription", "/app1/ifd/{uint=0x010e}", "", "string \"a (b)\"",
          "not written: kept as the file has it"},
         "set ImageDescription = string \"a (b)\" (not written: kept as the file has it)"},
        {"removed /ifd/xmp/xmp:Rating (was string \"4\")",
         {"removed", "XMP xmp:Rating", "/ifd/xmp/xmp:Rating", "string \"4\"", "", ""},
         "removed XMP xmp:Rating (was string \"4\")"},
        {"changed /moov/meta/ilst['key:com.apple.quicktime.rating.user']: float 4 -> float 1",
         {"changed", "QuickTime com.apple.quicktime.rating.user",
          "/moov/meta/ilst['key:com.apple.quicktime.rating.user']", "float 4", "float 1", ""},
         "changed QuickTime com.apple.quicktime.rating.user: float 4 -> float 1"},
        {"removed /moov/udta/urat",
         {"removed", "/moov/udta/urat", "/moov/udta/urat", "", "", ""},
         "removed /moov/udta/urat"},
        {"removed the XMP packet",
         {"note", "", "", "", "", "removed the XMP packet"},
         "removed the XMP packet"},
        {"layout: in place", {"note", "", "", "", "", "layout: in place"}, "layout: in place"},
    };
    for (const auto& c : cases) {
        // The rating path holds a colon inside its key, so the path cannot be cut at the first
        // colon of the line.
        const ipReportNs::Change got = ipReportNs::ParseChangeLine(c.line);
        EXPECT_EQ(got.kind, c.change.kind) << c.line;
        EXPECT_EQ(got.property, c.change.property) << c.line;
        EXPECT_EQ(got.path, c.change.path) << c.line;
        EXPECT_EQ(got.before, c.change.before) << c.line;
        EXPECT_EQ(got.after, c.change.after) << c.line;
        EXPECT_EQ(got.note, c.change.note) << c.line;
        // Formats the parsed result rather than the expected one, so this covers the whole way
        // from the host's line to the shown text. The false leaves the path out.
        EXPECT_EQ(ipReportNs::ChangeLine(got, false), c.text) << c.line;
    }
}

// The five lines hold one array change with two of its items, one plain tag, and one item whose
// array has no line of its own. That last one must not be dropped, or the change would vanish from
// the list.
TEST(ChangeList, AnArraysLineStandsForItsItemsUnlessPathsAreAsked) {
    const std::vector<std::string> lines = {
        "changed /app1/xmp/<xmpbag>dc:subject: string[2] [\"a\", \"b\"] -> string[1] [\"c\"]",
        "changed /app1/xmp/<xmpbag>dc:subject/{uint=0x0001}: string \"a\" -> string \"c\"",
        "changed /app1/ifd/{uint=0x0112}: uint16 6 -> uint16 3",
        "removed /app1/xmp/<xmpbag>dc:subject/{uint=0x0002}",
        "set /app1/xmp/<xmpseq>dc:creator/{uint=0x0001} = string \"Ann\"",
    };
    ipReportNs::EditResult result;
    ipReportNs::ListChanges(&result, lines, false);
    // The details keep all five lines even when the readable list is shortened.
    EXPECT_EQ(result.details.size(), lines.size());
    // Five lines become three: items 1 and 2 of dc:subject are covered by the array's line, while
    // dc:creator[1] stays because nothing else tells of it.
    EXPECT_EQ(result.changes,
              (std::vector<std::string>{
                  "changed XMP dc:subject: string[2] [\"a\", \"b\"] -> string[1] [\"c\"]",
                  "changed Orientation: uint16 6 -> uint16 3",
                  "set XMP dc:creator[1] = string \"Ann\""}));
    // Uses the same result again. Five entries, not three plus five, show that the call replaces
    // the list instead of adding to it.
    ipReportNs::ListChanges(&result, lines, true);
    // Fatal, because the next check reads index 1.
    ASSERT_EQ(result.changes.size(), lines.size());
    // With paths asked for, the item's line returns and carries its path in square brackets after
    // the name.
    EXPECT_EQ(result.changes[1],
              "changed XMP dc:subject[1] [/app1/xmp/<xmpbag>dc:subject/{uint=0x0001}]: "
              "string \"a\" -> string \"c\"");
}

}  // namespace
