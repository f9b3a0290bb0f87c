// The GPS, location-box, date and summary operations through the policy object, as a caller
// reaches them, for JPEG, QuickTime and MP4 files; and one position carried through all three.
#include <gtest/gtest.h>

#include <cmath>

#include "meridel/meridel.h"
#include "rules/common/record_bytes.h"
#include "rules/location/gps_record.h"
#include "support/builders.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;
using ipRulesNs::PackRational;
using ipRulesNs::RecordReader;
using meridel_test::MakeMetadata;
using meridel_test::MakeRecord;
using meridel_test::MetadataRef;
using meridel_test::Property;

constexpr std::uint64_t R(std::uint32_t n, std::uint32_t d) {
    return PackRational(n, d);
}

constexpr std::uint32_t kJpeg = 0x203;
constexpr std::uint32_t kQuickTime = 0x614;
constexpr std::uint32_t kMp4 = 0x816;

constexpr std::uint32_t kGpsBlock = 0x80000034;
constexpr std::uint32_t kGpsRemoval = 0x80000035;
constexpr std::uint32_t kGpsBlockExtended = 0x80000059;
constexpr std::uint32_t kLociNotes = 0x80000051;
constexpr std::uint32_t kDateQuery = 0x40000004;
constexpr std::uint32_t kGpsSummary = 0x40000039;

const std::u16string kLatRef = u"/$(GPS)/{ushort=0x0001}";
const std::u16string kLat = u"/$(GPS)/{ushort=0x0002}";
const std::u16string kLonRef = u"/$(GPS)/{ushort=0x0003}";
const std::u16string kLon = u"/$(GPS)/{ushort=0x0004}";
const std::u16string kAltRef = u"/$(GPS)/{ushort=0x0005}";
const std::u16string kAlt = u"/$(GPS)/{ushort=0x0006}";
const std::u16string kTime = u"/$(GPS)/{ushort=0x0007}";
const std::u16string kStatus = u"/$(GPS)/{ushort=0x0009}";
const std::u16string kDate = u"/$(GPS)/{ushort=0x001D}";
const std::u16string kDatum = u"/$(GPS)/{ushort=0x0012}";
const std::u16string kQtLocation = u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']";
const std::u16string kQtDate = u"/moov/meta/ilst['key:com.apple.quicktime.location.date']";
const std::u16string kLociLat = u"/moov/udta/loci/Latitude";
const std::u16string kLociLanguage = u"/moov/udta/loci/Language";
const std::u16string kLociNotesPath = u"/moov/udta/loci/Additional_notes";

class Policy {
  public:
    Policy() {
        ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
        EXPECT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()),
                  cip::kOk);
        if (factory) {
            EXPECT_EQ(factory->CreatePolicy(nullptr, nullptr, policy_.put()), cip::kOk);
        }
    }
    CipResult encode(std::uint32_t op, const MetadataRef& m, std::vector<std::uint8_t>* out) {
        const auto record = MakeRecord();
        const CipResult rc = policy_->Encode(op, m.get(), record.get());
        *out = record->Bytes();
        return rc;
    }
    CipResult decode(std::uint32_t op, const MetadataRef& m, const std::vector<std::uint8_t>& in) {
        const auto record = MakeRecord();
        record->Assign(in);
        return policy_->Decode(op, m.get(), record.get());
    }
    CipResult remove(std::uint32_t op, const MetadataRef& m) {
        return policy_->Remove(op, m.get());
    }

  private:
    ipCOMNs::ComPtr<CipPolicy_i> policy_;
};

std::vector<Property> ExifGps() {
    return {{kLatRef, Value::String(u"N")},
            {kLat, Value::Array(CipVT_URational, {R(35, 1), R(39, 1), R(3123, 100)})},
            {kLonRef, Value::String(u"W")},
            {kLon, Value::Array(CipVT_URational, {R(139, 1), R(44, 1), R(4344, 100)})},
            {kAltRef, Value::UInt8(1)},
            {kAlt, Value::URational(1250, 100)},
            {kDate, Value::String(u"2020:06:01")},
            {kTime, Value::Array(CipVT_URational, {R(12, 1), R(30, 1), R(45, 1)})},
            {kStatus, Value::String(u"A")},
            {kDatum, Value::String(u"WGS-84")}};
}

