// The reference host's query-path parser: components of the paths the migration tables and
// the host's child names use, alias resolution by format, and refusals.
#include "meridel_host/query_path_parser.h"

#include <gtest/gtest.h>

#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using meridel_test::PrintTo;
using namespace ipHostNs;

// What the parser should report for one component, field by field.
struct Expected {
    std::uint32_t kind;
    // -1 when the path gives no index, which is kept apart from a written 0.
    std::int32_t index;
    // The marker for a segment, the number for a tag, and 0 for the other kinds.
    std::uint32_t id;
    std::u16string name;
    // The part before the colon of an XMP property, such as "dc"; empty elsewhere.
    std::u16string prefix;
    // Leaves out the instance index and the element selectors: "/[1]dqt" gives "dqt". Unlike the
    // name, it keeps an XMP type or an item key.
    std::u16string text;
    // The default lets rows without element selectors leave this out.
    std::vector<std::uint32_t> qualifiers = {};
};

struct ParseCase {
    const char* name;
    const char16_t* path;
    // The same path can parse differently by format: "/{uint=0xFFC1}" is a segment in 0x205 and a
    // tag in 0x301.
    std::uint32_t format;
    std::vector<Expected> components;
};
// A failed creation is reported, but the possibly empty pointer is still returned.
ipCOMNs::ComPtr<CipQueryPathParser_i> MakeParser() {
    ipCOMNs::ComPtr<CipQueryPathParser_i> parser;
    EXPECT_EQ(CreateQueryPathParser(cip::kIidQueryPathParser, parser.putVoid()), cip::kOk);
    return parser;
}

// Makes a null string visible as "(null)", so it cannot pass for the empty string that most rows
// expect as their prefix.
std::string Utf8(const char16_t* text) {
    return text == nullptr ? "(null)" : Narrow(text);
}

class ParsePathTest : public MigrateTestWithParam<ParseCase> {};

// Parses one path and compares each component with its row, then checks the end of the list.
TEST_P(ParsePathTest, SplitsIntoComponents) {
    const ParseCase& c = GetParam();
    auto parser = MakeParser();
    ipCOMNs::ComPtr<CipParsedPath_i> parsed;
    ASSERT_EQ(parser->ParsePath(c.path, parsed.put(), c.format, 1), cip::kOk);
    // Must stop on a wrong count, because the loop below indexes by the expected number of
    // components.
    ASSERT_EQ(parsed->GetComponentCount(), c.components.size());
    for (std::uint32_t i = 0; i < c.components.size(); ++i) {
        SCOPED_TRACE("component " + std::to_string(i));
        const Expected& e = c.components[i];
        // A plain pointer that is not released here; it is used only while the parsed path is
        // alive.
        CipPathComponent_i* component = parsed->GetComponent(i);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->GetKind(), e.kind);
        EXPECT_EQ(component->GetIndex(), e.index);
        EXPECT_EQ(component->GetId(), e.id);
        EXPECT_EQ(Utf8(component->GetName()), Narrow(e.name));
        EXPECT_EQ(Utf8(component->GetPrefix()), Narrow(e.prefix));
        EXPECT_EQ(Utf8(component->GetText()), Narrow(e.text));
        std::vector<std::uint32_t> qualifiers;
        for (std::uint32_t q = 0; q < component->GetQualifierCount(); ++q) {
            qualifiers.push_back(component->GetQualifier(q));
        }
        EXPECT_EQ(qualifiers, e.qualifiers);
    }
    // The first index past the end gives null. For the root path "/" that is already index 0.
    EXPECT_EQ(parsed->GetComponent(static_cast<std::uint32_t>(c.components.size())), nullptr);
}

// In a JPEG format "$(IFD)" becomes these two components, app1 and then ifd; in TIFF it becomes
// ifd alone. The rows below reuse them for that reason.
const Expected kApp1{kComponentSegment, -1, 0xFFE1, u"app1", u"", u"app1"};
const Expected kIfd{kComponentNode, -1, 0, u"ifd", u"", u"ifd"};

