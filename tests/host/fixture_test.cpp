// Fixtures: loading every value type, writing back what loads to the same content, pointing
// at the line and column of a mistake, and the bundled examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "meridel/result_codes.h"
#include "meridel_host/fixture.h"
#include "meridel_host/reference_host.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;
using meridel_test::PrintTo;

// One property of each kind a fixture can hold.
constexpr char kEveryType[] = R"({
  "format": "0x203",
  "subKey": "0x80000327",
  "container": {"format": "0x0800", "kind": 11},
  "strictTyping": true,
  "packet": "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n</x:xmpmeta>",
  "properties": [
    {"path": "/$(IFD)/{ushort=0x0110}", "type": "string", "value": "Canon EOS 40D \u00e9\ud83d\ude00"},
    {"path": "/$(IFD)/{ushort=0x0112}", "type": "uint16", "value": 1},
    {"path": "/$(EXIF)/{ushort=0x8827}", "type": "uint16[]", "value": [100, 200]},
    {"path": "/$(EXIF)/{ushort=0x829A}", "type": "urational", "value": [1, 160]},
    {"path": "/$(EXIF)/{ushort=0x9204}", "type": "srational", "value": [-1, 3]},
    {"path": "/$(GPS)/{ushort=0x0002}", "type": "urational[]", "value": [[44, 1], [25, 1], [1467, 100]]},
    {"path": "/$(GPS)/{ushort=0x0000}", "type": "uint8[]", "value": [2, 3, 0, 0]},
    {"path": "/$(GPS)/{ushort=0x0005}", "type": "uint8", "value": 255},
    {"path": "/$(EXIF)/{ushort=0x9286}", "type": "bytes", "value": "41534349490000004869"},
    {"path": "/$(EXIF)/{ushort=0x9000}", "type": "undefined[]", "value": [48, 50, 50, 49]},
    {"path": "/$(MAKERNOTE)/{ushort=0x0001}", "type": "int16[]", "value": [-32768, 32767]},
    {"path": "/$(MAKERNOTE)/{ushort=0x0002}", "type": "int32", "value": -2147483648},
    {"path": "/$(MAKERNOTE)/{ushort=0x0003}", "type": "int8", "value": -128},
    {"path": "/$(MAKERNOTE)/{ushort=0x0004}", "type": "uint32", "value": 4294967295},
    {"path": "/$(MAKERNOTE)/{ushort=0x0005}", "type": "uint64", "value": 18446744073709551615},
    {"path": "/$(MAKERNOTE)/{ushort=0x0006}", "type": "int64[]", "value": [-9223372036854775808, 0]},
    {"path": "/$(MAKERNOTE)/{ushort=0x0007}", "type": "float", "value": 0.1},
    {"path": "/$(MAKERNOTE)/{ushort=0x0008}", "type": "double[]", "value": [0.1, -2.5e-300, "inf", "nan"]},
    {"path": "/$(MAKERNOTE)/{ushort=0x0009}", "type": "undefined", "value": 7},
    {"path": "/$(XMP)/<xmpbag>dc:subject", "type": "string[]", "value": ["sea", "sky"]},
    {"path": "/$(XMP)/<xmpbag>mwg-coll:Collections/{uint=1}/mwg-coll:CollectionName", "type": "string", "value": "Trips"},
    {"path": "/app1/[1]ifd/image", "type": "bytes", "value": "ffd8ffd9"},
    {"path": "/app1/[1]ifd/image/sof/width", "type": "uint16", "value": 160},
    {"path": "/dqt", "type": "node"},
    {"path": "/soi", "type": "empty"}
  ]
}
)";

// The tests here hold plain pointers and release each object by hand, so every object they load or
// create needs its own Release.
class FixtureTest : public meridel_test::LeakCheckedTest {};

// The caller owns the result. A failed load is recorded here with its position, but null is still
// returned, so each caller asserts before using the pointer.
ipHostNs::MetadataObject* Load(const std::string& text) {
    ipHostNs::FixtureError error;
    ipHostNs::MetadataObject* metadata = ipHostNs::LoadFixture(text, &error);
    EXPECT_NE(metadata, nullptr) << error.line << ":" << error.column << ": " << error.message;
    return metadata;
}

