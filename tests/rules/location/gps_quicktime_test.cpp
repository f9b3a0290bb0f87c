// GPS blocks <-> the QuickTime location keys, callbacks called directly.
#include <gtest/gtest.h>

#include "rules/location/gps_quicktime.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace {

using ipRulesNs::GpsRecordExtended;
using namespace meridel_test;

constexpr std::uint32_t kQuickTime = 0x614;
const std::u16string kThumbStatus = u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{ushort=0x0009}";
const std::u16string kThumbVersion = u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{ushort=0x0000}";
const std::u16string kMakerNote = u"/$(MAKERNOTE)/{ushort=0x003f}";

// The position with a fix date and time.
GpsRecordExtended Tokyo() {
    // TokyoPosition() brings the coordinates; the date and time are added so that a decode has
    // something to write to the date key.
    GpsRecordExtended b = TokyoPosition();
    b.date = {2020, 6, 1};
    b.time = {R(12, 1), R(30, 1), R(45, 1)};
    return b;
}

class GpsQuickTimeTest : public meridel_test::LeakCheckedTest {};

TEST_F(GpsQuickTimeTest, EncodesTheThreeKeys) {
    const auto metadata = MakeMetadata(
        kQuickTime, {{kQtLocation, Value::String(u"-33.8688+151.2093+012.5CRSWGS_84/")},
                     {kQtDate, Value::String(u"2020-06-01T12:30:45Z")},
                     {kQtDirection, Value::String(u"-90.5M")}});
    const auto record = MakeRecord();
    // Only this test passes a variant. The others hand over nullptr and the callbacks still
    // succeed, so the last argument is optional.
    const auto value = MakeVariant();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 1, record.get(), value.get()),
              cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 179u);
    const auto b = GpsBlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'S');
    // The fraction keeps the decimals as written: 33.8688 becomes 338688/10000 and +012.5 becomes
    // 125/10. The minus sign turns into the letter S.
    EXPECT_EQ(b.latitude, (Dms{R(338688, 10000), R(0, 1), R(0, 1)}));
    EXPECT_EQ(b.longitudeRef, 'E');
    EXPECT_EQ(b.altitude, R(125, 10));
    EXPECT_EQ(b.altitudeRef, 0u);
    // The datum is the text between CRS and the final slash.
    EXPECT_EQ(b.mapDatum, "WGS_84");
    EXPECT_EQ(b.date, (std::array<std::uint32_t, 3>{2020, 6, 1}));
    EXPECT_EQ(b.time, (Dms{R(12, 1), R(30, 1), R(45, 1)}));
    // A negative direction wraps round the circle: 360 - 90.5 = 269.5, held as 2695/10. The
    // trailing M becomes the reference.
    EXPECT_EQ(b.direction, R(2695, 10));
    EXPECT_EQ(b.directionRef, 'M');
}

TEST_F(GpsQuickTimeTest, EncodeFailures) {
    struct Case {
        const char* name;
        std::vector<Property> properties;
        CipResult rc;
    };
    // Each row fails for one reason. The long text is well formed but for its length: ten
    // characters up to CRS, 120 of datum and the slash make 131. A location of the wrong type
    // gives kNullPointer and not one of the text errors.
    const Case cases[] = {
        {"NoLocation", {{kQtDate, Value::String(u"2020-06-01T12:30:45Z")}}, ipHostNs::kHostAbsent},
        {"NoFinalSlash",
         {{kQtLocation, Value::String(u"+35.6586+139.7454")}},
         cip::kLocationTextMalformed},
        {"TooLong",
         {{kQtLocation, Value::String(u"+35+139CRS" + std::u16string(120, u'D') + u"/")}},
         cip::kLocationTextTooLong},
        {"LatitudeBeyondLimit", {{kQtLocation, Value::String(u"+91+139/")}}, cip::kRuleMalformed},
        {"LocationNotText", {{kQtLocation, Value::UInt32(3)}}, cip::kNullPointer},
    };
    for (const Case& c : cases) {
        const auto metadata = MakeMetadata(kQuickTime, c.properties);
        const auto record = MakeRecord();
        EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 1, record.get(), nullptr), c.rc)
            << c.name;
        // A failed encode leaves the record without bytes, so no half-filled position can be
        // picked up from it.
        EXPECT_TRUE(record->Bytes().empty()) << c.name;
    }
}