// Tag names are normalised to lower-case hexadecimal with at least four digits: 0x0112 and 274
// both give "{uint=0x0112}", and 2 gives "{uint=0x0002}". The "@[1:1]," in front of a path adds no
// component. "$(1stIFD)" puts index 1 on the ifd component, and a slash inside a quoted key does
// not split the path.
INSTANTIATE_TEST_SUITE_P(
    Paths, ParsePathTest,
    ::testing::Values(
        ParseCase{"Root", u"/", 0x205, {}},
        ParseCase{
            "Segment", u"/dqt", 0x205, {{kComponentSegment, -1, 0xFFDB, u"dqt", u"", u"dqt"}}},
        ParseCase{"SecondInstance",
                  u"/[1]dqt",
                  0x205,
                  {{kComponentSegment, 1, 0xFFDB, u"dqt", u"", u"dqt"}}},
        // The index as written: "[0]" is 0, no index is -1.
        ParseCase{"FirstInstanceWritten",
                  u"/[0]app0",
                  0x205,
                  {{kComponentSegment, 0, 0xFFE0, u"app0", u"", u"app0"}}},
        ParseCase{"MarkerSelector",
                  u"/{uint=0xFFC1}",
                  0x205,
                  {{kComponentSegment, -1, 0xFFC1, u"{uint=0xffc1}", u"", u"{uint=0xffc1}"}}},
        ParseCase{"MarkerNumberInTiffIsATag",
                  u"/{uint=0xFFC1}",
                  0x301,
                  {{kComponentTag, -1, 0xFFC1, u"{uint=0xffc1}", u"", u"{uint=0xffc1}"}}},
        ParseCase{"FrameField",
                  u"@[1:1],/sof/width",
                  0x205,
                  {{kComponentSegment, -1, 0xFFC0, u"sof", u"", u"sof"},
                   {kComponentNode, -1, 0, u"width", u"", u"width"}}},
        // Tag selectors of any type word and base give the same component.
        ParseCase{"AliasAndTagInJpeg",
                  u"/$(IFD)/{ushort=0x0112}",
                  0x205,
                  {kApp1, kIfd, {kComponentTag, -1, 274, u"{uint=0x0112}", u"", u"{uint=0x0112}"}}},
        ParseCase{"SameNodeWrittenOut",
                  u"/app1/ifd/{uint=274}",
                  0x205,
                  {kApp1, kIfd, {kComponentTag, -1, 274, u"{uint=0x0112}", u"", u"{uint=0x0112}"}}},
        ParseCase{"AliasInTiff",
                  u"/$(IFD)/icc",
                  0x301,
                  {kIfd, {kComponentNode, -1, 0, u"icc", u"", u"icc"}}},
        ParseCase{"AliasWithIndex",
                  u"/$(1stIFD)/{ushort=259}",
                  0x205,
                  {kApp1,
                   {kComponentNode, 1, 0, u"ifd", u"", u"ifd"},
                   {kComponentTag, -1, 259, u"{uint=0x0103}", u"", u"{uint=0x0103}"}}},
        ParseCase{"WithoutLeadingSlash",
                  u"$(EXIF)/{ushort=0xA20E}",
                  0x205,
                  {kApp1,
                   kIfd,
                   {kComponentNode, -1, 0, u"exif", u"", u"exif"},
                   {kComponentTag, -1, 0xA20E, u"{uint=0xa20e}", u"", u"{uint=0xa20e}"}}},
        ParseCase{"XmpProperty",
                  u"/$(XMP)/<xmpbag>dc:subject",
                  0x205,
                  {kApp1,
                   {kComponentNode, -1, 0, u"xmp", u"", u"xmp"},
                   {kComponentXmp, -1, 0, u"subject", u"dc", u"<xmpbag>dc:subject"}}},
        ParseCase{"KeyedItemWithSlash",
                  u"/moov/meta/ilst['key:a/b']",
                  0x614,
                  {{kComponentNode, -1, 0, u"moov", u"", u"moov"},
                   {kComponentNode, -1, 0, u"meta", u"", u"meta"},
                   {kComponentKeyedItem, -1, 0, u"ilst", u"", u"ilst['key:a/b']"}}},
        ParseCase{"ElementSelectors",
                  u"/$(GPS)/{ushort=2}[1][2]",
                  0x301,
                  {kIfd,
                   {kComponentNode, -1, 0, u"gps", u"", u"gps"},
                   {kComponentTag, -1, 2, u"{uint=0x0002}", u"", u"{uint=0x0002}", {1, 2}}}}),
    CaseName());

// A path and the format that refuses it; the format matters where an alias exists in some families
// only.
struct RefusalCase {
    const char* name;
    const char16_t* path;
    std::uint32_t format;
};
class RefusedPathTest : public MigrateTestWithParam<RefusalCase> {};

