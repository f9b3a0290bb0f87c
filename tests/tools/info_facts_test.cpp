// `info` on metadata held in memory: every EXIF orientation code with its rotation, the capture
// time the same in any process time zone, a sidecar's position and time from its XMP, and the
// regions of the forms the policy's record does not read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "meridel_report/report.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;
// Format codes for CreateMetadataObject. The paths put on an object have to suit its format: a
// JPEG's directories lie under /app1/ifd, a sidecar's properties under /ifd/xmp.
constexpr std::uint32_t kJpeg = 0x203;
constexpr std::uint32_t kSidecar = 0x30F;

class InfoFactsTest : public meridel_test::LeakCheckedTest {
  protected:
    // Builds a new engine for each report. The metadata stays the caller's, which reads the report
    // and then calls Release.
    ipReportNs::Json InfoOf(ipHostNs::MetadataObject* metadata) {
        ipReportNs::Engine engine;
        return ipReportNs::Info(engine, metadata, "test", "test");
    }
};

TEST_F(InfoFactsTest, EveryOrientationCodeWithItsRotation) {
    // Indexed by the orientation code itself, so entry 0 is only filler. The mirrored codes 2, 4,
    // 5 and 7 give just their turn: 6 and 7 both report 90, and only the orientation field tells
    // them apart.
    const int rotation[] = {0, 0, 0, 180, 180, 270, 90, 90, 270};
    for (int code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(kJpeg);
        ASSERT_TRUE(metadata->Put(u"/app1/ifd/{uint=0x0112}",
                                  Value::UInt16(static_cast<std::uint16_t>(code))));
        const auto r = InfoOf(metadata);
        EXPECT_EQ(r["orientation"], code);
        EXPECT_EQ(r["rotation"], rotation[code]);
        metadata->Release();
    }
}

// Sets TZ for a scope and restores it.
class ScopedZone {
  public:
    explicit ScopedZone(const char* zone) {
        // Copies the text at once, because the pointer from getenv may no longer hold the old
        // value after setenv.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A zone that was not set before is removed again, since an empty TZ is not the same as none.
    // The tzset call makes the C library take up the restored value.
    ~ScopedZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    // Empty when TZ was not set at all, which the destructor must tell from a set value.
    std::optional<std::string> old_;
};

TEST_F(InfoFactsTest, CaptureTimeIsTheClockReadingInAnyProcessZone) {
    // One zone without an offset, one west and one east of UTC by a half-hour offset. A conversion
    // through the process zone would show: 22:53:51 read as New York time and written as UTC would
    // become 02:53:51 on the next day.
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        // Must be in place before the report is made. It ends with each pass, so the old zone also
        // comes back when an ASSERT leaves the test early.
        ScopedZone scoped(zone);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(kJpeg);
        ASSERT_TRUE(
            metadata->Put(u"/app1/ifd/exif/{uint=0x9003}", Value::String(u"2023:10:14 22:53:51")));
        const auto r = InfoOf(metadata);
        EXPECT_EQ(r["capture_time"], "2023-10-14T22:53:51");
        // The record holds no zone: its reading is named local, never UTC.
        EXPECT_EQ(r["records"]["capture-time"]["local clock"], "2023-10-14 22:53:51 local");
        metadata->Release();
    }
}