TEST_F(GpsQuickTimeTest, DecodesLocationDateAndThumbnailStamp) {
    // The movie starts empty: the decode creates the keys and the thumbnail's paths itself and
    // needs none of them to be there.
    const auto metadata = MakeMetadata(kQuickTime);
    ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2,
                                                GpsBlockRecord(Tokyo(), 179).get(), nullptr),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kQtLocation), Value::String(u"+353930.960+1394443.440+40.00/"));
    EXPECT_EQ(metadata->Find(kQtDate), Value::String(u"2020-06-01T12:30:45Z"));
    EXPECT_FALSE(metadata->Contains(kQtDirection));
    EXPECT_EQ(metadata->Find(kThumbStatus), Value::String(u"A"));
    EXPECT_EQ(metadata->Find(kThumbVersion), Value::Array(CipVT_UInt8, {2, 3, 0, 0}));
}

TEST_F(GpsQuickTimeTest, ThumbnailStampIsSuppressedByMakerNoteOrSubKey) {
    struct Case {
        const char* name;
        std::uint32_t subKey;
        std::uint32_t makerNote;
        bool stamped;
    };
    // Every row stores the maker note property, so its value decides and not its presence: 0 and 2
    // let the stamp through, 1 blocks it. The sub key 0x80000001 has its top bit set, which makes
    // it negative as a signed 32-bit number.
    const Case cases[] = {
        {"Plain", 0, 0, true},
        {"MakerNoteOne", 0, 1, false},
        {"MakerNoteTwo", 0, 2, true},
        {"NegativeSubKey", 0x80000001, 0, false},
        {"SubKeyA", 0x01140000, 0, false},
        {"SubKeyB", 0x01668000, 0, false},
    };
    for (const Case& c : cases) {
        const auto metadata =
            MakeMetadata(kQuickTime, {{kMakerNote, Value::UInt32(c.makerNote)}}, c.subKey);
        // Suppressing the stamp is no failure: the decode returns kOk in each row, and status and
        // version are written or left out together.
        ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2,
                                                    GpsBlockRecord(Tokyo(), 179).get(), nullptr),
                  cip::kOk)
            << c.name;
        EXPECT_EQ(metadata->Contains(kThumbStatus), c.stamped) << c.name;
        EXPECT_EQ(metadata->Contains(kThumbVersion), c.stamped) << c.name;
    }
}

TEST_F(GpsQuickTimeTest, DecodeRefusesAnInvalidPositionAndSkipsAnUnprintableDate) {
    GpsRecordExtended far = Tokyo();
    // Only the degrees go beyond the limit. The refusal must leave no property behind, so the
    // position has to be settled before a date or a stamp is stored.
    far.latitude[0] = R(91, 1);
    const auto metadata = MakeMetadata(kQuickTime);
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2, GpsBlockRecord(far, 179).get(),
                                                nullptr),
              cip::kRuleMalformed);
    EXPECT_TRUE(metadata->Properties().empty());

    GpsRecordExtended noTime = Tokyo();
    // A time with minutes of 30/0 cannot be printed. That costs the movie its date key only: the
    // location is still written and the result is kOk.
    noTime.time[1] = R(30, 0);
    ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2,
                                                GpsBlockRecord(noTime, 179).get(), nullptr),
              cip::kOk);
    EXPECT_TRUE(metadata->Contains(kQtLocation));
    EXPECT_FALSE(metadata->Contains(kQtDate));
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 2, nullptr, nullptr),
              cip::kRuleNullPointer);
}