TEST_P(RefusedPathTest, InvalidPathIsRefused) {
    const RefusalCase& c = GetParam();
    auto parser = MakeParser();
    // Starts as a non-null dummy so that the check below proves the parser itself writes null on
    // refusal. It must never be dereferenced.
    CipParsedPath_i* parsed = reinterpret_cast<CipParsedPath_i*>(1);
    EXPECT_EQ(parser->ParsePath(c.path, &parsed, c.format, 1), kHostInvalidPath);
    EXPECT_EQ(parsed, nullptr);
}

// Two of these have valid neighbours. An alias is accepted only at the start of a path, and
// element selectors such as "[1]" only on the last component, so "/a[1]/b" is refused while
// "/$(GPS)/{ushort=2}[1][2]" parses.
INSTANTIATE_TEST_SUITE_P(Refusals, RefusedPathTest,
                         ::testing::Values(RefusalCase{"Empty", u"", 0x205},
                                           RefusalCase{"DoubleSlash", u"/a//b", 0x205},
                                           RefusalCase{"AliasNotFirst", u"/app1/$(IFD)", 0x205},
                                           RefusalCase{"AliasTheFamilyLacks", u"/$(IPTC)/x", 0x614},
                                           RefusalCase{"UnclosedKey", u"/ilst['key", 0x614},
                                           RefusalCase{"ElementBeforeTheEnd", u"/a[1]/b", 0x205}),
                         CaseName());

using QueryPathParserTest = MigrateTest;

// Follows the live object count through creation and release, and checks the answers to
// unsupported interfaces and null arguments.
TEST_F(QueryPathParserTest, ObjectsAreCountedAndAnswerTheirInterfaces) {
    // Later counts are compared with this one and not with zero, so objects that already exist do
    // not matter.
    const std::int32_t before = LiveObjectCount();
    {
        auto parser = MakeParser();
        ipCOMNs::ComPtr<CipParsedPath_i> parsed;
        ASSERT_EQ(parser->ParsePath(u"/dqt", parsed.put(), 0x205, 1), cip::kOk);
        // The two are the parser and the parsed path; the single component of "/dqt" adds nothing
        // to the count.
        EXPECT_EQ(LiveObjectCount(), before + 2);

        ipCOMNs::ComPtr<CipUnknown_i> unknown;
        EXPECT_EQ(parser->QueryInterface(cip::kIidUnknown, unknown.putVoid()), cip::kOk);
        void* other = nullptr;
        // The parser does not offer the variant interface, so the request is refused and no
        // pointer is handed out.
        EXPECT_EQ(parser->QueryInterface(cip::kIidVariant, &other), kHostNoInterface);
        EXPECT_EQ(other, nullptr);
        // A null path has its own error, unlike an empty one, which is kHostInvalidPath. In the
        // next call "/" is a valid path, so the error can come only from the null output pointer.
        EXPECT_EQ(parser->ParsePath(nullptr, parsed.put(), 0x205, 1), kHostNullArgument);
        EXPECT_EQ(parser->ParsePath(u"/", nullptr, 0x205, 1), kHostNullArgument);
    }
    // The smart pointers of the inner scope are gone by now, so a higher count would mean a
    // reference was not given back.
    EXPECT_EQ(LiveObjectCount(), before);
    void* out = nullptr;
    // The creating function checks the interface too: an unsupported id is refused and the output
    // stays null.
    EXPECT_EQ(CreateQueryPathParser(cip::kIidVariant, &out), kHostNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CreateQueryPathParser(cip::kIidQueryPathParser, nullptr), kHostNullArgument);
}

// Reaches the parser the other way, through a metadata object and a class id instead of the direct
// creating function.
TEST_F(QueryPathParserTest, MetadataObjectMakesTheParser) {
    MetadataRef metadata = MakeMetadata(0x205);
    ipCOMNs::ComPtr<CipQueryPathParser_i> parser;
    ASSERT_EQ(metadata->CreateHostObject(cip::kClsidHostPathParser, cip::kIidQueryPathParser,
                                         parser.putVoid()),
              cip::kOk);
    ipCOMNs::ComPtr<CipParsedPath_i> parsed;
    ASSERT_EQ(parser->ParsePath(u"/$(IFD)", parsed.put(), 0x205, 1), cip::kOk);
    // "$(IFD)" stands for app1 and ifd in format 0x205, so two components show that this parser
    // resolves aliases by format as well.
    EXPECT_EQ(parsed->GetComponentCount(), 2u);
}

}  // namespace
}  // namespace meridel_test
