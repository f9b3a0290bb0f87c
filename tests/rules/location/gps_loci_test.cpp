// GPS blocks <-> the 3GPP location box, callbacks called directly.
#include <gtest/gtest.h>

#include "rules/location/gps_loci.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace {

using ipRulesNs::GpsRecordExtended;
using namespace meridel_test;

constexpr std::uint32_t kMp4 = 0x816;
// The path is written out in full to show where the status goes: the GPS IFD of the thumbnail's
// Exif data, where tag 0x0009 is GPSStatus.
const std::u16string kThumbStatus = u"/moov/uuid/VKTH/VKDA/app1/ifd/gps/{ushort=0x0009}";

class GpsLociTest : public meridel_test::LeakCheckedTest {};

// The box stores degrees as signed 16.16 fixed point. The sign selects one of the two letters
// passed in, and the parts are taken from the magnitude, so a value and its negative differ only
// in the letter. Zero counts as positive.
TEST_F(GpsLociTest, FixedPointToDegreesMinutesSeconds) {
    struct Case {
        std::uint32_t fixed;
        std::uint8_t ref;
        Dms dms;
    };
    // 0x0023 is 35 and 0x8000 is half a degree, so the first row is 35 degrees 30 minutes;
    // 0xFFDC8000 is its two's complement negative. 0xA7AE / 65536 is about 0.654999 degree, or 39
    // minutes and 17.9956 seconds, which is rounded to 17996/1000.
    const Case cases[] = {
        {0x00238000, 'N', {R(35, 1), R(30, 1), R(0, 1000)}},
        {0xFFDC8000, 'S', {R(35, 1), R(30, 1), R(0, 1000)}},
        {0x00234000, 'N', {R(35, 1), R(15, 1), R(0, 1000)}},
        {0x0023A7AE, 'N', {R(35, 1), R(39, 1), R(17996, 1000)}},  // 1/65536 degree apart
        {0x00000000, 'N', {R(0, 1), R(0, 1), R(0, 1000)}},
    };
    for (const Case& c : cases) {
        std::uint8_t ref = 0;
        Dms dms{};
        ipRulesNs::FixedToDms(c.fixed, 'N', 'S', &ref, &dms);
        EXPECT_EQ(ref, c.ref) << std::hex << c.fixed;
        EXPECT_EQ(dms, c.dms) << std::hex << c.fixed;
    }
}

// 35.655 * 65536 has the fraction part 42926.08, cut to 42926, or 0xA7AE. Because of that cut,
// 18.000 seconds come back as 17.996 after a trip through the box, so tests must not expect an
// exact round trip for such values.
TEST_F(GpsLociTest, DegreesAndMetresToFixedPoint) {
    std::uint32_t fixed = 0;
    ASSERT_EQ(ipRulesNs::DmsToFixed({R(35, 1), R(39, 1), R(18000, 1000)}, false, &fixed), cip::kOk);
    EXPECT_EQ(fixed, 0x0023A7AEu);  // 35.655, the fraction truncated
    // The flag makes the result negative: 35.25 is 0x00234000, and its two's complement is
    // 0xFFDCC000.
    ASSERT_EQ(ipRulesNs::DmsToFixed({R(35, 1), R(15, 1), R(0, 1000)}, true, &fixed), cip::kOk);
    EXPECT_EQ(fixed, 0xFFDCC000u);
    EXPECT_EQ(ipRulesNs::DmsToFixed({R(35, 1), R(15, 0), R(0, 1)}, false, &fixed),
              cip::kRuleMalformed);
    EXPECT_EQ(ipRulesNs::ToFixed16_16(35.5), 0x00238000u);

    std::uint32_t ref = 9;
    std::uint64_t altitude = 0;
    // 0xFFF58000 is -10.5. The sign moves into the reference, 1 for below zero, and the magnitude
    // is stored in hundredths as 1050/100.
    ipRulesNs::FixedToAltitude(0xFFF58000, &ref, &altitude);
    EXPECT_EQ(ref, 1u);
    EXPECT_EQ(altitude, R(1050, 100));
    ipRulesNs::FixedToAltitude(0x00000001, &ref, &altitude);  // 1/65536 m rounds to 0 cm
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(altitude, R(0, 100));
    ASSERT_EQ(ipRulesNs::AltitudeToFixed(R(1050, 100), 1, &fixed), cip::kOk);
    EXPECT_EQ(fixed, 0xFFF58000u);
}