TEST_F(GpsQuickTimeTest, Removal) {
    // Status and latitude are EXIF properties, and they show how far each of the three removals
    // reaches beyond the keys.
    const auto metadata = MakeMetadata(kQuickTime, {{kQtLocation, Value::String(u"+35+139/")},
                                                    {kQtDirection, Value::String(u"+1T")},
                                                    {kGpsStatus, Value::String(u"A")},
                                                    {kGpsLat, Rationals({R(1, 1)})}});
    // Mode 4 removes and needs no record. One key found is enough for kOk: there is no date key
    // here, yet the call succeeds.
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kQtLocation));
    EXPECT_FALSE(metadata->Contains(kQtDirection));
    EXPECT_TRUE(metadata->Contains(kGpsStatus));
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kRuleAbsent);
    // The extended removal goes on to the status only after it has removed a key. With the keys
    // gone it reports kRuleAbsent.
    EXPECT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kRuleAbsent);
    EXPECT_TRUE(metadata->Contains(kGpsStatus));  // kept when no key was removed

    // With a key back in place the extended removal takes the status too, but still not the
    // latitude.
    metadata->Put(kQtDate, Value::String(u"2020-06-01T12:30:45Z"));
    EXPECT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kOk);
    EXPECT_FALSE(metadata->Contains(kGpsStatus));
    EXPECT_TRUE(metadata->Contains(kGpsLat));

    metadata->Put(kQtDirection, Value::String(u"+1T"));
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kGpsLat));  // the thumbnail's GPS directory goes too
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(metadata.get(), 4, nullptr, nullptr),
              cip::kRuleAbsent);
    // In mode 1 the removal callback returns kOk even for null metadata, so it must not touch the
    // metadata there. The block callback, in contrast, refuses null when removing.
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(nullptr, 1, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveQuickTime(metadata.get(), 8, nullptr, nullptr),
              cip::kRuleBadMode);
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(nullptr, 4, nullptr, nullptr),
              cip::kRuleNullPointer);
    EXPECT_EQ(ipRulesNs::RuleGpsRecordQuickTime(metadata.get(), 0, nullptr, nullptr),
              cip::kRuleBadMode);
}

TEST_F(GpsQuickTimeTest, ExtendedEncodeCompletesFromExif) {
    // The location text fails, so the whole position and its altitude come from EXIF.
    const auto metadata =
        MakeMetadata(kQuickTime, {{kQtLocation, Value::String(u"+35.6586+139.7454")},
                                  {kQtDirection, Value::String(u"+12.5T")},
                                  {kGpsLatRef, Value::String(u"N")},
                                  {kGpsLat, Rationals({R(71, 2), R(0, 1), R(0, 1)})},
                                  {kGpsLonRef, Value::String(u"W")},
                                  {kGpsLon, Rationals({R(1, 1), R(2, 1), R(3, 1)})},
                                  {kGpsAltRef, Value::UInt8(1)},
                                  {kGpsAlt, Value::URational(15, 1)},
                                  {kGpsDate, Value::String(u"2021:02:03")},
                                  {kGpsTime, Rationals({R(4, 1), R(5, 1), R(6, 1)})},
                                  {kGpsStatus, Value::String(u"V")},
                                  {kGpsVersion, Value::Array(CipVT_UInt8, {2, 2, 0, 0})}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 1, record.get(), nullptr),
              cip::kOk);
    ASSERT_EQ(record->Bytes().size(), 199u);
    const auto b = GpsBlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'N');
    // EXIF gives the latitude as 71/2 degrees, or 35.5. It is split into 35 whole degrees, 0.5 *
    // 60 = 30 minutes and no seconds, which are held over 1000.
    EXPECT_EQ(b.latitude, (Dms{R(35, 1), R(30, 1), R(0, 1000)}));
    EXPECT_EQ(b.longitudeRef, 'W');
    EXPECT_EQ(b.altitude, R(15, 1));
    EXPECT_EQ(b.altitudeRef, 1u);  // brought along with the altitude
    EXPECT_EQ(b.direction, R(125, 10));
    EXPECT_EQ(b.directionRef, 'T');
    EXPECT_EQ(b.date, (std::array<std::uint32_t, 3>{2021, 2, 3}));
    EXPECT_EQ(b.time[2], R(6, 1));
    // The letter V becomes status 2; the extended decode test pairs 1 with A.
    EXPECT_EQ(b.status, 2u);
    EXPECT_EQ(b.version[1], 2u);
}