TEST_F(InfoFactsTest, ASidecarGivesItsXmpPositionAndTime) {
    // Degrees are summed from the comma-separated parts, and S or W makes them negative.
    // 33,30.000000S is 33 + 30/60 = 33.5, so -33.5; 2,17,40W is 2 + 17/60 + 40/3600 = 2.294444, so
    // -2.294444.
    const struct {
        const char* what;
        std::u16string latitude, longitude;
        double lat, lon;
    } cases[] = {
        {"degrees and decimal minutes", u"33,30.000000S", u"151,15.000000E", -33.5, 151.25},
        {"degrees, minutes and seconds", u"48,51,30N", u"2,17,40W", 48.858333, -2.294444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(kSidecar);
        ASSERT_TRUE(metadata->Put(u"/ifd/xmp/exif:GPSLatitude", Value::String(c.latitude)));
        ASSERT_TRUE(metadata->Put(u"/ifd/xmp/exif:GPSLongitude", Value::String(c.longitude)));
        // The altitude is a fraction held as text, 12000/1000 = 12, and the reference 1 on the
        // next line means below sea level, hence the -12 expected.
        ASSERT_TRUE(metadata->Put(u"/ifd/xmp/exif:GPSAltitude", Value::String(u"12000/1000")));
        ASSERT_TRUE(metadata->Put(u"/ifd/xmp/exif:GPSAltitudeRef", Value::String(u"1")));
        ASSERT_TRUE(metadata->Put(u"/ifd/xmp/exif:DateTimeOriginal",
                                  Value::String(u"2022-01-02T03:04:05")));
        const auto r = InfoOf(metadata);
        ASSERT_TRUE(r["gps"].is_object()) << r.dump();
        EXPECT_NEAR(r["gps"]["latitude"].get<double>(), c.lat, 1e-6);
        EXPECT_NEAR(r["gps"]["longitude"].get<double>(), c.lon, 1e-6);
        EXPECT_NEAR(r["gps"]["altitude"].get<double>(), -12.0, 1e-9);
        EXPECT_EQ(r["capture_time"], "2022-01-02T03:04:05");
        metadata->Release();
    }
}

TEST_F(InfoFactsTest, TheSerialFromEverySourceTheFileHas) {
    // Each path is put alone on a new object, so every source must be enough by itself and none
    // can hide behind another.
    const struct {
        const char* what;
        std::u16string path;
    } sources[] = {
        {"EXIF BodySerialNumber", u"/app1/ifd/exif/{uint=0xa431}"},
        {"BodySerialNumber put in IFD0", u"/app1/ifd/{uint=0xa431}"},
        {"the DNG camera serial", u"/app1/ifd/{uint=0xc62f}"},
        {"XMP aux:SerialNumber", u"/app1/xmp/aux:SerialNumber"},
        {"a maker note's serial", u"/app1/ifd/exif/makernote-nikon3/{uint=0x001d}"},
    };
    for (const auto& c : sources) {
        SCOPED_TRACE(c.what);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(kJpeg);
        // The trailing blank is part of the test: the report must give the serial trimmed.
        ASSERT_TRUE(metadata->Put(c.path, Value::String(u"SN-42 ")));
        EXPECT_EQ(InfoOf(metadata)["serial"], "SN-42");
        metadata->Release();
    }
    // With no source at all the serial is null, not an empty string.
    ipHostNs::MetadataObject* none = ipHostNs::CreateMetadataObject(kJpeg);
    EXPECT_TRUE(InfoOf(none)["serial"].is_null());
    none->Release();
}

// A raw file the policy's exposure lists do not serve: the values come from its EXIF directory.
TEST_F(InfoFactsTest, RawExposureFromTheExifDirectory) {
    constexpr std::uint32_t kRaw = 0x110;
    ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(kRaw);
    // The EXIF tags in order are exposure time, f-number, ISO speed, exposure bias and flash.
    // Fractions come out divided, so 80/10 is reported as 8.0 and -2/3 keeps its sign, while the
    // flash value is passed on as the plain code 16.
    ASSERT_TRUE(metadata->Put(u"/ifd/exif/{uint=0x829a}", Value::URational(1, 15)));
    ASSERT_TRUE(metadata->Put(u"/ifd/exif/{uint=0x829d}", Value::URational(80, 10)));
    ASSERT_TRUE(metadata->Put(u"/ifd/exif/{uint=0x8827}", Value::UInt16(400)));
    ASSERT_TRUE(metadata->Put(u"/ifd/exif/{uint=0x9204}", Value::SRational(-2, 3)));
    ASSERT_TRUE(metadata->Put(u"/ifd/exif/{uint=0x9209}", Value::UInt16(16)));
    // Copies the exposure part out, so it outlives the temporary report it is taken from.
    const auto x = InfoOf(metadata)["exposure"];
    ASSERT_TRUE(x.is_object());
    EXPECT_NEAR(x["time"].get<double>(), 1.0 / 15, 1e-6);
    EXPECT_NEAR(x["f_number"].get<double>(), 8.0, 1e-9);
    EXPECT_EQ(x["iso"], 400);
    EXPECT_NEAR(x["bias"].get<double>(), -2.0 / 3, 1e-6);
    EXPECT_EQ(x["flash"], 16);
    // No focal length was put: a missing value is null and does not cost the report the others.
    EXPECT_TRUE(x["focal_length"].is_null());
    metadata->Release();
}

// Regions the policy's record does not read: an MWG list held as a Seq, and Microsoft Photo
// rectangles (top-left corner and size) turned to the area's centre. A list whose items cannot
// be read as normalised areas gives no region rather than a wrong one.
TEST_F(InfoFactsTest, RegionsFromASeqListAndMicrosoftPhotoRectangles) {
    // A full path is list, item number, area and field name, as in mwg + {uint=0x0001} + area + x.
    // The item number is what ties the fields of one region together.
    const std::u16string mwg = u"/app1/xmp/<xmpstruct>mwg-rs:Regions/<xmpseq>mwg-rs:RegionList/";
    const std::u16string mp = u"/app1/xmp/<xmpstruct>MP:RegionInfo/<xmpbag>MPRI:Regions/";
    const std::u16string area = u"/<xmpstruct>mwg-rs:Area/stArea:";
    using Props = std::vector<std::pair<std::u16string, std::u16string>>;
    // In rows with a count of 0 the remaining columns are not looked at. A null name means the
    // report must hold null there. The rectangle 0.1, 0.2, 0.4, 0.6 has its centre at x = 0.1 +
    // 0.4/2 = 0.3 and y = 0.2 + 0.6/2 = 0.5. The last row describes that same area in both forms
    // and expects one region, so the copies must not be listed twice.
    const struct {
        const char* what;
        Props props;
        std::size_t count;
        const char* name;
        const char* type;
        double x, y, w, h;
    } cases[] = {
        {"a Seq list",
         {{mwg + u"{uint=0x0001}" + area + u"x", u"0.5"},
          {mwg + u"{uint=0x0001}" + area + u"y", u"0.25"},
          {mwg + u"{uint=0x0001}" + area + u"w", u"0.2"},
          {mwg + u"{uint=0x0001}" + area + u"h", u"0.1"},
          {mwg + u"{uint=0x0001}" + area + u"unit", u"normalized"},
          {mwg + u"{uint=0x0001}/mwg-rs:Type", u"Pet"},
          {mwg + u"{uint=0x0001}/mwg-rs:Name", u"Rex"}},
         1,
         "Rex",
         "Pet",
         0.5,
         0.25,
         0.2,
         0.1},
        {"an area in pixels",
         {{mwg + u"{uint=0x0001}" + area + u"x", u"50"},
          {mwg + u"{uint=0x0001}" + area + u"y", u"25"},
          {mwg + u"{uint=0x0001}" + area + u"w", u"20"},
          {mwg + u"{uint=0x0001}" + area + u"h", u"10"},
          {mwg + u"{uint=0x0001}" + area + u"unit", u"pixel"}},
         0,
         nullptr,
         nullptr,
         0,
         0,
         0,
         0},
        {"a Microsoft Photo rectangle",
         {{mp + u"{uint=0x0001}/MPReg:Rectangle", u"0.1, 0.2, 0.4, 0.6"},
          {mp + u"{uint=0x0001}/MPReg:PersonDisplayName", u"Ann"}},
         1,
         "Ann",
         "Face",
         0.3,
         0.5,
         0.4,
         0.6},
        {"a rectangle of three numbers, and one with a word",
         {{mp + u"{uint=0x0001}/MPReg:Rectangle", u"0.1, 0.2, 0.4"},
          {mp + u"{uint=0x0002}/MPReg:Rectangle", u"0.1, 0.2, 0.4, 0.6, x"}},
         0,
         nullptr,
         nullptr,
         0,
         0,
         0,
         0},
        {"MWG areas preferred to their Microsoft Photo copies",
         {{mp + u"{uint=0x0001}/MPReg:Rectangle", u"0.1, 0.2, 0.4, 0.6"},
          {mwg + u"{uint=0x0001}" + area + u"x", u"0.3"},
          {mwg + u"{uint=0x0001}" + area + u"y", u"0.5"},
          {mwg + u"{uint=0x0001}" + area + u"w", u"0.4"},
          {mwg + u"{uint=0x0001}" + area + u"h", u"0.6"}},
         1,
         nullptr,
         "Face",
         0.3,
         0.5,
         0.4,
         0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(kJpeg);
        for (const auto& [path, text] : c.props)
            ASSERT_TRUE(metadata->Put(path, Value::String(text)));
        const auto regions = InfoOf(metadata)["regions"];
        // An ASSERT, because the code below reads regions[0], which exists only if the count is
        // right.
        ASSERT_EQ(regions.size(), c.count) << regions.dump();
        if (c.count == 1) {
            const auto& r = regions[0];
            if (c.name)
                EXPECT_EQ(r["name"], c.name);
            else
                EXPECT_TRUE(r["name"].is_null());
            // Rows that put no type still expect Face, the type reported when the metadata names
            // none.
            EXPECT_EQ(r["type"], c.type);
            EXPECT_NEAR(r["x"].get<double>(), c.x, 1e-6);
            EXPECT_NEAR(r["y"].get<double>(), c.y, 1e-6);
            EXPECT_NEAR(r["w"].get<double>(), c.w, 1e-6);
            EXPECT_NEAR(r["h"].get<double>(), c.h, 1e-6);
        }
        metadata->Release();
    }
}

}  // namespace