// The box supplies the position and altitude, while the date and time come from the Exif
// properties. Encoding therefore reads two places and joins them in one block.
TEST_F(GpsLociTest, EncodesTheBoxWithExifDateAndTime) {
    // The coordinates are -35.5 and 139.25 degrees and the altitude is -10.5 metres, all in 16.16
    // fixed point, so the expected minutes are exactly 30 and 15.
    const auto metadata =
        MakeMetadata(kMp4, {{kLociLat, Value::UInt32(0xFFDC8000)},
                            {kLociLon, Value::UInt32(0x008B4000)},
                            {kLociAlt, Value::UInt32(0xFFF58000)},
                            {kGpsDate, Value::String(u"2020:06:01")},
                            {kGpsTime, Rationals({R(12, 1), R(30, 1), R(45, 1)})}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordLoci(metadata.get(), 1, record.get(), nullptr), cip::kOk);
    // This callback writes the plain 179-byte block, which ends after the datum and has no version
    // or status.
    ASSERT_EQ(record->Bytes().size(), 179u);
    const auto b = GpsBlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'S');
    EXPECT_EQ(b.latitude, (Dms{R(35, 1), R(30, 1), R(0, 1000)}));
    EXPECT_EQ(b.longitudeRef, 'E');
    EXPECT_EQ(b.longitude, (Dms{R(139, 1), R(15, 1), R(0, 1000)}));
    EXPECT_EQ(b.altitudeRef, 1u);
    EXPECT_EQ(b.altitude, R(1050, 100));
    EXPECT_EQ(b.date, (std::array<std::uint32_t, 3>{2020, 6, 1}));
    EXPECT_EQ(b.time[1], R(30, 1));
}

// An absent coordinate and one out of range give different codes. 0x005B0000 is 91 degrees, just
// over the latitude limit. In both cases the shared record must stay empty.
TEST_F(GpsLociTest, EncodeNeedsBothCoordinatesWithinTheLimits) {
    const auto noLongitude = MakeMetadata(kMp4, {{kLociLat, Value::UInt32(0x00238000)}});
    const auto record = MakeRecord();
    EXPECT_EQ(ipRulesNs::RuleGpsRecordLoci(noLongitude.get(), 1, record.get(), nullptr),
              ipHostNs::kHostAbsent);
    const auto far = MakeMetadata(kMp4, {{kLociLat, Value::UInt32(0x005B0000)},
                                         {kLociLon, Value::UInt32(0x00010000)}});  // 91
    EXPECT_EQ(ipRulesNs::RuleGpsRecordLoci(far.get(), 1, record.get(), nullptr),
              cip::kRuleMalformed);
    EXPECT_TRUE(record->Bytes().empty());
}

// A valid position with nothing else set. The altitude stays all zeros, so its denominator is 0
// and decoding treats it as absent; tests that need an altitude set their own.
GpsRecordExtended Position() {
    GpsRecordExtended b;
    b.latitudeRef = 'N';
    b.latitude = {R(35, 1), R(39, 1), R(18000, 1000)};
    b.longitudeRef = 'W';
    b.longitude = {R(139, 1), R(15, 1), R(0, 1000)};
    return b;
}