TEST_F(GpsQuickTimeTest, ExtendedEncodeKeepsTheKeysOverExif) {
    // The EXIF properties contradict the keys: S against +35, 99 below sea level against 5 above,
    // 2021 against 2020.
    const auto metadata =
        MakeMetadata(kQuickTime, {{kQtLocation, Value::String(u"+35.6586+139.7454+5/")},
                                  {kQtDate, Value::String(u"2020-06-01T12:30:45Z")},
                                  {kGpsLatRef, Value::String(u"S")},
                                  {kGpsAltRef, Value::UInt8(1)},
                                  {kGpsAlt, Value::URational(99, 1)},
                                  {kGpsDate, Value::String(u"2021:02:03")}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 1, record.get(), nullptr),
              cip::kOk);
    const auto b = GpsBlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'N');
    EXPECT_EQ(b.altitude, R(5, 1));
    // Altitude and reference go as a pair. Keeping the text's 5 but taking EXIF's reference 1
    // would put the position below sea level.
    EXPECT_EQ(b.altitudeRef, 0u);
    EXPECT_EQ(b.date[0], 2020u);
}

TEST_F(GpsQuickTimeTest, ExtendedDecodeWritesAndRemoves) {
    GpsRecordExtended b = Tokyo();
    b.status = 1;
    b.version = {2, 3, 0, 0};
    b.directionRef = 'T';
    // Printed as a signed decimal with the reference letter behind it: 12345/100 and T give
    // +123.45T.
    b.direction = R(12345, 100);
    const auto metadata = MakeMetadata(kQuickTime);
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 2,
                                                        GpsBlockRecord(b, 199).get(), nullptr),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kQtLocation), Value::String(u"+353930.960+1394443.440+40.00/"));
    EXPECT_EQ(metadata->Find(kQtDate), Value::String(u"2020-06-01T12:30:45Z"));
    EXPECT_EQ(metadata->Find(kQtDirection), Value::String(u"+123.45T"));
    EXPECT_EQ(metadata->Find(kGpsStatus), Value::String(u"A"));
    EXPECT_EQ(metadata->Find(kGpsVersion), Value::Array(CipVT_UInt8, {2, 3, 0, 0}));

    // This block is decoded into the same movie, so the values written above are the ones that
    // must go. Date, direction, status and version keep their defaults.
    GpsRecordExtended empty;
    empty.latitudeRef = 'N';
    empty.longitudeRef = 'E';
    empty.latitude = {R(91, 1), R(0, 1), R(0, 1)};  // beyond the limits
    empty.longitude = {R(1, 1), R(0, 1), R(0, 1)};
    // The plain block's callback refuses a latitude of 91 with kRuleMalformed. The extended one
    // returns kOk and deletes the location key instead, and the fields left unset clear their
    // properties in the same way.
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedQuickTime(metadata.get(), 2,
                                                        GpsBlockRecord(empty, 199).get(), nullptr),
              cip::kOk);
    for (const auto& path : {kQtLocation, kQtDate, kQtDirection, kGpsStatus, kGpsVersion})
        EXPECT_FALSE(metadata->Contains(path)) << meridel_test::Narrow(path);
}

}  // namespace
