// Image regions: the record layout of the encoder, the edits of the decoder (update, append,
// delete), the format and maker tests, and records that must be refused without changing the
// destination.
#include "rules/location/xmp_regions.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <random>

#include "rules/common/record_bytes.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/referenced_record.h"
#include "support/xmp_destination.h"
#include "tables/lists/lists.h"
#include "tables/rule_record.h"

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;
using namespace ipRulesNs;

// The operation code that the policy tests and the dispatch tests pass; the other tests call the
// rule function directly and need no code.
constexpr std::uint32_t kRegionsOperation = cip::code(cip::Op::ImageRegions);
// Root of the structure. The path helpers below extend it, and the removal test checks that
// nothing is left at this path.
const std::u16string kRegions = u"/$(XMP)/<xmpstruct>mwg-rs:Regions";

std::u16string Dimension(std::u16string_view field) {
    return kRegions + u"/<xmpstruct>mwg-rs:AppliedToDimensions/" + std::u16string(field);
}
// k counts from 1, as XMP array items do. With an empty field the path ends at the item itself,
// which RegionNames uses to ask whether item k exists.
std::u16string Item(int k, std::u16string_view field) {
    return kRegions + u"/<xmpbag>mwg-rs:RegionList/{uint=" + U16(std::to_string(k)) + u"}/" +
           std::u16string(field);
}
// Takes a single character, so it reaches x, y, w and h; the longer field stArea:unit has to be
// spelled out through Item.
std::u16string Area(int k, char16_t field) {
    return Item(k, u"<xmpstruct>mwg-rs:Area/stArea:" + std::u16string(1, field));
}

// A region as the file stores it: the area values are texts, so a test can put in a malformed
// number or one with fewer decimals.
struct RegionText {
    std::u16string name;  // empty: no name
    std::u16string type;
    std::u16string x, y, w, h;
};

// Builds the properties of a file whose regions are numbered from 1 in vector order. Type and area
// texts are written even when empty, while an empty name leaves its property out altogether.
// Passing false for dimensions gives a region list without the applied-to dimensions, which the
// encoder answers with kRuleAbsent.
std::vector<Property> RegionFile(const std::vector<RegionText>& regions, bool dimensions = true) {
    std::vector<Property> p;
    if (dimensions) {
        p.push_back({Dimension(u"stDim:w"), Value::String(u"4000")});
        p.push_back({Dimension(u"stDim:h"), Value::String(u"3000")});
        p.push_back({Dimension(u"stDim:unit"), Value::String(u"pixel")});
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        const RegionText& r = regions[i];
        p.push_back({Area(k, u'x'), Value::String(r.x)});
        p.push_back({Area(k, u'y'), Value::String(r.y)});
        p.push_back({Area(k, u'w'), Value::String(r.w)});
        p.push_back({Area(k, u'h'), Value::String(r.h)});
        p.push_back({Item(k, u"<xmpstruct>mwg-rs:Area/stArea:unit"), Value::String(u"normalized")});
        p.push_back({Item(k, u"mwg-rs:Type"), Value::String(r.type)});
        if (!r.name.empty()) p.push_back({Item(k, u"mwg-rs:Name"), Value::String(r.name)});
    }
    return p;
}

// The area texts have six decimals because the decoder writes numbers in that form. With "0.1" in
// place of "0.100000" the round trip test would compare unequal.
RegionText Named(std::u16string name, std::u16string type = u"Face") {
    return {std::move(name), std::move(type), u"0.100000", u"0.200000", u"0.300000", u"0.400000"};
}

// The names of the destination's regions, item by item.
std::vector<std::string> RegionNames(ipHostNs::MetadataObject* m) {
    std::vector<std::string> names;
    // Counting ends at the first missing item, so the result is the unbroken run from item 1; a
    // region behind a gap would not be listed.
    for (int k = 1; m->Contains(Item(k, u"")); ++k) {
        const auto name = m->Find(Item(k, u"mwg-rs:Name"));
        // A region without a name still takes a place in the result, so positions in the vector
        // stay equal to item number minus one.
        names.push_back(name ? meridel_test::Narrow(name->strings().at(0)) : "<unnamed>");
    }
    return names;
}