// A movie without a box gets one with the language "eng", version 0, the body "earth", and an
// empty name and notes. Date and time go to the Exif properties instead of the box.
TEST_F(GpsLociTest, DecodeCreatesTheBoxWithDefaults) {
    GpsRecordExtended b = Position();
    b.altitudeRef = 0;
    b.altitude = R(105, 10);
    b.date = {2020, 6, 1};
    b.time = {R(1, 1), R(2, 1), R(3, 1)};
    const auto metadata = MakeMetadata(kMp4);
    ASSERT_EQ(
        ipRulesNs::RuleGpsRecordLoci(metadata.get(), 2, GpsBlockRecord(b, 179).get(), nullptr),
        cip::kOk);
    EXPECT_EQ(metadata->Find(kLociLat), Value::UInt32(0x0023A7AE));
    // 139.25 degrees is 0x008B4000, and the W reference makes it negative, giving 0xFF74C000.
    EXPECT_EQ(metadata->Find(kLociLon), Value::UInt32(0xFF74C000));
    EXPECT_EQ(metadata->Find(kLociAlt), Value::UInt32(0x000A8000));
    EXPECT_EQ(metadata->Find(kLociLanguage), Value::UInt16(0x15C7));
    EXPECT_EQ(metadata->Find(kLociVersion), Value::UInt8(0));
    EXPECT_EQ(metadata->Find(kLociName), Value::String(u""));
    EXPECT_EQ(metadata->Find(kLociBody), Value::String(u"earth"));
    EXPECT_EQ(metadata->Find(kLociNotes), Value::String(u""));
    EXPECT_EQ(metadata->Find(kGpsDate), Value::String(u"2020:06:01"));
    EXPECT_EQ(metadata->Find(kGpsTime), Rationals({R(1, 1), R(2, 1), R(3, 1)}));
    // The block here has no status of its own, yet the plain callback marks the fix as "A". The
    // extended callback instead writes the status the block holds, and none when that is 0.
    EXPECT_EQ(metadata->Find(kThumbStatus), Value::String(u"A"));
}

// Any loci property is enough for the box to count as existing; here it has no coordinates yet.
// The defaults must then not replace the language and name that are already there.
TEST_F(GpsLociTest, DecodeKeepsAnExistingBox) {
    const auto metadata = MakeMetadata(
        kMp4, {{kLociLanguage, Value::UInt16(0x1234)}, {kLociName, Value::String(u"Home")}});
    ASSERT_EQ(ipRulesNs::RuleGpsRecordLoci(metadata.get(), 2, GpsBlockRecord(Position(), 179).get(),
                                           nullptr),
              cip::kOk);
    EXPECT_EQ(metadata->Find(kLociLanguage), Value::UInt16(0x1234));
    EXPECT_EQ(metadata->Find(kLociName), Value::String(u"Home"));
    EXPECT_FALSE(metadata->Contains(kLociAlt));

    // 'N' is no longitude reference. The position is checked before the first write, so a failed
    // decode must not leave a new box or any other property behind.
    GpsRecordExtended bad = Position();
    bad.longitudeRef = 'N';
    const auto untouched = MakeMetadata(kMp4);
    EXPECT_EQ(
        ipRulesNs::RuleGpsRecordLoci(untouched.get(), 2, GpsBlockRecord(bad, 179).get(), nullptr),
        cip::kRuleMalformed);
    EXPECT_TRUE(untouched->Properties().empty());
}