TEST_F(FixtureTest, LoadsEveryType) {
    ipHostNs::MetadataObject* m = Load(kEveryType);
    ASSERT_NE(m, nullptr);
    // The fixture gives this code as a hexadecimal string. Other fixtures below write the same
    // code as the plain number 515, and both forms are accepted.
    EXPECT_EQ(m->GetFormat(), 0x203u);
    // The top bit is set, so the code only fits when it is read as an unsigned 32-bit number.
    EXPECT_EQ(m->GetSubKey(), 0x80000327u);
    EXPECT_EQ(m->ContainerFormat(), 0x0800u);
    EXPECT_EQ(m->ContainerKind(), 11u);
    EXPECT_TRUE(m->StrictTyping());
    // In the raw literal the break is a backslash and an n, which the loader turns into a real
    // line break. The expected text here holds the break itself.
    EXPECT_EQ(m->Packet(), "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n</x:xmpmeta>");
    EXPECT_EQ(m->Find(u"/app1/ifd/{uint=0x0110}"),
              Value::String(u"Canon EOS 40D \u00e9\U0001F600"));
    // The index is written as 2 here and as 0x0002 in the fixture, and both name the same entry.
    // Each rational is packed with its numerator in the upper 32 bits: 1467/100 becomes 0x5BB
    // above 0x64.
    EXPECT_EQ(m->Find(u"/$(GPS)/{ushort=2}"),
              Value::Array(CipVT_URational,
                           {0x0000002C00000001ULL, 0x0000001900000001ULL, 0x000005BB00000064ULL}));
    EXPECT_EQ(m->Find(u"/$(EXIF)/{ushort=0x9204}"), Value::SRational(-1, 3));
    // Two hexadecimal digits make one byte, so the 20 digits in the fixture load as these ten
    // bytes.
    EXPECT_EQ(m->Find(u"/$(EXIF)/{ushort=0x9286}"),
              Value::Bytes({0x41, 0x53, 0x43, 0x49, 0x49, 0, 0, 0, 0x48, 0x69}));
    // A list of numbers typed "undefined[]" loads as the same kind of value as "bytes" written in
    // hexadecimal.
    EXPECT_EQ(m->Find(u"/$(EXIF)/{ushort=0x9000}"), Value::Bytes({48, 50, 50, 49}));
    EXPECT_EQ(m->Find(u"/$(MAKERNOTE)/{ushort=0x0002}"), Value::Int32(INT32_MIN));
    // A double cannot hold this number exactly and would round it up to 2^64, one past the range,
    // so the loader has to keep integers as integers. The INT32_MIN check above covers the lower
    // end of a signed type.
    EXPECT_EQ(m->Find(u"/$(MAKERNOTE)/{ushort=0x0005}"), Value::Scalar(CipVT_UInt64, UINT64_MAX));
    EXPECT_EQ(m->Find(u"/$(MAKERNOTE)/{ushort=0x0007}"), Value::Float(0.1f));
    // Elements are counted from 1, so {uint=2} is the second entry of the list that was loaded as
    // a whole.
    EXPECT_EQ(m->Find(u"/$(XMP)/<xmpbag>dc:subject/{uint=2}"), Value::String(u"sky"));
    // An "empty" property is found and holds an empty value. A "node" such as "/dqt" below exists
    // in the tree, but Find gives no value for it. Callers have to tell these two results apart.
    EXPECT_EQ(m->Find(u"/soi"), Value());
    EXPECT_TRUE(m->Contains(u"/dqt"));
    EXPECT_EQ(m->Find(u"/dqt"), std::nullopt);
    m->Release();
}

TEST_F(FixtureTest, SaveWritesWhatLoadReadsBack) {
    ipHostNs::MetadataObject* first = Load(kEveryType);
    ASSERT_NE(first, nullptr);
    const std::string saved = ipHostNs::SaveFixture(*first);
    ipHostNs::MetadataObject* second = Load(saved);
    ASSERT_NE(second, nullptr);
    // The saved text is compared with a second save and not with kEveryType, because saving may
    // lay out or spell the same content differently. After one save the text must be stable.
    EXPECT_EQ(ipHostNs::SaveFixture(*second), saved);
    EXPECT_EQ(second->Properties(), first->Properties());
    EXPECT_EQ(second->Packet(), first->Packet());
    EXPECT_EQ(second->GetSubKey(), first->GetSubKey());
    EXPECT_EQ(second->StrictTyping(), first->StrictTyping());
    const auto firstNodes = first->Nodes();
    const auto secondNodes = second->Nodes();
    // The sizes are asserted first because the loop indexes both lists by the length of the first
    // one.
    ASSERT_EQ(secondNodes.size(), firstNodes.size());
    for (std::size_t i = 0; i < firstNodes.size(); ++i) {
        EXPECT_EQ(secondNodes[i].path, firstNodes[i].path);  // document order kept
    }
    second->Release();
    first->Release();
}

