// How the XMP structure rules count the items of a bag: by a get of each item path, not by asking
// the tree view; and a keyword list from the host with a null item.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "com/object_base.h"
#include "rules/location/xmp_regions.h"
#include "rules/location/xmp_structures.h"
#include "support/builders.h"
#include "support/interposed_metadata.h"
#include "support/leak_check.h"
#include "support/referenced_record.h"
#include "tables/rule_record.h"
#include "value/variant.h"

namespace {

using namespace meridel_test;
using namespace ipRulesNs;

constexpr CipResult kRefused = static_cast<CipResult>(0x80004005);

// A host object seen through an interposition under which a get of a refused path fails and a
// get of a present path answers an empty text, as a structure reads. The tree view passes through
// unchanged, so the two disagree on exactly these paths.
class GetFilter {
  public:
    explicit GetFilter(CipMetadataQuery_i* inner) {
        how_.getValue = [this](const std::u16string& path,
                               CipVariant_i* value) -> std::optional<CipResult> {
            if (refused.count(path) != 0) return kRefused;
            if (present.count(path) != 0) {
                static_cast<void>(value->Clear());
                return value->SetString(u"");
            }
            return std::nullopt;
        };
        wrapped_ = Interpose(inner, &how_);
    }
    GetFilter(const GetFilter&) = delete;
    GetFilter& operator=(const GetFilter&) = delete;

    CipMetadataQuery_i* get() const { return wrapped_.get(); }

    std::set<std::u16string> refused;
    std::set<std::u16string> present;