// One 33-byte entry of a record in numeric form. Item 0 asks for a new region, another number
// names the existing region counted from 1, and a deleteFlag of 1 removes that region.
struct Entry {
    std::uint32_t item;
    float x, y, w, h;
    std::uint32_t type;
    std::u16string name;  // empty: reference 0
    std::uint8_t deleteFlag = 0;
};

// Lays out a 20-byte header and 33 bytes per entry, with the names behind them. The header holds
// the width at 8, the height at 12 and the entry count at 16. Bytes 4 to 7 are not set and stay
// zero.
ReferencedRecordBuilder RegionRecord(const std::vector<Entry>& entries, std::uint32_t width = 640,
                                     std::uint32_t height = 480) {
    ReferencedRecordBuilder b(20 + 33 * entries.size());
    b.u32(0, 1).u32(8, width).u32(12, height).u32(16, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entry i starts at 20 + 33 * i, so the second starts at 53. Inside an entry the item is
        // at 0, the area at 4 to 19, the type at 20, the name reference at 24 and the delete flag
        // at 32. The fields are packed, so later entries are not aligned.
        const std::size_t at = 20 + 33 * i;
        const Entry& e = entries[i];
        b.u32(at, e.item).f32(at + 4, e.x).f32(at + 8, e.y).f32(at + 12, e.w).f32(at + 16, e.h);
        b.u32(at + 20, e.type).u8(at + 32, e.deleteFlag);
        // Without a text the eight reference bytes stay zero, which stands for no name. The
        // builder fills in real addresses in build(), once the record's storage is fixed.
        if (!e.name.empty()) b.text(at + 24, e.name);
    }
    return b;
}

// Item 0 makes the decoder append. Type 2 comes out as the text "Focus", and none of the area
// values is zero, so all four are written.
Entry NewRegion(std::u16string name) {
    return {0, 0.5f, 0.5f, 0.1f, 0.1f, 2, std::move(name)};
}
// The area, type and name are left zero or empty, since a deletion needs just the item number and
// the flag. Deletion(0) names no item and serves as a refused case.
Entry Deletion(std::uint32_t item) {
    return {item, 0, 0, 0, 0, 0, u"", 1};
}

// Wraps the rule's two directions for direct calls, without the policy or its dispatch table, so
// that a result comes from the rule alone.
class RegionsTest : public meridel_test::LeakCheckedTest {
  protected:
    static CipResult Encode(ipHostNs::MetadataObject* m, ipHostNs::BinaryRecord* r) {
        auto value = MakeVariant();
        return RuleMwgRegions(m, ipRulesNs::kModeEncode, r, value.get());
    }
    static CipResult Decode(ipHostNs::MetadataObject* m, ipHostNs::BinaryRecord* r) {
        // Decoding is called without a value object; the rule must manage with the record and the
        // destination.
        return RuleMwgRegions(m, ipRulesNs::kModeDecode, r, nullptr);
    }
};

