// The other forms of a movie's position: the user-data ISO 6709 text read when a movie has no
// location key or box, rewritten with every other form a decode finds, and deleted with the XMP
// GPS properties by the GPS and privacy removals.
#include <gtest/gtest.h>

#include "meridel/operations.h"
#include "rules/location/gps_loci.h"
#include "rules/location/gps_quicktime.h"
#include "support/builders.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace {

using cip::Op;
using ipRulesNs::GpsRecordExtended;
using namespace meridel_test;

constexpr std::uint32_t kQuickTime = 0x614;
constexpr std::uint32_t kMp4 = 0x816;
// The sign before "xyz" is written as an escape, so the path stays the same whatever encoding the
// source file is read in.
const std::u16string kUserDataText = u"/moov/udta/\u00A9xyz";
const std::u16string kXmpLatitude = u"/$(XMP)/exif:GPSLatitude";
const std::u16string kXmpLongitude = u"/$(XMP)/exif:GPSLongitude";
const std::u16string kXmpAltitude = u"/$(XMP)/exif:GPSAltitude";
const std::u16string kXmpTime = u"/$(XMP)/exif:GPSTimeStamp";
const std::u16string kXmpCreator = u"/$(XMP)/dc:creator";

using Coder = CipResult (*)(CipMetadataQuery_i*, std::int32_t, CipBinaryRecord_i*, CipVariant_i*);

// One callback and the format it serves. blockSize matters only when decoding, where the input
// record is built to that length; the reading test hands over an empty record and ignores it.
struct FormCase {
    const char* name;
    std::uint32_t format;
    Coder coder;
    std::size_t blockSize;
};

// The tests that loop over this table expect the same result for the 179-byte and the 199-byte
// block, so a change to one callback of a format must keep the other in step.
const FormCase kCoders[] = {
    {"QuickTimeBlock", kQuickTime, ipRulesNs::RuleGpsRecordQuickTime, 179},
    {"QuickTimeExtended", kQuickTime, ipRulesNs::RuleGpsRecordExtendedQuickTime, 199},
    {"Mp4Block", kMp4, ipRulesNs::RuleGpsRecordLoci, 179},
    {"Mp4Extended", kMp4, ipRulesNs::RuleGpsRecordExtendedLoci, 199},
};

class GpsMovieFormsTest : public LeakCheckedTest {};

TEST_F(GpsMovieFormsTest, ReadsTheUserDataTextWhenThereIsNoKeyOrBox) {
    for (const FormCase& c : kCoders) {
        // The text is the sole property, so the position in the record can come from nowhere else.
        // The ASSERT below ends the whole test at the first failing row, and the rows after it do
        // not run.
        const auto metadata =
            MakeMetadata(c.format, {{kUserDataText, Value::String(u"+59.9139+010.7522+012.0/")}});
        const auto record = MakeRecord();
        ASSERT_EQ(c.coder(metadata.get(), 1, record.get(), nullptr), cip::kOk) << c.name;
        const GpsRecordExtended b = GpsBlockOf(record);
        EXPECT_EQ(b.latitudeRef, 'N') << c.name;
        // The decimals become one fraction in the degrees slot: +59.9139 has four of them, giving
        // 599139/10000, with minutes and seconds at 0/1. The sign is carried by the reference
        // letter.
        EXPECT_EQ(b.latitude, (Dms{R(599139, 10000), R(0, 1), R(0, 1)})) << c.name;
        EXPECT_EQ(b.longitudeRef, 'E') << c.name;
        EXPECT_EQ(b.longitude, (Dms{R(107522, 10000), R(0, 1), R(0, 1)})) << c.name;
    }
}

TEST_F(GpsMovieFormsTest, TheKeyOrBoxStillWinsOverTheUserDataText) {
    // The two forms differ, so the result shows which one was read: 100/10 is the key's +10.0,
    // where the text would have given 59.
    const auto movie = MakeMetadata(kQuickTime, {{kQtLocation, Value::String(u"+10.0+020.0/")},
                                                 {kUserDataText, Value::String(u"+59.0+010.0/")}});
    const auto record = MakeRecord();
    ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(movie.get(), 1, record.get(), nullptr), cip::kOk);
    EXPECT_EQ(GpsBlockOf(record).latitude, (Dms{R(100, 10), R(0, 1), R(0, 1)}));

    // An MP4 movie with the location key but no box keeps its old answer: the key is not its
    // form, and the text is read only when neither form is there.
    const auto mp4 = MakeMetadata(kMp4, {{kQtLocation, Value::String(u"+10.0+020.0/")},
                                         {kUserDataText, Value::String(u"+59.0+010.0/")}});
    EXPECT_TRUE(CipFailed(ipRulesNs::RuleGpsRecordLoci(mp4.get(), 1, MakeRecord().get(), nullptr)));
}