// A finished record: flag 1 and the length of what follows the first eight bytes.
void ExpectFinished(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    ASSERT_EQ(bytes.size(), size);
    const RecordReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.u32(0), 1u);
    EXPECT_EQ(r.u32(4), size - 8);
}

struct EncodeCase {
    const char* name;
    std::uint32_t operation;
    std::uint32_t format;
    std::uint32_t subKey;
    std::vector<Property> properties;
    std::size_t size;
};

class GpsPolicyEncodeTest : public meridel_test::LeakCheckedTestWithParam<EncodeCase> {};

TEST_P(GpsPolicyEncodeTest, EncodesAFinishedRecord) {
    const EncodeCase& c = GetParam();
    const auto metadata = MakeMetadata(c.format, c.properties, c.subKey);
    Policy policy;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(policy.encode(c.operation, metadata, &bytes), cip::kOk);
    ExpectFinished(bytes, c.size);
}

const std::vector<Property> kQtKeys = {
    {kQtLocation, Value::String(u"+35.6586-139.7454-12.50/")},
    {kQtDate, Value::String(u"2020-06-01T12:30:45Z")},
};
const std::vector<Property> kLociBox = {
    {kLociLat, Value::UInt32(0x00238000)},
    {u"/moov/udta/loci/Longitude", Value::UInt32(0xFF74C000)},
    {kLociLanguage, Value::UInt16(0x15C7)},
    {kLociNotesPath, Value::String(u"Harbour")},
};

INSTANTIATE_TEST_SUITE_P(
    Operations, GpsPolicyEncodeTest,
    ::testing::Values(
        EncodeCase{"BlockJpeg", kGpsBlock, kJpeg, 0, ExifGps(), 179},
        EncodeCase{"BlockQuickTimeExifSubKey", kGpsBlock, kQuickTime, 0x80000404, ExifGps(), 179},
        EncodeCase{"BlockQuickTime", kGpsBlock, kQuickTime, 0, kQtKeys, 179},
        EncodeCase{"BlockMp4", kGpsBlock, kMp4, 0, kLociBox, 179},
        EncodeCase{"ExtendedJpeg", kGpsBlockExtended, kJpeg, 0, ExifGps(), 199},
        EncodeCase{"ExtendedQuickTime", kGpsBlockExtended, kQuickTime, 0, kQtKeys, 199},
        EncodeCase{"ExtendedMp4", kGpsBlockExtended, kMp4, 0, kLociBox, 199},
        EncodeCase{"NotesMp4", kLociNotes, kMp4, 0, kLociBox, 28},
        EncodeCase{"DateJpeg",
                   kDateQuery,
                   kJpeg,
                   0,
                   {{u"/$(EXIF)/{ushort=0x9003}", Value::String(u"2021:03:04 05:06:07")}},
                   52},
        EncodeCase{"DateQuickTime",
                   kDateQuery,
                   kQuickTime,
                   0,
                   {{u"/$(EXIF)/{ushort=0x9003}", Value::String(u"x")}},
                   16},
        EncodeCase{"DateMp4",
                   kDateQuery,
                   kMp4,
                   0,
                   {{u"/ImageProp/{ushort=0x180e}", Value::Array(CipVT_UInt32, {5, 0, 0})}},
                   16},
        EncodeCase{"SummaryJpeg", kGpsSummary, kJpeg, 0, ExifGps(), 131 + 12},
        EncodeCase{"SummaryQuickTime", kGpsSummary, kQuickTime, 0, ExifGps(), 131 + 12},
        EncodeCase{"SummaryMp4", 0x4000015B, kMp4, 0, ExifGps(), 131 + 12}),
    [](const auto& param) { return std::string(param.param.name); });

class GpsPolicyTest : public meridel_test::LeakCheckedTest {};