// Two entries end at 20 + 66 = 86, where "Anna" starts. Its four characters and terminator take 10
// bytes, so "Bob" starts at 96 and its 8 bytes end the record at 104.
TEST_F(RegionsTest, EncodeLaysOutEntriesThenNames) {
    auto source = MakeMetadata(0x203, RegionFile({Named(u"Anna"), Named(u"Bob", u"Pet")}));
    auto record = MakeRecord();
    ASSERT_EQ(Encode(source.get(), record.get()), cip::kOk);

    // 20 + 2 x 33 + 2 x (5 + 4) bytes; the names follow the entries in entry order.
    ASSERT_EQ(record->Bytes().size(), 104u);
    const ipRulesNs::RecordReader r(record->Bytes().data(), record->Bytes().size());
    EXPECT_EQ(r.u32(8), 4000u);
    EXPECT_EQ(r.u32(12), 3000u);
    EXPECT_EQ(r.u32(16), 2u);
    // Encoded entries carry their own item number, counted from 1. That is why decoding the same
    // record updates regions in place and does not append copies.
    EXPECT_EQ(r.u32(20), 1u);
    EXPECT_FLOAT_EQ(r.f32(24), 0.1f);
    EXPECT_FLOAT_EQ(r.f32(28), 0.2f);
    EXPECT_FLOAT_EQ(r.f32(32), 0.3f);
    EXPECT_FLOAT_EQ(r.f32(36), 0.4f);
    EXPECT_EQ(r.u32(40), 0u);
    // The first entry's reference field is at 20 + 24 = 44 and the second's at 53 + 24 = 77. The
    // stored values are addresses, so OffsetAt takes off the record's base before comparing.
    EXPECT_EQ(OffsetAt(record.get(), 44), 86u);
    EXPECT_EQ(TextAt(record.get(), 44), "Anna");
    EXPECT_EQ(r.u8(52), 0u);
    EXPECT_EQ(r.u32(53), 2u);
    EXPECT_EQ(r.u32(73), 1u);
    EXPECT_EQ(OffsetAt(record.get(), 77), 96u);
    EXPECT_EQ(TextAt(record.get(), 77), "Bob");
    EXPECT_EQ(r.u8(85), 0u);
}

// The name "Cy" belongs to the second entry but is the first text stored, so it lands right behind
// the entries at 86 and takes 6 bytes with its terminator.
TEST_F(RegionsTest, UnnamedRegionKeepsReferenceZeroAndTakesNoRoom) {
    auto source = MakeMetadata(0x203, RegionFile({Named(u""), Named(u"Cy")}));
    auto record = MakeRecord();
    ASSERT_EQ(Encode(source.get(), record.get()), cip::kOk);
    EXPECT_EQ(record->Bytes().size(), 20u + 66u + 6u);
    EXPECT_EQ(TextAt(record.get(), 44), "<none>");
    EXPECT_EQ(OffsetAt(record.get(), 77), 86u);
}

TEST_F(RegionsTest, RoundTripThroughThePolicyReproducesTheStructure) {
    // The third region is unnamed here and in the destination, so the final comparison does not
    // depend on what an absent name does to an existing one.
    const std::vector<Property> regions =
        RegionFile({Named(u"Anna"), Named(u"Bob", u"BarCode"), Named(u"", u"Focus")});
    auto source = MakeMetadata(0x203, regions);
    // The destination holds three other regions, which the record's entries replace.
    auto destination = MakeMetadata(
        0x203, RegionFile({Named(u"X", u"Pet"), Named(u"Y"), Named(u"", u"Pet")}, false));
    auto policy = MakePolicy();
    auto record = MakeRecord();
    // The policy finds the rule through the operation code and the file's format, so this also
    // covers the path from the dispatch table to the rule.
    ASSERT_EQ(policy->Encode(kRegionsOperation, source.get(), record.get()), cip::kOk);
    ASSERT_EQ(policy->Decode(kRegionsOperation, destination.get(), record.get()), cip::kOk);
    EXPECT_EQ(destination->Properties(), source->Properties());
}

// The rating sits beside the regions in the same XMP block and must survive, which shows that the
// removal is limited to the regions structure.
TEST_F(RegionsTest, RemoveThroughThePolicyTakesTheWholeStructure) {
    auto file = MakeMetadata(0x30A, RegionFile({Named(u"Anna")}));
    ASSERT_TRUE(file->Put(u"/$(XMP)/xmp:Rating", Value::String(u"3")));
    auto policy = MakePolicy();
    EXPECT_EQ(policy->Remove(kRegionsOperation, file.get()), cip::kOk);
    EXPECT_FALSE(file->Contains(kRegions));
    EXPECT_TRUE(file->Contains(u"/$(XMP)/xmp:Rating"));
}