// The three callbacks remove different sets from the same metadata, and the order of the steps
// matters: each works on what the one before left. The plain one takes the box and the date but
// leaves the status and the Exif latitude.
TEST_F(GpsLociTest, Removal) {
    const auto metadata = MakeMetadata(kMp4, {{kLociLat, Value::UInt32(1)},
                                              {kGpsDate, Value::String(u"2020:06:01")},
                                              {kGpsStatus, Value::String(u"A")},
                                              {kGpsLat, Rationals({R(1, 1)})}});
    EXPECT_EQ(ipRulesNs::RuleGpsRecordLoci(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kLociLat));
    EXPECT_FALSE(metadata->Contains(kGpsDate));
    EXPECT_TRUE(metadata->Contains(kGpsStatus));
    // The status and the Exif latitude are still present here, but neither makes the plain or the
    // extended removal report success.
    EXPECT_EQ(ipRulesNs::RuleGpsRecordLoci(metadata.get(), 4, nullptr, nullptr), cip::kRuleAbsent);
    EXPECT_EQ(ipRulesNs::RuleGpsRecordExtendedLoci(metadata.get(), 4, nullptr, nullptr),
              cip::kRuleAbsent);

    // A time gives the extended removal something to find. It then takes the status along as well,
    // though the status alone was not enough just before, and still leaves the Exif latitude.
    metadata->Put(kGpsTime, Rationals({R(1, 1), R(2, 1), R(3, 1)}));
    EXPECT_EQ(ipRulesNs::RuleGpsRecordExtendedLoci(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kGpsStatus));
    EXPECT_TRUE(metadata->Contains(kGpsLat));

    metadata->Put(kLociAlt, Value::UInt32(1));
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveLoci(metadata.get(), 4, nullptr, nullptr), cip::kOk);
    EXPECT_FALSE(metadata->Contains(kGpsLat));  // $(GPS) of an MP4 movie is the thumbnail's
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveLoci(metadata.get(), 4, nullptr, nullptr), cip::kRuleAbsent);
    // Decoding has nothing to do for a rule that only removes, so mode 2 reports success even with
    // a null record.
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveLoci(metadata.get(), 2, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(ipRulesNs::RuleGpsRemoveLoci(metadata.get(), 5, nullptr, nullptr), cip::kRuleBadMode);
}

