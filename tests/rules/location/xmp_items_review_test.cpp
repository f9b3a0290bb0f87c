// How the XMP structure rules count the items of a bag: by a get of each item path, not by asking
// the tree view; and a keyword list from the host with a null item.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "com/object_base.h"
#include "policy/rule_record.h"
#include "rules/location/xmp_regions.h"
#include "rules/location/xmp_structures.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/referenced_record.h"
#include "value/variant.h"

namespace {

using namespace meridel_test;
using namespace ipRulesNs;

constexpr CipResult kRefused = static_cast<CipResult>(0x80004005);

// A metadata object that forwards to a host object, except that a get of a refused path fails
// and a get of a present path answers an empty text, as a structure reads. The tree view is the
// host's own, so the two disagree on exactly these paths. Lives on the test's stack.
class GetFilter final : public CipMetadataQuery_i {
  public:
    explicit GetFilter(CipMetadataQuery_i* inner) : inner_(inner) {}

    std::set<std::u16string> refused;
    std::set<std::u16string> present;

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return cip::kNullPointer;
        *out = iid == cip::kIidUnknown ? static_cast<CipUnknown_i*>(this) : nullptr;
        return *out != nullptr ? cip::kOk : cip::kNoInterface;
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    std::uint32_t GetSubKey() override { return inner_->GetSubKey(); }
    std::uint32_t GetFormat() override { return inner_->GetFormat(); }
    CipResult Placeholder5() override { return kRefused; }
    CipResult Placeholder6() override { return kRefused; }
    CipResult CreateHostObject(const CipGuid& classId, const CipGuid& iid, void** out) override {
        return inner_->CreateHostObject(classId, iid, out);
    }
    CipResult GetTree(CipMetadataTree_i** out) override { return inner_->GetTree(out); }
    CipResult GetValue(const char16_t* path, CipVariant_i* value) override {
        if (refused.count(path) != 0) return kRefused;
        if (present.count(path) != 0) {
            value->Clear();
            return value->SetString(u"");
        }
        return inner_->GetValue(path, value);
    }
    CipResult SetValue(const char16_t* path, CipVariant_i* value) override {
        return inner_->SetValue(path, value);
    }
    CipResult RemoveValue(const char16_t* path) override { return inner_->RemoveValue(path); }

  private:
    CipMetadataQuery_i* inner_;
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
        ASSERT_EQ(RuleMwgRegions(file.get(), ipPolicyNs::kModeEncode, record.get(), value.get()),
                  cip::kOk);
        EXPECT_EQ(U32At(record->Bytes(), 16), 2u);  // both items read through the host
    }
    GetFilter filtered(file.get());
    filtered.refused.insert(ItemPath(kRegionList, 2));  // the tree view still has item 2
    auto record = MakeRecord();
    auto value = MakeVariant();
    ASSERT_EQ(RuleMwgRegions(&filtered, ipPolicyNs::kModeEncode, record.get(), value.get()),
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
    ASSERT_EQ(RuleMwgRegions(&filtered, ipPolicyNs::kModeDecode, record.get(), nullptr), cip::kOk);
    EXPECT_EQ(file->Find(ItemPath(kRegionList, 2, u"mwg-rs:Name")), Value::String(u"Cy"));
    EXPECT_FALSE(file->Contains(ItemPath(kRegionList, 3, u"mwg-rs:Name")));

    // An update of item 2 names a region beyond the one counted.
    ReferencedRecordBuilder update(20 + 33);
    update.u32(0, 1).u32(16, 1).u32(20, 2).text(20 + 24, u"Dee");
    auto refused = update.build();
    EXPECT_EQ(RuleMwgRegions(&filtered, ipPolicyNs::kModeDecode, refused.get(), nullptr),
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
    ASSERT_EQ(RuleMwgCollections(&filtered, ipPolicyNs::kModeEncode, record.get(), value.get()),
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
    ASSERT_EQ(RuleDcSubject(file.get(), ipPolicyNs::kModeEncode, record.get(), value.get()),
              cip::kOk);
    EXPECT_EQ(U32At(record->Bytes(), 8), 3u);
    EXPECT_EQ(record->Bytes().size(), 12u + 24u + 2u * (4u + 1u + 4u));
    EXPECT_EQ(TextAt(record.get(), 12), "sea");
    EXPECT_EQ(OffsetAt(record.get(), 20), 12u + 24u + 8u);
    EXPECT_EQ(TextAt(record.get(), 20), "");
    EXPECT_EQ(TextAt(record.get(), 28), "sky");
}

}  // namespace