// The two directions differ on purpose here: an empty region list encodes to a bare header with
// count 0, yet a count of 0 is malformed for the decoder. The file must stay untouched by that
// refusal.
TEST_F(RegionsTest, DimensionsWithoutRegionsGiveAnEmptyRecordThatDecodeRefuses) {
    auto file = MakeMetadata(0x203, RegionFile({}));
    auto record = MakeRecord();
    ASSERT_EQ(Encode(file.get(), record.get()), cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 20u);
    EXPECT_EQ(ipRulesNs::RecordReader(record->Bytes().data(), 20).u32(16), 0u);
    const auto before = file->Properties();
    EXPECT_EQ(Decode(file.get(), record.get()), cip::kRuleMalformed);
    EXPECT_EQ(file->Properties(), before);
}

// Type texts are matched with their case, so "face" is not recognised and falls back to Face.
// Decoding then writes the standard spelling, so the file's text changes from "face" to "Face".
TEST_F(RegionsTest, UnknownTypeTextReadsAsFaceAndDecodesAsFace) {
    auto file = MakeMetadata(0x203, RegionFile({Named(u"Anna", u"face")}));
    auto record = MakeRecord();
    ASSERT_EQ(Encode(file.get(), record.get()), cip::kOk);
    EXPECT_EQ(ipRulesNs::RecordReader(record->Bytes().data(), 104).u32(40), kRegionFace);
    ASSERT_EQ(Decode(file.get(), record.get()), cip::kOk);
    EXPECT_EQ(file->Find(Item(1, u"mwg-rs:Type")), Value::String(u"Face"));
}

TEST_F(RegionsTest, AreaTextsMustBeWholeNumbers) {
    auto record = MakeRecord();
    RegionText blank = Named(u"A");
    // A single blank after the number is enough to fail the encode: the whole text must be used up
    // by the number, not just its beginning.
    blank.w = u"0.25 ";
    auto trailingBlank = MakeMetadata(0x203, RegionFile({blank}));
    EXPECT_EQ(Encode(trailingBlank.get(), record.get()), cip::kRuleBadMode);

    RegionText plain = Named(u"A");
    plain.w = u"0.25";
    auto file = MakeMetadata(0x203, RegionFile({plain}));
    ASSERT_EQ(Encode(file.get(), record.get()), cip::kOk);
    ASSERT_EQ(Decode(file.get(), record.get()), cip::kOk);
    // Any accepted spelling is normalised on the way back: "0.25" is read as a float and written
    // again with six decimals.
    EXPECT_EQ(file->Find(Area(1, u'w')), Value::String(u"0.250000"));
}

// The expected code is compared exactly, because the rule's own codes and those passed on from the
// host have to stay distinguishable.
struct EncodeFailure {
    const char* name;
    std::vector<Property> properties;
    CipResult rc;
};

class RegionsEncodeFailure : public meridel_test::LeakCheckedTestWithParam<EncodeFailure> {};

TEST_P(RegionsEncodeFailure, Fails) {
    auto file = MakeMetadata(0x203, GetParam().properties);
    auto record = MakeRecord();
    auto value = MakeVariant();
    EXPECT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeEncode, record.get(), value.get()),
              GetParam().rc);
}

// Drops a property by its exact path, leaving its siblings, so a structure can be present but
// incomplete.
std::vector<Property> Without(std::vector<Property> p, const std::u16string& path) {
    std::erase_if(p, [&](const Property& x) { return x.path == path; });
    return p;
}
// Replaces the value of a property already in the list; a path that is not there changes nothing.
// The value is moved, which relies on a path occurring once, as it does in RegionFile's output.
std::vector<Property> With(std::vector<Property> p, const std::u16string& path, Value v) {
    for (Property& x : p) {
        if (x.path == path) x.value = std::move(v);
    }
    return p;
}