TEST_F(FixtureTest, PacketThatIsNotTextIsSavedAsBytes) {
    ipHostNs::MetadataObject* m = ipHostNs::CreateMetadataObject(0x30A);
    // The length is given because the text holds a zero byte, which would otherwise end it after
    // three. The five bytes FF FE 3C 00 78 cannot be written as JSON text, so they are saved under
    // "packetHex" as "fffe3c0078".
    m->SetPacket(std::string("\xFF\xFE<\0x", 5));
    const std::string saved = ipHostNs::SaveFixture(*m);
    EXPECT_NE(saved.find("\"packetHex\": \"fffe3c0078\""), std::string::npos) << saved;
    ipHostNs::MetadataObject* back = Load(saved);
    ASSERT_NE(back, nullptr);
    // Loading "packetHex" must give back the same bytes, including the zero in the middle.
    EXPECT_EQ(back->Packet(), m->Packet());
    back->Release();
    m->Release();
}

struct MalformedCase {
    const char* name;
    const char* json;
    // Lines and columns both count from 1, and the column is that of the offending token or
    // character.
    int line;
    int column;
    const char* message;  // a part of the message
};

// Each case is a complete document with one mistake, so the position and message can only belong
// to that mistake.
class MalformedFixture : public meridel_test::LeakCheckedTestWithParam<MalformedCase> {};

TEST_P(MalformedFixture, NamesLineColumnAndProblem) {
    const MalformedCase& c = GetParam();
    ipHostNs::FixtureError error;
    ipHostNs::MetadataObject* m = ipHostNs::LoadFixture(c.json, &error);
    EXPECT_EQ(m, nullptr);
    // Only reached with an object when a malformed text was accepted. Releasing it keeps that
    // failure from also showing up as a leak.
    if (m != nullptr) m->Release();
    EXPECT_EQ(error.line, c.line) << error.message;
    EXPECT_EQ(error.column, c.column) << error.message;
    // Only a part of the message is required, so its wording around that part can change without
    // breaking the case.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
}

// Columns count characters, not bytes: in ColumnsCountCharacters the closing brace is the 11th
// character but the 12th byte, as the accented letter takes two bytes. A mistake in a value points
// at that value, while a missing value or a property that cannot be stored points at the
// property's opening brace, column 3. In DuplicatePath the two paths are spelled differently, but
// 274 is 0x112 and both lead to one node, so the second is refused and the first one's line is
// named.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFixture,
    ::testing::Values(
        MalformedCase{"Empty", "", 1, 1, "unexpected end"},
        MalformedCase{"TrailingComma", "{\"format\": 515,\n \"properties\": [],\n}", 3, 1,
                      "expected a member name"},
        MalformedCase{"MissingComma", "{\"format\": 515\n  \"subKey\": 0}", 2, 3,
                      "expected ',' or '}'"},
        MalformedCase{"LeadingZero", "{\"format\": 0515}", 1, 13, "may not start with 0"},
        MalformedCase{"BadEscape", "{\"format\": \"\\q\"}", 1, 14, "unknown escape"},
        MalformedCase{"ControlCharacter", "{\"format\": \"a\tb\"}", 1, 14, "control character"},
        MalformedCase{"BadUtf8", "{\"format\": \"\xC3\x28\"}", 1, 13, "malformed UTF-8"},
        MalformedCase{"ColumnsCountCharacters", "{\"f\u00e9\": 1, }", 1, 11,
                      "expected a member name"},
        MalformedCase{"TextAfterDocument", "{\"format\": 515} x", 1, 17, "after the end"},
        MalformedCase{"DuplicateMember", "{\"format\": 515,\n \"format\": 516}", 2, 2,
                      "duplicate member \"format\""},
        MalformedCase{"NotAnObject", "[1]", 1, 1, "a fixture is a JSON object"},
        MalformedCase{"MissingFormat", "{\"subKey\": 0}", 1, 1, "missing member \"format\""},
        MalformedCase{"UnknownMember", "{\"format\": 515, \"colour\": 1}", 1, 17,
                      "unknown member \"colour\""},
        MalformedCase{"BadFormatCode", "{\"format\": \"0x1FFFFFFFF\"}", 1, 12, "32-bit code"},
        MalformedCase{"UnknownType",
                      "{\"format\": 515, \"properties\": [\n"
                      "  {\"path\": \"/sof/width\", \"type\": \"ushort\", \"value\": 1}]}",
                      2, 34, "unknown type \"ushort\""},
        MalformedCase{"OutOfRange",
                      "{\"format\": 515, \"properties\": [\n"
                      "  {\"path\": \"/sof/width\", \"type\": \"uint16\", \"value\": 65536}]}",
                      2, 53, "out of range for uint16"},
        MalformedCase{"FractionForInteger",
                      "{\"format\": 515, \"properties\": [\n"
                      "  {\"path\": \"/sof/width\", \"type\": \"uint16\", \"value\": 1.5}]}",
                      2, 53, "expected an integer"},
        MalformedCase{"RationalShape",
                      "{\"format\": 515, \"properties\": [\n"
                      "  {\"path\": \"/x\", \"type\": \"urational[]\", \"value\": [[1, 2], [3]]}]}",
                      2, 59, "[numerator, denominator]"},
        MalformedCase{"OddHex",
                      "{\"format\": 515, \"properties\": [\n"
                      "  {\"path\": \"/x\", \"type\": \"bytes\", \"value\": \"abc\"}]}",
                      2, 44, "even number"},
        MalformedCase{"PathNotValidForFormat",
                      "{\"format\": \"0x614\", \"properties\": [\n"
                      "  {\"path\": \"/$(IPTC)/x\", \"type\": \"uint8\", \"value\": 1}]}",
                      2, 12, "not valid for format 0x614"},
        MalformedCase{
            "DuplicatePath",
            "{\"format\": 515, \"properties\": [\n"
            "  {\"path\": \"/$(IFD)/{ushort=274}\", \"type\": \"uint16\", \"value\": 1},\n"
            "  {\"path\": \"/app1/ifd/{uint=0x112}\", \"type\": \"uint16\", \"value\": 1}]}",
            3, 12, "first given on line 2"},
        MalformedCase{
            "MissingValue",
            "{\"format\": 515, \"properties\": [\n  {\"path\": \"/x\", \"type\": \"uint8\"}]}", 2,
            3, "needs a \"value\""},
        MalformedCase{"ValueOnNode",
                      "{\"format\": 515, \"properties\": [\n"
                      "  {\"path\": \"/x\", \"type\": \"node\", \"value\": 1}]}",
                      2, 43, "has no \"value\""},
        MalformedCase{"ElementOfAbsentArray",
                      "{\"format\": 515, \"properties\": [\n"
                      "  {\"path\": \"/x[2]\", \"type\": \"uint8\", \"value\": 1}]}",
                      2, 3, "cannot store the property"}),
    meridel_test::CaseName());