TEST_F(GpsPolicyTest, TheSixSummaryOperationsGiveOneRecord) {
    const auto metadata = MakeMetadata(kJpeg, ExifGps());
    Policy policy;
    std::vector<std::uint8_t> first;
    ASSERT_EQ(policy.encode(kGpsSummary, metadata, &first), cip::kOk);
    for (std::uint32_t op = 0x40000157; op <= 0x4000015B; ++op) {
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(policy.encode(op, metadata, &bytes), cip::kOk) << std::hex << op;
        EXPECT_EQ(bytes, first) << std::hex << op;
    }
}

TEST_F(GpsPolicyTest, AFailingCallbackLeavesTheRecordInvalid) {
    Policy policy;
    std::vector<std::uint8_t> bytes;
    const auto noLocation = MakeMetadata(kQuickTime, {{kQtDate, Value::String(u"x")}});
    EXPECT_EQ(policy.encode(kGpsBlock, noLocation, &bytes), ipHostNs::kHostAbsent);
    ASSERT_EQ(bytes.size(), 179u);
    EXPECT_EQ(RecordReader(bytes.data(), bytes.size()).u32(0), 0u);

    const auto noDate = MakeMetadata(kJpeg);
    EXPECT_EQ(policy.encode(kDateQuery, noDate, &bytes), cip::kValueAbsent);
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(RecordReader(bytes.data(), bytes.size()).u32(0), 0u);

    const auto raw = MakeMetadata(0x110, ExifGps());
    EXPECT_EQ(policy.encode(kGpsSummary, raw, &bytes), cip::kValueAbsent);
}

TEST_F(GpsPolicyTest, RemovalPerFormat) {
    Policy policy;
    const auto jpeg = MakeMetadata(kJpeg, ExifGps());
    EXPECT_EQ(policy.remove(kGpsBlock, jpeg), cip::kOk);
    // The list names every property but the status.
    const auto left = jpeg->Properties();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(jpeg->Contains(kStatus));
    // Its last source is gone already: the tolerated absence is what the walk returns.
    EXPECT_EQ(policy.remove(kGpsBlockExtended, jpeg), ipHostNs::kHostAbsent);
    EXPECT_TRUE(jpeg->Properties().empty());

    const auto jpegDirectory = MakeMetadata(kJpeg, ExifGps());
    EXPECT_EQ(policy.remove(kGpsRemoval, jpegDirectory), cip::kOk);
    EXPECT_TRUE(jpegDirectory->Properties().empty());

    const auto quickTime = MakeMetadata(kQuickTime, kQtKeys);
    quickTime->Put(kStatus, Value::String(u"A"));
    EXPECT_EQ(policy.remove(kGpsRemoval, quickTime), cip::kOk);
    EXPECT_TRUE(quickTime->Properties().empty());
    EXPECT_EQ(policy.remove(kGpsRemoval, quickTime), cip::kRuleAbsent);

    const auto mp4 = MakeMetadata(kMp4, kLociBox);
    mp4->Put(kDate, Value::String(u"2020:06:01"));
    EXPECT_EQ(policy.remove(kGpsBlock, mp4), cip::kOk);
    EXPECT_TRUE(mp4->Properties().empty());
}

TEST_F(GpsPolicyTest, NotesTravelThroughTheRecord) {
    Policy policy;
    const auto source = MakeMetadata(kMp4, kLociBox);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(policy.encode(kLociNotes, source, &bytes), cip::kOk);
    const auto target = MakeMetadata(kMp4, {{kLociLat, Value::UInt32(0)}});
    ASSERT_EQ(policy.decode(kLociNotes, target, bytes), cip::kOk);
    EXPECT_EQ(target->Find(kLociNotesPath), Value::String(u"Harbour"));
    EXPECT_EQ(target->Find(kLociLanguage), Value::UInt16(0x15C7));
    EXPECT_EQ(policy.decode(kLociNotes, MakeMetadata(kMp4), bytes), cip::kRuleNotApplicable);
}