// Where the failure arises decides the code. Without the dimensions structure the rule answers
// kRuleAbsent; with the structure present but a field missing, the host's kHostAbsent comes
// through. The text "4k" is refused like a malformed area text.
INSTANTIATE_TEST_SUITE_P(
    Files, RegionsEncodeFailure,
    ::testing::Values(
        EncodeFailure{"NoDimensions", RegionFile({Named(u"A")}, false), cip::kRuleAbsent},
        EncodeFailure{"NoWidth", Without(RegionFile({Named(u"A")}), Dimension(u"stDim:w")),
                      ipHostNs::kHostAbsent},
        EncodeFailure{"NoHeight", Without(RegionFile({Named(u"A")}), Dimension(u"stDim:h")),
                      ipHostNs::kHostAbsent},
        EncodeFailure{"WidthNotANumber",
                      With(RegionFile({Named(u"A")}), Dimension(u"stDim:w"), Value::String(u"4k")),
                      cip::kRuleBadMode},
        EncodeFailure{"WidthNotAText",
                      With(RegionFile({Named(u"A")}), Dimension(u"stDim:w"), Value::UInt32(4000)),
                      // The host variant's own code for a getter of another type.
                      cip::kNullPointer}),
    CaseName());

// Appended regions are numbered in record order behind the existing ones: with two regions in the
// file C becomes item 3 and D item 4, although the update of item 2 stands between them in the
// record.
TEST_F(RegionsTest, EntriesUpdateInPlaceAndNewEntriesAppend) {
    auto file = MakeMetadata(0x203, RegionFile({Named(u"A"), Named(u"B")}));
    // x is 0 on purpose, to show that the field keeps its old text while y, w and h are replaced.
    Entry update{2, 0.0f, 0.25f, 0.5f, 0.75f, kRegionBarCode, u"Bee"};
    auto record = RegionRecord({NewRegion(u"C"), update, NewRegion(u"D")}).build();
    ASSERT_EQ(Decode(file.get(), record.get()), cip::kOk);
    EXPECT_EQ(RegionNames(file.get()), (std::vector<std::string>{"A", "Bee", "C", "D"}));
    // A zero area value is not written: item 2 keeps its x.
    EXPECT_EQ(file->Find(Area(2, u'x')), Value::String(u"0.100000"));
    EXPECT_EQ(file->Find(Area(2, u'y')), Value::String(u"0.250000"));
    EXPECT_EQ(file->Find(Item(2, u"mwg-rs:Type")), Value::String(u"BarCode"));
    EXPECT_EQ(file->Find(Area(3, u'x')), Value::String(u"0.500000"));
    EXPECT_EQ(file->Find(Item(4, u"mwg-rs:Type")), Value::String(u"Focus"));
    EXPECT_EQ(file->Find(Item(4, u"<xmpstruct>mwg-rs:Area/stArea:unit")),
              Value::String(u"normalized"));
    // The dimensions structure is rebuilt from the record.
    EXPECT_EQ(file->Find(Dimension(u"stDim:w")), Value::String(u"640"));
    EXPECT_EQ(file->Find(Dimension(u"stDim:h")), Value::String(u"480"));
    EXPECT_EQ(file->Find(Dimension(u"stDim:unit")), Value::String(u"pixel"));
}

// The file starts with 4000 by 3000. Because the dimensions are rebuilt and not merged, a zero
// width and height make the old values disappear, while the unit is still written.
TEST_F(RegionsTest, ZeroDimensionsAreNotWritten) {
    auto file = MakeMetadata(0x203, RegionFile({Named(u"A")}));
    auto record = RegionRecord({NewRegion(u"B")}, 0, 0).build();
    ASSERT_EQ(Decode(file.get(), record.get()), cip::kOk);
    EXPECT_FALSE(file->Contains(Dimension(u"stDim:w")));
    EXPECT_FALSE(file->Contains(Dimension(u"stDim:h")));
    EXPECT_EQ(file->Find(Dimension(u"stDim:unit")), Value::String(u"pixel"));
}

// The remaining names are listed in item order, so a case checks both which regions went and that
// the others closed up in sequence.
struct DeletionCase {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::string> remaining;
};

class RegionsDeletion : public meridel_test::LeakCheckedTestWithParam<DeletionCase> {};