TEST_F(FixtureTest, DeepNestingIsRefused) {
    // The brackets are balanced, so depth is the only thing wrong with the nesting. The text
    // before them is 11 characters long and the outer object is level 1, so bracket n stands in
    // column 11 + n and opens level n + 1. With 70 of them the limit is passed well before the
    // innermost one.
    const std::string json = "{\"format\": " + std::string(70, '[') + std::string(70, ']') + "}";
    ipHostNs::FixtureError error;
    EXPECT_EQ(ipHostNs::LoadFixture(json, &error), nullptr);
    EXPECT_EQ(error.line, 1);
    EXPECT_EQ(error.column, 11 + 64);  // the 64th bracket opens level 65
    EXPECT_NE(error.message.find("deeper than 64"), std::string::npos) << error.message;
}

TEST_F(FixtureTest, UnreadableFileIsReported) {
    ipHostNs::FixtureError error;
    EXPECT_EQ(ipHostNs::LoadFixtureFile("/nonexistent/fixture.json", &error), nullptr);
    // Only the message is checked, since a file that was never read has no line or column to point
    // at.
    EXPECT_NE(error.message.find("cannot read"), std::string::npos);
}

// The bundled examples load, and write back to themselves.
TEST_F(FixtureTest, ExamplesLoadAndRoundTrip) {
    // Counts the examples that passed, because a loop over a directory without fixtures would
    // otherwise succeed without testing anything.
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MERIDEL_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        // Adds the file name to any failure below, as the checks are the same for each file.
        SCOPED_TRACE(entry.path().filename().string());
        ipHostNs::FixtureError error;
        ipHostNs::MetadataObject* m = ipHostNs::LoadFixtureFile(entry.path().string(), &error);
        // Stops the whole test at the first example that does not load, so later files are not
        // tried. The message carries the position of the mistake.
        ASSERT_NE(m, nullptr) << error.line << ":" << error.column << ": " << error.message;
        EXPECT_FALSE(m->Properties().empty());
        // The example goes through text once more, so this checks that saving loses no property
        // and no part of the packet for real content, not just for the fixture above.
        ipHostNs::MetadataObject* back = Load(ipHostNs::SaveFixture(*m));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Properties(), m->Properties());
        EXPECT_EQ(back->Packet(), m->Packet());
        // Both objects are released in each pass, since the pointers go out of scope with the loop
        // body and nothing else frees them.
        back->Release();
        m->Release();
        ++loaded;
    }
    // A lower bound, so adding examples needs no change here, while losing files or pointing at
    // the wrong directory fails.
    EXPECT_GE(loaded, 4);
}

}  // namespace