TEST_F(GpsMovieFormsTest, DecodeRewritesEveryOtherFormTheMovieHolds) {
    // Degrees, minutes and seconds run together: 35 39 30.960 is 35 + 39/60 + 30.96/3600 =
    // 35.6586, the same latitude the box must hold below.
    const std::u16string tokyoText = u"+353930.960+1394443.440+40.00/";
    for (const FormCase& c : kCoders) {
        const auto metadata =
            MakeMetadata(c.format, {{kUserDataText, Value::String(u"+59.0+010.0/")},
                                    {kQtLocation, Value::String(u"+59.0+010.0/")},
                                    {kLociLat, Value::UInt32(0x003B0000)},
                                    {kLociLon, Value::UInt32(0x000A0000)},
                                    {kLociLanguage, Value::UInt16(0x15C7)},
                                    {kLociName, Value::String(u"Oslo")}});
        ASSERT_EQ(
            c.coder(metadata.get(), 2, GpsBlockRecord(TokyoPosition(), c.blockSize).get(), nullptr),
            cip::kOk)
            << c.name;
        EXPECT_EQ(metadata->Find(kUserDataText), Value::String(tokyoText)) << c.name;
        EXPECT_EQ(metadata->Find(kQtLocation), Value::String(tokyoText)) << c.name;
        EXPECT_EQ(metadata->Find(kLociLat), Value::UInt32(2336922))
            << c.name;  // 35.6586 degrees, 16.16
        // 139.7454 * 65536 is about 9158354.53, so the fraction is dropped and not rounded up.
        EXPECT_EQ(metadata->Find(kLociLon), Value::UInt32(9158354)) << c.name;  // 139.7454 degrees
        EXPECT_EQ(metadata->Find(kLociName), Value::String(u"Oslo")) << c.name;
    }
}

TEST_F(GpsMovieFormsTest, DecodeCreatesNoFormTheMovieLacked) {
    // With no properties to start from, the decode must not add the forms that are not the
    // format's own: text and box for QuickTime, text and key for MP4.
    const auto quickTime = MakeMetadata(kQuickTime);
    ASSERT_EQ(ipRulesNs::RuleGpsRecordQuickTime(
                  quickTime.get(), 2, GpsBlockRecord(TokyoPosition(), 179).get(), nullptr),
              cip::kOk);
    EXPECT_FALSE(quickTime->Contains(kUserDataText));
    EXPECT_FALSE(quickTime->Contains(kLociLat));

    const auto mp4 = MakeMetadata(kMp4);
    ASSERT_EQ(ipRulesNs::RuleGpsRecordLoci(mp4.get(), 2, GpsBlockRecord(TokyoPosition(), 179).get(),
                                           nullptr),
              cip::kOk);
    EXPECT_FALSE(mp4->Contains(kUserDataText));
    EXPECT_FALSE(mp4->Contains(kQtLocation));
}

// A "stripped" movie tells nowhere: the text and the XMP GPS properties go with the rest; other
// XMP stays.
TEST_F(GpsMovieFormsTest, GpsAndPrivacyRemovalsDeleteTheTextAndTheXmpPosition) {
    for (const Op op : {Op::GpsRemoval, Op::PrivacyRemoval}) {
        for (const std::uint32_t format : {kQuickTime, kMp4}) {
            // XMP writes degrees and decimal minutes: 59,54.834N is 59 + 54.834/60 = 59.9139, the
            // same latitude as in the user-data text. Deleting just one of them would still leave
            // the place readable.
            const auto movie =
                MakeMetadata(format, {{kUserDataText, Value::String(u"+59.9139+010.7522/")},
                                      {kXmpLatitude, Value::String(u"59,54.834N")},
                                      {kXmpLongitude, Value::String(u"10,45.132E")},
                                      {kXmpAltitude, Value::String(u"12/1")},
                                      {kXmpTime, Value::String(u"2020-06-01T12:30:45Z")},
                                      {kXmpCreator, Value::String(u"me")}});
            EXPECT_EQ(RemoveThroughPolicy(cip::code(op), movie.get()), cip::kOk)
                << cip::operationName(op) << " " << std::hex << format;
            // Comparing the whole property list with that of a movie holding only the creator
            // catches both a position left behind and other XMP deleted by mistake.
            EXPECT_EQ(movie->Properties(),
                      MakeMetadata(format, {{kXmpCreator, Value::String(u"me")}})->Properties())
                << cip::operationName(op) << " " << std::hex << format;
        }
    }
}

}  // namespace