// Items are removed from the highest number down, so every number still names the region the
// record meant; the host closes the gap after each removal as XMP arrays do.
TEST_P(RegionsDeletion, RemovesTheNamedItems) {
    auto file =
        MakeMetadata(0x203, RegionFile({Named(u"A"), Named(u"B"), Named(u"C"), Named(u"D")}));
    auto record = RegionRecord(GetParam().entries).build();
    ASSERT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeDecode, record.get(), nullptr), cip::kOk);
    EXPECT_EQ(RegionNames(file.get()), GetParam().remaining);
}

// With A to D, deleting 3 and then 1 leaves B and D; taking 1 first would turn item 3 into D. A
// repeated number counts once: a second removal of item 3 would take D as well. Item 5 is valid in
// its case because the same record appends E as the fifth region.
INSTANTIATE_TEST_SUITE_P(
    Records, RegionsDeletion,
    ::testing::Values(
        DeletionCase{"FirstAndThird", {Deletion(1), Deletion(3)}, {"B", "D"}},
        DeletionCase{"ThirdAndFirst", {Deletion(3), Deletion(1)}, {"B", "D"}},
        DeletionCase{"TwiceTheSameItem", {Deletion(3), Deletion(3), Deletion(1)}, {"B", "D"}},
        DeletionCase{"Last", {Deletion(4)}, {"A", "B", "C"}},
        DeletionCase{
            "AppendedThenDeleted", {NewRegion(u"E"), Deletion(5), Deletion(2)}, {"A", "C", "D"}},
        // Only a flag of 1 deletes; another non-zero flag leaves the item alone.
        DeletionCase{"OtherFlag", {{2, 0, 0, 0, 0, 0, u"", 2}}, {"A", "B", "C", "D"}}),
    CaseName());

class RegionsDecodeFormat : public meridel_test::LeakCheckedTestWithParam<XmpFormatCase> {};

// Appends one region to a file without any, so success shows up as the single name "A". A format
// that takes no regions must be left with its properties unchanged.
TEST_P(RegionsDecodeFormat, DecidesWhetherTheFileTakesRegions) {
    const XmpFormatCase& c = GetParam();
    auto file = MakeMetadata(c.format, c.extra);
    const auto before = file->Properties();
    auto record = RegionRecord({NewRegion(u"A")}).build();
    EXPECT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeDecode, record.get(), nullptr), c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(RegionNames(file.get()), std::vector<std::string>{"A"});
    } else {
        EXPECT_EQ(file->Properties(), before);
    }
}

// For most formats the number alone decides. For 0x30A and 0x30B the other properties count too: a
// file without a maker note is accepted, while one with a maker note depends on the maker's name
// or on XMP being present.
INSTANTIATE_TEST_SUITE_P(
    Formats, RegionsDecodeFormat,
    ::testing::Values(
        XmpFormatCase{"Raw10E", 0x10E, {}, cip::kOk}, XmpFormatCase{"Raw10F", 0x10F, {}, cip::kOk},
        XmpFormatCase{"Raw110", 0x110, {}, cip::kOk}, XmpFormatCase{"Jpeg202", 0x202, {}, cip::kOk},
        XmpFormatCase{"Jpeg203", 0x203, {}, cip::kOk},
        XmpFormatCase{"Tiff308", 0x308, {}, cip::kOk},
        XmpFormatCase{"Tiff309", 0x309, {}, cip::kOk},
        XmpFormatCase{"Family917", 0x917, {}, cip::kOk},
        XmpFormatCase{"Family919", 0x919, {}, cip::kOk},
        XmpFormatCase{"Jpeg205", 0x205, {}, cip::kRuleNotApplicable},
        XmpFormatCase{"Tiff30C", 0x30C, {}, cip::kRuleNotApplicable},
        XmpFormatCase{"Family91A", 0x91A, {}, cip::kRuleNotApplicable},
        XmpFormatCase{"Movie", 0x614, {}, cip::kRuleNotApplicable},
        XmpFormatCase{"Tiff30ANoMakerNote", 0x30A, {}, cip::kOk},
        XmpFormatCase{"Tiff30AOurMaker", 0x30A, {kMakerNoteTag, MakerName(u"Varek")}, cip::kOk},
        XmpFormatCase{"Tiff30BOtherMaker",
                      0x30B,
                      {kMakerNoteTag, MakerName(u"varek")},
                      cip::kRuleNotApplicable},
        XmpFormatCase{"Tiff30BMakerUnknown", 0x30B, {kMakerNoteTag}, cip::kRuleNotApplicable},
        XmpFormatCase{"Tiff30AWithXmp", 0x30A, {kMakerNoteTag, kXmpPresent}, cip::kOk}),
    CaseName());