// Each value is looked for in the box first and in the Exif properties when the box lacks it. This
// is decided for each coordinate on its own, so one block can hold a latitude from the box and a
// longitude from Exif.
TEST_F(GpsLociTest, ExtendedEncodeCompletesFromExif) {
    // The Exif latitude, 1 degree S, differs from the 35.5 degrees N of the box in both number and
    // letter, so a mix of the two sources would show.
    const auto metadata = MakeMetadata(kMp4, {{kLociLat, Value::UInt32(0x00238000)},
                                              {kGpsLatRef, Value::String(u"S")},
                                              {kGpsLat, Rationals({R(1, 1), R(0, 1), R(0, 1)})},
                                              {kGpsLonRef, Value::String(u"W")},
                                              {kGpsLon, Rationals({R(2, 1), R(0, 1), R(0, 1)})},
                                              {kGpsAltRef, Value::UInt8(1)},
                                              {kGpsAlt, Value::URational(7, 1)},
                                              {kGpsDatum, Value::String(u"WGS-84")},
                                              {kGpsStatus, Value::String(u"A")}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedLoci(metadata.get(), 1, record.get(), nullptr),
              cip::kOk);
    const auto b = GpsBlockOf(record);
    EXPECT_EQ(b.latitudeRef, 'N');  // the box wins
    EXPECT_EQ(b.latitude[0], R(35, 1));
    EXPECT_EQ(b.longitudeRef, 'W');
    EXPECT_EQ(b.longitude[0], R(2, 1));
    EXPECT_EQ(b.altitude, R(7, 1));
    EXPECT_EQ(b.altitudeRef, 1u);
    EXPECT_EQ(b.mapDatum, "WGS-84");
    EXPECT_EQ(b.status, 1u);
}

// Unlike the plain callback, the extended one does not fail on a bad position. It succeeds and
// removes the box, since a location box without coordinates says nothing, and a valid altitude
// alone does not keep it.
TEST_F(GpsLociTest, ExtendedDecode) {
    // The valid flags shape the block, boxBefore the metadata, and boxAfter and defaults tell what
    // to expect. The defaults flag is true only where decoding had to create the box.
    struct Case {
        const char* name;
        bool validAltitude;
        bool validPosition;
        bool boxBefore;
        bool boxAfter;
        bool defaults;
    };
    const Case cases[] = {
        {"BothIntoNewBox", true, true, false, true, true},
        {"BothIntoExistingBox", true, true, true, true, false},
        {"AltitudeOnlyRemovesTheBox", true, false, false, false, false},
        // The existing box keeps its other fields; only its altitude goes.
        {"PositionOnlyKeepsTheBoxFields", false, true, true, true, false},
        {"NeitherRemovesTheBox", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        GpsRecordExtended b = Position();
        if (!c.validPosition) b.latitude[0] = R(91, 1);
        // Without this line the altitude keeps its zero denominator, which is how a block says
        // that it has none.
        if (c.validAltitude) b.altitude = R(3, 1);
        const auto metadata = MakeMetadata(kMp4);
        // None of these values equals a default, so a box that was deleted and created again could
        // not pass for one that was kept. The old altitude of 5 metres must be replaced or
        // removed, not left beside the new position.
        if (c.boxBefore) {
            metadata->Put(kLociLanguage, Value::UInt16(0x1234));
            metadata->Put(kLociName, Value::String(u"Home"));
            metadata->Put(u"/moov/udta/loci/Role", Value::UInt8(2));
            metadata->Put(kLociBody, Value::String(u"mars"));
            metadata->Put(kLociNotes, Value::String(u"base camp"));
            metadata->Put(kLociAlt, Value::UInt32(0x00050000));
        }
        ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedLoci(metadata.get(), 2,
                                                       GpsBlockRecord(b, 199).get(), nullptr),
                  cip::kOk)
            << c.name;
        EXPECT_EQ(metadata->Contains(kLociLat), c.boxAfter) << c.name;
        EXPECT_EQ(metadata->Contains(kLociAlt), c.boxAfter && c.validAltitude) << c.name;
        // The comparison is made as a bool so that one line serves all rows: it is false both for
        // a kept box with "mars" and for a box that is gone.
        EXPECT_EQ(metadata->Find(kLociBody) == Value::String(u"earth"), c.defaults) << c.name;
        if (c.boxAfter && !c.defaults) {
            EXPECT_EQ(metadata->Find(kLociLanguage), Value::UInt16(0x1234)) << c.name;
            EXPECT_EQ(metadata->Find(kLociName), Value::String(u"Home")) << c.name;
            EXPECT_EQ(metadata->Find(u"/moov/udta/loci/Role"), Value::UInt8(2)) << c.name;
            EXPECT_EQ(metadata->Find(kLociBody), Value::String(u"mars")) << c.name;
            EXPECT_EQ(metadata->Find(kLociNotes), Value::String(u"base camp")) << c.name;
        }
        // 3/1 metres is 0x00030000 in 16.16 fixed point, which differs from the 0x00050000 stored
        // before.
        if (c.boxAfter && c.validAltitude) {
            EXPECT_EQ(metadata->Find(kLociAlt), Value::UInt32(0x00030000)) << c.name;
        }
        EXPECT_FALSE(metadata->Contains(kGpsStatus)) << c.name;
    }
}

// Both decodes use the same metadata, so the second one meets the properties the first one wrote.
// Their absence at the end shows that they were removed, not merely never written.
TEST_F(GpsLociTest, ExtendedDecodeOfDateTimeStatusAndVersion) {
    GpsRecordExtended b = Position();
    b.date = {2020, 6, 1};
    b.time = {R(1, 1), R(2, 1), R(3, 1)};
    b.status = 2;
    b.version = {2, 3, 0, 0};
    const auto metadata = MakeMetadata(kMp4);
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedLoci(metadata.get(), 2, GpsBlockRecord(b, 199).get(),
                                                   nullptr),
              cip::kOk);
    // Status 2 is written as "V"; in the other direction, the encode test reads "A" as 1.
    EXPECT_EQ(metadata->Find(kGpsDate), Value::String(u"2020:06:01"));
    EXPECT_EQ(metadata->Find(kGpsStatus), Value::String(u"V"));
    // Hour 25 makes only the time invalid, yet the date goes as well: the two are kept or removed
    // together. Status 0 means that there is none, so the old "V" is removed.
    b.time[0] = R(25, 1);
    b.status = 0;
    ASSERT_EQ(ipRulesNs::RuleGpsRecordExtendedLoci(metadata.get(), 2, GpsBlockRecord(b, 199).get(),
                                                   nullptr),
              cip::kOk);
    EXPECT_FALSE(metadata->Contains(kGpsDate));
    EXPECT_FALSE(metadata->Contains(kGpsTime));
    EXPECT_FALSE(metadata->Contains(kGpsStatus));
}

}  // namespace
