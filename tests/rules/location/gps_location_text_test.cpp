// The ISO 6709 location text, the fix date text and the facing direction text.
#include <gtest/gtest.h>

#include "rules/location/gps_location_text.h"
#include "support/leak_check.h"
#include "support/src/gps_fixtures.h"
#include "support/src/values.h"

namespace {

using ipRulesNs::GpsRecord;
using namespace meridel_test;

class LocationTextTest : public meridel_test::LeakCheckedTest {};

// Digits are split by the given widths, and -1 takes a run of any length. A decimal point ends the
// splitting: the fraction joins the component just read, and the components after it become 0/1.
// "3539.5" with widths 2, 2, 2 gives 35/1, then 395/10, then 0/1.
TEST_F(LocationTextTest, DecimalComponents) {
    struct Case {
        const char* field;
        std::vector<int> widths;
        std::vector<std::uint64_t> out;
    };
    // The denominator is ten to the number of fraction digits and is not reduced, so "40.00" stays
    // 4000/100. In "35.123456789012" the digits stop at 3512345678, because one more would pass
    // 4294967295, and eight fraction digits give 100000000.
    const Case cases[] = {
        {"35.6586", {2, 2, 2}, {R(356586, 10000), R(0, 1), R(0, 1)}},
        {"353930.96", {2, 2, 2}, {R(35, 1), R(39, 1), R(3096, 100)}},
        {"3539.5", {2, 2, 2}, {R(35, 1), R(395, 10), R(0, 1)}},
        {"1394443.440", {3, 2, 2}, {R(139, 1), R(44, 1), R(43440, 1000)}},
        {"012.5", {-1}, {R(125, 10)}},
        {"40.00/", {-1}, {R(4000, 100)}},
        {"139.7454/", {3, 2, 2}, {R(1397454, 10000), R(0, 1), R(0, 1)}},
        {"", {2, 2, 2}, {R(0, 1), R(0, 1), R(0, 1)}},
        {"3/", {2}, {R(3, 1)}},
        // Fraction digits beyond what 32 bits hold are dropped, not wrapped.
        {"35.123456789012", {2}, {R(3512345678u, 100000000)}},
        {"1.1234567890123", {-1}, {R(1123456789, 1000000000)}},
        {"4294967295", {-1}, {R(4294967295u, 1)}},
    };
    for (const Case& c : cases) {
        // The parser writes one rational for each width, so the output needs as many places as
        // there are widths.
        std::vector<std::uint64_t> out(c.widths.size());
        EXPECT_EQ(ipRulesNs::ParseDecimalComponents(c.field, c.widths.data(), c.widths.size(),
                                                    out.data()),
                  cip::kOk)
            << c.field;
        EXPECT_EQ(out, c.out) << c.field;
    }
    // Dropping digits is only possible in a fraction. A whole number one above the 32-bit maximum
    // cannot be shortened without changing its size, so it is an error.
    const int variable = -1;
    std::uint64_t out = 0;
    EXPECT_EQ(ipRulesNs::ParseDecimalComponents("4294967296", &variable, 1, &out),
              cip::kLocationTextMalformed);
}

// A sign or a letter may give the hemisphere, and the sign of the altitude becomes its reference,
// 0 for plus and 1 for minus, while the rational keeps the magnitude. An altitude that is not in
// the text leaves both altitude fields zero.
TEST_F(LocationTextTest, ParsesLocations) {
    GpsRecord b;
    ASSERT_EQ(ipRulesNs::ParseIso6709("+35.6586+139.7454/", &b), cip::kOk);
    EXPECT_EQ(b.latitudeRef, 'N');
    EXPECT_EQ(b.latitude, (Dms{R(356586, 10000), R(0, 1), R(0, 1)}));
    EXPECT_EQ(b.longitudeRef, 'E');
    EXPECT_EQ(b.longitude, (Dms{R(1397454, 10000), R(0, 1), R(0, 1)}));
    EXPECT_EQ(b.altitude, 0u);
    EXPECT_EQ(b.altitudeRef, 0u);

    GpsRecord s;
    ASSERT_EQ(ipRulesNs::ParseIso6709("-33.8688+151.2093+012.5CRSWGS_84/", &s), cip::kOk);
    EXPECT_EQ(s.latitudeRef, 'S');
    EXPECT_EQ(s.longitudeRef, 'E');
    EXPECT_EQ(s.altitude, R(125, 10));
    EXPECT_EQ(s.altitudeRef, 0u);
    EXPECT_EQ(s.mapDatum, "WGS_84");

    // Four latitude digits and five longitude digits mean degrees and minutes, so 3539 splits into
    // 35 and 39 and the seconds become 0/1. The altitude -10.5 is stored as 105/10 with reference
    // 1.
    GpsRecord w;
    ASSERT_EQ(ipRulesNs::ParseIso6709("S3539W13944-10.5/", &w), cip::kOk);
    EXPECT_EQ(w.latitudeRef, 'S');
    EXPECT_EQ(w.longitudeRef, 'W');
    EXPECT_EQ(w.latitude, (Dms{R(35, 1), R(39, 1), R(0, 1)}));
    EXPECT_EQ(w.altitudeRef, 1u);
    EXPECT_EQ(w.altitude, R(105, 10));

    // The whole text has 91 characters, below the length limit, so the parse succeeds and only the
    // datum is cut to what its field can hold.
    GpsRecord longDatum;
    const std::string text = "+35+139CRS" + std::string(80, 'D') + "/";
    ASSERT_EQ(ipRulesNs::ParseIso6709(text, &longDatum), cip::kOk);
    EXPECT_EQ(longDatum.mapDatum, std::string(63, 'D'));
}

// The block may be written only after the whole text has been accepted. In HugeAltitude both
// coordinates are good and the error comes after them, yet the latitude must still be unset.
TEST_F(LocationTextTest, RefusesMalformedLocationsWithoutTouchingTheBlock) {
    struct Case {
        const char* name;
        std::string text;
        CipResult rc;
    };
    // The explicit length of 19 keeps the embedded NUL and what follows it in the string. The
    // At128 text is 10 + 117 + 1 = 128 characters and fails for its length, with a different code
    // from a malformed text.
    const Case cases[] = {
        {"NoFinalSlash", "+35.6586+139.7454", cip::kLocationTextMalformed},
        {"Empty", "", cip::kLocationTextMalformed},
        {"WrongLatitudeSign", "*35+139/", cip::kLocationTextMalformed},
        {"WrongLongitudeSign", "+35.6586X139.7454/", cip::kLocationTextMalformed},
        {"LettersForDigits", "+ab+139/", cip::kLocationTextMalformed},
        {"OnlySlash", "/", cip::kLocationTextMalformed},
        {"LatitudeOnly", "+35/", cip::kLocationTextMalformed},
        {"EmbeddedNul", std::string("+35.6586\0+139.7454/", 19), cip::kLocationTextMalformed},
        {"HugeAltitude", "+35+139+99999999999/", cip::kLocationTextMalformed},
        {"At128", "+35+139CRS" + std::string(117, 'D') + "/", cip::kLocationTextTooLong},
    };
    for (const Case& c : cases) {
        GpsRecord b;
        // 'x' is neither the default nor a letter that the parser stores, so a write to this field
        // cannot go unnoticed.
        b.latitudeRef = 'x';
        EXPECT_EQ(ipRulesNs::ParseIso6709(c.text, &b), c.rc) << c.name;
        EXPECT_EQ(b.latitudeRef, 'x') << c.name;
        EXPECT_EQ(b.latitude[0], 0u) << c.name;
    }
    // 127 characters is the longest text read.
    GpsRecord b;
    EXPECT_EQ(ipRulesNs::ParseIso6709("+35+139CRS" + std::string(116, 'D') + "/", &b), cip::kOk);
}

// Latitude degrees take two digits and longitude degrees three, seconds have three decimals and
// the altitude has two. The CRS part is written only when the block has a datum.
TEST_F(LocationTextTest, FormatsLocations) {
    std::string text;
    ASSERT_EQ(ipRulesNs::FormatIso6709(TokyoPosition(), &text), cip::kOk);
    EXPECT_EQ(text, "+353930.960+1394443.440+40.00/");

    GpsRecord b = TokyoPosition();
    b.latitudeRef = 'S';
    b.longitudeRef = 'W';
    b.altitudeRef = 1;
    b.altitude = R(105, 10);
    ipRulesNs::SetMapDatum(&b, "WGS_84");
    ASSERT_EQ(ipRulesNs::FormatIso6709(b, &text), cip::kOk);
    EXPECT_EQ(text, "-353930.960-1394443.440-10.50CRSWGS_84/");

    // Only references 0 and 1 have a sign in the text. With any other value the altitude is left
    // out and the call still succeeds.
    b.altitudeRef = 2;  // no altitude written
    b.mapDatum.clear();
    ASSERT_EQ(ipRulesNs::FormatIso6709(b, &text), cip::kOk);
    EXPECT_EQ(text, "-353930.960-1394443.440/");
}

// The fixed form has whole degrees and minutes, so fractions must be carried down before writing.
// 35.6586 degrees is 35 degrees and 39.516 minutes, and 0.516 * 60 is 30.96 seconds, giving
// 353930.960. These texts have no altitude, so the parsed altitude is all zeros, denominator
// included, and none is written back.
TEST_F(LocationTextTest, FormattingCarriesFractionsSoTheSamePlaceComesBack) {
    const char* texts[] = {"+35.6586+139.7454/", "+3539.516+13944.724/", "-05.5-001.25/"};
    const char* written[] = {"+353930.960+1394443.440/", "+353930.960+1394443.440/",
                             "-053000.000-0011500.000/"};
    for (std::size_t i = 0; i < 3; ++i) {
        GpsRecord b;
        ASSERT_EQ(ipRulesNs::ParseIso6709(texts[i], &b), cip::kOk);
        std::string text;
        ASSERT_EQ(ipRulesNs::FormatIso6709(b, &text), cip::kOk);
        EXPECT_EQ(text, written[i]) << texts[i];
    }
}

// A failed call leaves the caller's string alone, so the text must be complete before it is
// assigned. 100 degrees of latitude and 1000 of longitude are refused because they need one digit
// more than their field has.
TEST_F(LocationTextTest, FormattingRefusesWhatTheTextCannotHold) {
    struct Case {
        const char* name;
        void (*change)(GpsRecord&);
    };
    // Each lambda spoils one field of an otherwise good position, so the failure can come only
    // from that field. They capture nothing, which lets them convert to the plain function pointer
    // in Case.
    const Case cases[] = {
        {"LatitudeRef", [](GpsRecord& b) { b.latitudeRef = 0; }},
        {"LongitudeRef", [](GpsRecord& b) { b.longitudeRef = 'N'; }},
        {"ZeroDenominator", [](GpsRecord& b) { b.latitude[2] = R(1, 0); }},
        {"ThreeDigitLatitude", [](GpsRecord& b) { b.latitude[0] = R(100, 1); }},
        {"FourDigitLongitude", [](GpsRecord& b) { b.longitude[0] = R(1000, 1); }},
    };
    for (const Case& c : cases) {
        GpsRecord b = TokyoPosition();
        c.change(b);
        std::string text = "unchanged";
        EXPECT_EQ(ipRulesNs::FormatIso6709(b, &text), cip::kLocationTextMalformed) << c.name;
        EXPECT_EQ(text, "unchanged") << c.name;
    }
}

// A number out of range is not a parse error: month 13 clears the date, hour 24 clears the time,
// and the call succeeds with the other half stored. A wrong shape is an error. The T and the final
// Z must be in place, but the characters between the numbers are not compared.
TEST_F(LocationTextTest, LocationDates) {
    struct Case {
        const char* text;
        CipResult rc;
        std::array<std::uint32_t, 3> date;
        Dms time;
    };
    const Dms kTime = {R(12, 1), R(30, 1), R(45, 1)};
    // All zeros is also what a new record holds, so kNone stands both for a time that was cleared
    // and for one that was not touched.
    const Dms kNone = {};
    const Case cases[] = {
        {"2020-06-01T12:30:45Z", cip::kOk, {2020, 6, 1}, kTime},
        {"2020-13-01T12:30:45Z", cip::kOk, {0, 0, 0}, kTime},
        {"2020-06-01T24:30:45Z", cip::kOk, {2020, 6, 1}, kNone},
        {"2020-06-01T12:30:45+09:00", cip::kLocationTextTooLong, {9, 9, 9}, kNone},
        {"2020-06-01T12:30:45", cip::kLocationTextMalformed, {9, 9, 9}, kNone},
        {"2020-06-01 12:30:45Z", cip::kLocationTextMalformed, {9, 9, 9}, kNone},
        {"2020-6-01T12:30:45Z", cip::kLocationTextMalformed, {9, 9, 9}, kNone},
        {"Z2020-06-01T12:30:Z", cip::kLocationTextMalformed, {9, 9, 9}, kNone},
        // The time part fails after the date is stored.
        {"2020-06-01T12:30Z", cip::kLocationTextMalformed, {2020, 6, 1}, kNone},
        {"2020/06/01T12.30.45Z", cip::kOk, {2020, 6, 1}, kTime},
    };
    for (const Case& c : cases) {
        GpsRecord b;
        // This date differs from both a parsed date and a cleared one, so the table can tell a
        // date left alone from one set to zeros.
        b.date = {9, 9, 9};
        EXPECT_EQ(ipRulesNs::ParseLocationDate(c.text, &b), c.rc) << c.text;
        EXPECT_EQ(b.date, c.date) << c.text;
        EXPECT_EQ(b.time, c.time) << c.text;
    }
}

// The seconds have no decimals in this text and are cut, not rounded: 4599/100 is 45.99 and is
// written as 45. Rounding could give 60.
TEST_F(LocationTextTest, FormatsLocationDates) {
    GpsRecord b;
    b.date = {2020, 6, 1};
    b.time = {R(12, 1), R(30, 1), R(4599, 100)};
    std::string text;
    ASSERT_EQ(ipRulesNs::FormatLocationDate(b, &text), cip::kOk);
    EXPECT_EQ(text, "2020-06-01T12:30:45Z");

    struct Case {
        const char* name;
        void (*change)(GpsRecord&);
    };
    // The year must lie in 1 to 9999 to be written in four digits, and an hour of 100 does not fit
    // in two. A time part without a denominator has no value to write.
    const Case failures[] = {
        {"ZeroYear", [](GpsRecord& r) { r.date[0] = 0; }},
        {"LongYear", [](GpsRecord& r) { r.date[0] = 20200; }},
        {"TimeWithoutDenominator", [](GpsRecord& r) { r.time[1] = R(30, 0); }},
        {"ThreeDigitHour", [](GpsRecord& r) { r.time[0] = R(100, 1); }},
    };
    for (const Case& c : failures) {
        GpsRecord f = b;
        c.change(f);
        EXPECT_EQ(ipRulesNs::FormatLocationDate(f, &text), cip::kLocationTextMalformed) << c.name;
    }
}

// The text is a sign, a number and the letter T or M. The angle is brought into one turn before it
// is stored, so "-90.5M" becomes 2695/10 and "+370T" becomes 10/1.
TEST_F(LocationTextTest, Directions) {
    struct Case {
        const char* text;
        CipResult rc;
        std::uint64_t direction;
        std::uint8_t ref;
    };
    // The number is stored before the letter is checked. A bad letter therefore leaves the new
    // direction with the old reference, while a missing sign or a number beyond 32 bits stores
    // nothing.
    const Case cases[] = {
        {"+123.45T", cip::kOk, R(12345, 100), 'T'},
        {"-90.5M", cip::kOk, R(2695, 10), 'M'},
        {"+370T", cip::kOk, R(10, 1), 'T'},
        {"+123.45X", cip::kLocationTextMalformed, R(12345, 100), 0},  // value stays stored
        {"123.45T", cip::kLocationTextMalformed, 0, 0},
        {"", cip::kLocationTextMalformed, 0, 0},
        {"+99999999999T", cip::kLocationTextMalformed, 0, 0},
    };
    for (const Case& c : cases) {
        GpsRecord b;
        EXPECT_EQ(ipRulesNs::ParseDirectionFacing(c.text, &b), c.rc) << c.text;
        EXPECT_EQ(b.direction, c.direction) << c.text;
        EXPECT_EQ(b.directionRef, c.ref) << c.text;
    }
    // The sign, 127 digits and the letter make 129 characters. The length is judged before the
    // number, which would otherwise be reported as malformed because it overflows.
    GpsRecord b;
    EXPECT_EQ(ipRulesNs::ParseDirectionFacing("+" + std::string(127, '1') + "T", &b),
              cip::kLocationTextTooLong);

    b.direction = R(12345, 100);
    b.directionRef = 'T';
    std::string text;
    ASSERT_EQ(ipRulesNs::FormatDirectionFacing(b, &text), cip::kOk);
    EXPECT_EQ(text, "+123.45T");
    // A stored direction is not negative, so the written sign is a plus. The text has two decimals
    // whatever the denominator, so 2695/10 becomes "+269.50".
    b.direction = R(2695, 10);
    b.directionRef = 'M';
    ASSERT_EQ(ipRulesNs::FormatDirectionFacing(b, &text), cip::kOk);
    EXPECT_EQ(text, "+269.50M");
    b.directionRef = 'X';
    EXPECT_EQ(ipRulesNs::FormatDirectionFacing(b, &text), cip::kLocationTextMalformed);
}

}  // namespace