struct RefusedRecord {
    const char* name;
    // A function and not a finished record, so that the record is created inside the running test,
    // under its leak check, and not while the cases are being registered.
    std::function<RecordRef()> record;
    CipResult rc;
};

class RegionsRefusedRecord : public meridel_test::LeakCheckedTestWithParam<RefusedRecord> {};

// A refused record leaves the destination exactly as it was: every entry and reference is
// checked before the first removal or write.
TEST_P(RegionsRefusedRecord, ChangesNothing) {
    // Two regions set the bound for the cases: an update or deletion of item 3 is out of range
    // unless the record appends a region first.
    auto file = MakeMetadata(0x203, RegionFile({Named(u"A"), Named(u"B")}));
    const auto before = file->Properties();
    RecordRef record = GetParam().record();
    EXPECT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
              GetParam().rc);
    EXPECT_EQ(file->Properties(), before);
}

std::vector<RefusedRecord> RefusedRegionRecords() {
    std::vector<RefusedRecord> cases = {
        {"NoEntries", [] { return RegionRecord({}).build(); }, cip::kRuleMalformed},
        {"DeletionWithoutItem",
         [] {
             // The valid append in front must not be carried out. Item 0 means a new region, so a
             // deletion with it has nothing to name and gets kRuleMissing, unlike the other cases.
             return RegionRecord({NewRegion(u"C"), Deletion(0)}).build();
         },
         cip::kRuleMissing},
        {"UpdateBeyondTheRegions",
         [] {
             // Two regions in the file and C appended make three, so item 4 is the first number
             // out of range.
             return RegionRecord({NewRegion(u"C"), {4, 0, 0, 0, 0, 0, u"D"}}).build();
         },
         cip::kRuleMalformed},
        {"DeletionBeyondTheRegions",
         [] {
             // The deletion of item 1 is valid by itself. Carrying it out before looking at item 3
             // would change the file although the record is refused.
             return RegionRecord({Deletion(1), Deletion(3)}).build();
         },
         cip::kRuleMalformed},
        {"EntriesPastTheRecord",
         [] {
             // The header announces two entries, but the 66 hex digits add just 33 bytes. The
             // record ends at 53, where 20 + 66 = 86 are needed.
             return MakeRecord("01000000 00000000 80020000 e0010000 02000000" +
                               std::string(66, '0'));
         },
         cip::kRuleMalformed},
        {"CountBeyondAnySize",
         [] { return MakeRecord("01000000 00000000 80020000 e0010000 ffffffff"); },
         cip::kRuleMalformed},
        {"HeaderOnly", [] { return MakeRecord("01000000 00000000"); }, cip::kRuleMalformed},
        {"Empty", [] { return MakeRecord(); }, cip::kRuleMalformed},
    };
    // Each bad reference on the second entry's name, the first entry being valid.
    for (const BadReference& bad : BadReferences(20 + 66)) {
        // The fixed part is 86 bytes and the tampered field is at 53 + 24 = 77. The first name
        // takes bytes 86 to 89 and the second 90 to 93, so cutting two bytes removes exactly the
        // second name's terminator.
        cases.push_back({bad.name,
                         [bad] {
                             // The case is captured by copy, because this function runs long after
                             // the loop variable is gone. An empty tamper is ignored by the
                             // builder, which leaves the truncation as the sole change.
                             return RegionRecord({NewRegion(u"C"), NewRegion(u"D")})
                                 .tamper(53 + 24, bad.tamper)
                                 .truncate(bad.truncate)
                                 .build();
                         },
                         cip::kRuleMalformed});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Records, RegionsRefusedRecord, ::testing::ValuesIn(RefusedRegionRecords()),
                         CaseName());

TEST_F(RegionsTest, ReferenceMustNameTheRecordsOwnStorage) {
    // A record whose bytes were copied into another binary record still names the first one's
    // storage: its references are refused, not followed.
    auto original = RegionRecord({NewRegion(u"C")}).build();
    // The original stays alive during the call, so its text is still readable at the referenced
    // address. The refusal must therefore come from a range check against the copy's own storage.
    auto copy = RecordHolding(original->Bytes());
    auto file = MakeMetadata(0x203, RegionFile({Named(u"A")}));
    const auto before = file->Properties();
    EXPECT_EQ(Decode(file.get(), copy.get()), cip::kRuleMalformed);
    EXPECT_EQ(file->Properties(), before);
    // The same bytes are accepted in their own storage, which shows that the location of the
    // references caused the refusal and not the contents.
    EXPECT_EQ(Decode(file.get(), original.get()), cip::kOk);
}

TEST_F(RegionsTest, RandomRecordsAreRefusedWithoutChanges) {
    // The fixed seed makes the sequence repeatable, so a failing round comes back with the same
    // bytes on the next run.
    std::mt19937 random(20240611);
    auto file = MakeMetadata(0x203, RegionFile({Named(u"A"), Named(u"B")}));
    const auto before = file->Properties();
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes(random() % 160);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // Half the records get a small entry count, so the entries themselves are examined.
        if (round % 2 == 0 && bytes.size() >= 20) {
            // One to three entries need 53, 86 or 119 bytes. With sizes up to 159 some records
            // hold all their entries and others are cut short.
            bytes[16] = static_cast<std::uint8_t>(1 + random() % 3);
            bytes[17] = bytes[18] = bytes[19] = 0;
        }
        auto record = RecordHolding(bytes);
        // Failure codes are negative as a CipResult, so any refusal passes here, whichever check
        // made it.
        EXPECT_LT(Decode(file.get(), record.get()), 0) << meridel_test::HexOf(bytes);
        // Stops at the first change, since all later rounds use the same file and would be
        // compared with a state it no longer has.
        ASSERT_EQ(file->Properties(), before) << meridel_test::HexOf(bytes);
    }
}