// Seconds of arc between two positions' latitudes and longitudes, the larger of the two.
double ArcSecondsApart(const MetadataRef& a, const MetadataRef& b) {
    const auto angle = [](const MetadataRef& m, const std::u16string& path,
                          const std::u16string& refPath) {
        const auto value = m->Find(path);
        const auto ref = m->Find(refPath);
        if (!value || value->count() != 3 || !ref || ref->strings().empty()) return 1e9;
        double seconds = 0;
        const double scale[] = {3600, 60, 1};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint64_t w = value->numbers()[i];
            seconds +=
                scale[i] * ipRulesNs::RationalNumerator(w) / ipRulesNs::RationalDenominator(w);
        }
        const char16_t letter = ref->strings()[0][0];
        return letter == u'S' || letter == u'W' ? -seconds : seconds;
    };
    return std::max(std::abs(angle(a, kLat, kLatRef) - angle(b, kLat, kLatRef)),
                    std::abs(angle(a, kLon, kLonRef) - angle(b, kLon, kLonRef)));
}

TEST_F(GpsPolicyTest, APositionTravelsExifQuickTimeLociAndBack) {
    Policy policy;
    const auto jpeg = MakeMetadata(kJpeg, ExifGps());
    std::vector<std::uint8_t> block;
    ASSERT_EQ(policy.encode(kGpsBlock, jpeg, &block), cip::kOk);

    const auto movie = MakeMetadata(kQuickTime);
    ASSERT_EQ(policy.decode(kGpsBlock, movie, block), cip::kOk);
    EXPECT_EQ(movie->Find(kQtLocation), Value::String(u"+353931.230-1394443.440-12.50CRSWGS-84/"));
    ASSERT_EQ(policy.encode(kGpsBlock, movie, &block), cip::kOk);

    const auto mp4 = MakeMetadata(kMp4);
    ASSERT_EQ(policy.decode(kGpsBlock, mp4, block), cip::kOk);
    ASSERT_EQ(policy.encode(kGpsBlock, mp4, &block), cip::kOk);

    const auto back = MakeMetadata(kJpeg);
    ASSERT_EQ(policy.decode(kGpsBlock, back, block), cip::kOk);
    // The box holds 1/65536 degree, about 0.055 seconds of arc.
    EXPECT_LE(ArcSecondsApart(jpeg, back), 3600.0 / 65536.0);
    EXPECT_EQ(back->Find(kLatRef), Value::String(u"N"));
    EXPECT_EQ(back->Find(kLonRef), Value::String(u"W"));
    EXPECT_EQ(back->Find(kAltRef), Value::UInt8(1));
    EXPECT_EQ(back->Find(kAlt), Value::URational(1250, 100));
    EXPECT_EQ(back->Find(kDate), Value::String(u"2020:06:01"));
    EXPECT_EQ(back->Find(kTime), Value::Array(CipVT_URational, {R(12, 1), R(30, 1), R(45, 1)}));
}

TEST_F(GpsPolicyTest, TheExtendedBlockTravelsTooAndKeepsBelowSeaLevel) {
    Policy policy;
    const auto jpeg = MakeMetadata(kJpeg, ExifGps());
    std::vector<std::uint8_t> block;
    ASSERT_EQ(policy.encode(kGpsBlockExtended, jpeg, &block), cip::kOk);

    // A movie whose keys lack the altitude takes it, with its reference, from EXIF.
    const auto movie =
        MakeMetadata(kQuickTime, {{kQtLocation, Value::String(u"+35.6586-139.7454/")},
                                  {kAltRef, Value::UInt8(1)},
                                  {kAlt, Value::URational(3, 1)}});
    ASSERT_EQ(policy.encode(kGpsBlockExtended, movie, &block), cip::kOk);
    const auto mp4 = MakeMetadata(kMp4);
    ASSERT_EQ(policy.decode(kGpsBlockExtended, mp4, block), cip::kOk);
    EXPECT_EQ(mp4->Find(u"/moov/udta/loci/Altitude"), Value::UInt32(0xFFFD0000));
    ASSERT_EQ(policy.encode(kGpsBlockExtended, mp4, &block), cip::kOk);
    const auto back = MakeMetadata(kJpeg);
    ASSERT_EQ(policy.decode(kGpsBlockExtended, back, block), cip::kOk);
    EXPECT_EQ(back->Find(kAltRef), Value::UInt8(1));
    EXPECT_EQ(back->Find(kAlt), Value::URational(300, 100));
    EXPECT_EQ(back->Find(kLonRef), Value::String(u"W"));
}

}  // namespace