  private:
    Interposition how_;
    ipCOMNs::ComPtr<CipMetadataQuery_i> wrapped_;
};

const std::u16string kRegionList = u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList";
const std::u16string kDimensions =
    u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpstruct>mwg-rs:AppliedToDimensions/";
const std::u16string kCollections = u"/$(XMP)/<xmpbag>mwg-coll:Collections";

std::u16string ItemPath(const std::u16string& bag, int k, std::u16string_view field = u"") {
    return bag + u"/{uint=" + U16(std::to_string(k)) + u"}/" + std::u16string(field);
}

// Two named regions below the applied-to dimensions.
MetadataRef TwoRegions() {
    return MakeMetadata(0x203, {{kDimensions + u"stDim:w", Value::String(u"400")},
                                {kDimensions + u"stDim:h", Value::String(u"300")},
                                {ItemPath(kRegionList, 1, u"mwg-rs:Name"), Value::String(u"Ann")},
                                {ItemPath(kRegionList, 1, u"mwg-rs:Type"), Value::String(u"Face")},
                                {ItemPath(kRegionList, 2, u"mwg-rs:Name"), Value::String(u"Bob")},
                                {ItemPath(kRegionList, 2, u"mwg-rs:Type"), Value::String(u"Pet")}});
}

class XmpItemCount : public LeakCheckedTest {};

TEST_F(XmpItemCount, RegionEncodeStopsAtTheFirstItemWhoseGetFails) {
    auto file = TwoRegions();
    {
        auto record = MakeRecord();
        auto value = MakeVariant();
        ASSERT_EQ(RuleMwgRegions(file.get(), ipRulesNs::kModeEncode, record.get(), value.get()),
                  cip::kOk);
        EXPECT_EQ(U32At(record->Bytes(), 16), 2u);  // both items read through the host
    }
    GetFilter filtered(file.get());
    filtered.refused.insert(ItemPath(kRegionList, 2));  // the tree view still has item 2
    auto record = MakeRecord();
    auto value = MakeVariant();
    ASSERT_EQ(RuleMwgRegions(filtered.get(), ipRulesNs::kModeEncode, record.get(), value.get()),
              cip::kOk);
    EXPECT_EQ(U32At(record->Bytes(), 16), 1u);
    EXPECT_EQ(record->Bytes().size(), 20u + 33u + 2u * 4u);
    EXPECT_EQ(TextAt(record.get(), 20 + 24), "Ann");
}

TEST_F(XmpItemCount, RegionDecodeCountsTheDestinationsItemsByGet) {
    auto file = TwoRegions();
    GetFilter filtered(file.get());
    filtered.refused.insert(ItemPath(kRegionList, 2));

    // A new region goes behind the regions counted: item 2 here.
    ReferencedRecordBuilder added(20 + 33);
    added.u32(0, 1).u32(8, 400).u32(12, 300).u32(16, 1).u32(20 + 20, 2).text(20 + 24, u"Cy");
    auto record = added.build();
    ASSERT_EQ(RuleMwgRegions(filtered.get(), ipRulesNs::kModeDecode, record.get(), nullptr),
              cip::kOk);
    EXPECT_EQ(file->Find(ItemPath(kRegionList, 2, u"mwg-rs:Name")), Value::String(u"Cy"));
    EXPECT_FALSE(file->Contains(ItemPath(kRegionList, 3, u"mwg-rs:Name")));

    // An update of item 2 names a region beyond the one counted.
    ReferencedRecordBuilder update(20 + 33);
    update.u32(0, 1).u32(16, 1).u32(20, 2).text(20 + 24, u"Dee");
    auto refused = update.build();
    EXPECT_EQ(RuleMwgRegions(filtered.get(), ipRulesNs::kModeDecode, refused.get(), nullptr),
              cip::kRuleMalformed);
}

TEST_F(XmpItemCount, CollectionCountsAnItemWhoseGetSucceedsWithoutTexts) {
    auto file = MakeMetadata(
        0x203, {{ItemPath(kCollections, 1, u"mwg-coll:CollectionName"), Value::String(u"Trips")},
                {ItemPath(kCollections, 2, u"mwg-coll:CollectionURI"), Value::String(u"u:2")}});
    GetFilter filtered(file.get());
    filtered.present.insert(ItemPath(kCollections, 3));  // a structure without name or URI
    auto record = MakeRecord();
    auto value = MakeVariant();
    ASSERT_EQ(RuleMwgCollections(filtered.get(), ipRulesNs::kModeEncode, record.get(), value.get()),
              cip::kOk);
    EXPECT_EQ(U32At(record->Bytes(), 8), 3u);
    EXPECT_EQ(TextAt(record.get(), 12), "Trips");
    EXPECT_EQ(TextAt(record.get(), 20), "<none>");
    EXPECT_EQ(TextAt(record.get(), 28), "<none>");
    EXPECT_EQ(TextAt(record.get(), 36), "u:2");
    EXPECT_EQ(TextAt(record.get(), 44), "<none>");
    EXPECT_EQ(TextAt(record.get(), 52), "<none>");
}

// The library's value, except that its string array holds a null item, as a host may hand out.
class NullItemVariant : public ipValueNs::CipVariant {
  public:
    CipResult GetStringArray(const char16_t* const** items, std::uint32_t* count) override {
        static const char16_t* const kItems[] = {u"sea", nullptr, u"sky"};
        *items = kItems;
        *count = 3;
        return cip::kOk;
    }
};

TEST_F(XmpItemCount, NullKeywordFromTheHostIsAnEmptyKeyword) {
    auto file = MakeMetadata(
        0x203, {{u"/$(XMP)/<xmpbag>dc:subject", Value::StringArray({u"sea", u"x", u"sky"})}});
    VariantRef value;
    ASSERT_EQ(ipCOMNs::CreateInstance<NullItemVariant>(cip::kIidVariant, value.putVoid()),
              cip::kOk);
    auto record = MakeRecord();
    ASSERT_EQ(RuleDcSubject(file.get(), ipRulesNs::kModeEncode, record.get(), value.get()),
              cip::kOk);
    EXPECT_EQ(U32At(record->Bytes(), 8), 3u);
    EXPECT_EQ(record->Bytes().size(), 12u + 24u + 2u * (4u + 1u + 4u));
    EXPECT_EQ(TextAt(record.get(), 12), "sea");
    EXPECT_EQ(OffsetAt(record.get(), 20), 12u + 24u + 8u);
    EXPECT_EQ(TextAt(record.get(), 20), "");
    EXPECT_EQ(TextAt(record.get(), 28), "sky");
}

}  // namespace