TEST_F(RegionsTest, ModesAndNullArguments) {
    auto file = MakeMetadata(0x203, RegionFile({Named(u"A")}));
    auto record = MakeRecord();
    // Remove mode needs neither record nor value. It also leaves the structure in place: the last
    // encode of this test still succeeds on the same file, where missing dimensions would give
    // kRuleAbsent. Taking the structure away is seen when going through the policy.
    EXPECT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeRemove, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(RuleMwgRegions(file.get(), 3, record.get(), nullptr), cip::kRuleBadMode);
    EXPECT_EQ(RuleMwgRegions(nullptr, ipRulesNs::kModeEncode, record.get(), nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeDecode, nullptr, nullptr),
              cip::kRuleNullPointer);
    // Without a passed value the rule makes its own.
    EXPECT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeEncode, record.get(), nullptr), cip::kOk);
}

class RegionsDispatch : public meridel_test::LeakCheckedTest {};

TEST_F(RegionsDispatch, ListSitsInItsPlace) {
    // The table is broader than the rule: 0x300 to 0x3FF is sampled at both ends and gets the
    // list, although the rule itself turns down 0x30C.
    for (std::uint32_t format : {0x202u, 0x203u, 0x300u, 0x30Au, 0x3FFu, 0x110u, 0x900u, 0x917u})
        EXPECT_EQ(ListFor(kRegionsOperation, format), ipPolicyNs::kMwgRegions)
            << std::hex << format;
    // A format without a list never reaches the rule through the policy. 0x10E is such a case,
    // even though the rule accepts it when called directly.
    for (std::uint32_t format : {0x10Eu, 0x204u, 0x614u, 0x816u})
        EXPECT_EQ(ListFor(kRegionsOperation, format), nullptr) << std::hex << format;
}

}  // namespace
