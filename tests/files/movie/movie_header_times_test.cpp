// The movie, track and media header times at the byte level: each read in its box's width,
// written in place (every other byte kept), refused where the box cannot hold the value; and a
// commit's change list and write sharing one edit that follows later property changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;

// The times of the fixture's headers: mvhd (version 0), track 1's tkhd (version 0) and mdhd
// (version 1), track 2's tkhd (version 1, creation time unset).
struct Times {
    std::uint64_t movie[2] = {3700000000u, 3700000100u};
    std::uint64_t track1[2] = {3600000000u, 3600000001u};
    std::uint64_t media1[2] = {5000000000ull, 5000000002ull};
    std::uint64_t track2[2] = {0, 3600000003u};
};

std::vector<std::uint8_t> Be64(std::uint64_t v) {
    return Concat({Be32(static_cast<std::uint32_t>(v >> 32)), Be32(static_cast<std::uint32_t>(v))});
}

// A full box holding two times then filler bytes that must survive every edit.
std::vector<std::uint8_t> HeaderBox(const std::string& type, std::uint8_t version,
                                    const std::uint64_t (&times)[2], std::size_t size) {
    std::vector<std::uint8_t> payload = {version, 0, 0, 7};
    for (std::uint64_t t : times) {
        auto field = version == 1 ? Be64(t) : Be32(static_cast<std::uint32_t>(t));
        payload.insert(payload.end(), field.begin(), field.end());
    }
    for (std::size_t i = payload.size(); i < size; ++i)
        payload.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return BoxBytes(type, payload);
}

std::vector<std::uint8_t> Movie(const Times& t) {
    auto trak1 = BoxBytes("trak", Concat({HeaderBox("tkhd", 0, t.track1, 84),
                                          BoxBytes("mdia", HeaderBox("mdhd", 1, t.media1, 32))}));
    auto trak2 = BoxBytes("trak", HeaderBox("tkhd", 1, t.track2, 96));
    auto moov = BoxBytes("moov", Concat({HeaderBox("mvhd", 0, t.movie, 100), trak1, trak2}));
    return Concat({BoxBytes("ftyp", Concat({Text("isom"), Be32(0), Text("isom")})),
                   BoxBytes("mdat", {1, 2, 3, 4}), moov});
}

constexpr char16_t kMovie[] = u"/moov/mvhd";
constexpr char16_t kTrack1[] = u"/moov/trak/tkhd";
constexpr char16_t kMedia1[] = u"/moov/trak/mdia/mdhd";
constexpr char16_t kTrack2[] = u"/moov/[1]trak/tkhd";

std::u16string Created(const char16_t* box) {
    return std::u16string(box) + u"/CreationTime";
}
std::u16string Modified(const char16_t* box) {
    return std::u16string(box) + u"/ModificationTime";
}

Value Wide(std::uint64_t v) {
    return Value::Scalar(CipVT_UInt64, v);
}

class MovieHeaderTimes : public meridel_test::LeakCheckedTest {};

TEST_F(MovieHeaderTimes, ReadInTheirWidthAndWrittenInPlace) {
    std::string error;
    auto file = OpenMemory(Movie({}), "times.mp4", {}, &error);
    ASSERT_TRUE(file) << error;
    auto* m = file->Metadata();
    EXPECT_EQ(m->Find(Created(kMovie)), Value::UInt32(3700000000u));
    EXPECT_EQ(m->Find(Modified(kTrack1)), Value::UInt32(3600000001u));
    EXPECT_EQ(m->Find(Created(kMedia1)), Wide(5000000000ull));
    EXPECT_EQ(m->Find(Created(kTrack2)), Wide(0));
    EXPECT_EQ(m->Find(Modified(kTrack2)), Wide(3600000003u));
    EXPECT_FALSE(m->Contains(u"/moov/[1]trak/mdia/mdhd/CreationTime"));

    Times want;
    want.movie[0] = want.track1[0] = 3800000000u;
    want.media1[0] = 3800000000u;
    want.track2[0] = 3800000000u;
    want.media1[1] = 6000000000ull;  // a version-1 box holds a time past 2040
    for (const char16_t* box : {kMovie, kTrack1})
        ASSERT_TRUE(m->Put(Created(box), Value::UInt32(3800000000u)));
    for (const char16_t* box : {kMedia1, kTrack2})
        ASSERT_TRUE(m->Put(Created(box), Wide(3800000000u)));
    ASSERT_TRUE(m->Put(Modified(kMedia1), Wide(6000000000ull)));
    std::vector<std::uint8_t> bytes;
    Status s = Render(*file, &bytes);
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_EQ(bytes, Movie(want));
}

struct Refusal {
    const char* name;
    std::u16string path;
    std::optional<Value> value;  // nullopt: removed
    const char* message;
};

class MovieHeaderRefusals : public meridel_test::LeakCheckedTestWithParam<Refusal> {};

TEST_P(MovieHeaderRefusals, FailTheWriteNamingTheTime) {
    const Refusal& c = GetParam();
    std::string error;
    auto file = OpenMemory(Movie({}), "times.mp4", {}, &error);
    ASSERT_TRUE(file) << error;
    if (c.value)
        ASSERT_TRUE(file->Metadata()->Put(c.path, *c.value));
    else
        ASSERT_TRUE(file->Metadata()->Erase(c.path));
    std::vector<std::uint8_t> bytes;
    Status s = Render(*file, &bytes);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
    const auto lines = file->DescribeChanges();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.starts_with("layout: "); }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovieHeaderRefusals,
    ::testing::Values(
        Refusal{"PastTheVersion0Range", Created(kTrack1), Wide(0x100000000ull),
                "/moov/trak/tkhd/CreationTime: out of range of a version-0 box"},
        Refusal{"Negative", Created(kMedia1), Value::Scalar(CipVT_Int64, -5), "out of range"},
        Refusal{"Removed", Modified(kTrack2), std::nullopt, "track header time cannot be removed"},
        Refusal{"NoSuchHeader", u"/moov/[1]trak/mdia/mdhd/CreationTime", Value::UInt32(3800000000u),
                "no place for /moov/[1]trak/mdia/mdhd/CreationTime"}),
    [](const auto& p) { return std::string(p.param.name); });

// The change list and the write share one edit; a property changed after the list was made
// gives a new one, and the bytes are those of a commit that never listed its changes.
TEST_F(MovieHeaderTimes, OneEditPerCommitFollowsLaterChanges) {
    std::string error;
    auto listed = OpenMemory(Movie({}), "times.mp4", {}, &error);
    auto direct = OpenMemory(Movie({}), "times.mp4", {}, &error);
    ASSERT_TRUE(listed && direct) << error;
    ASSERT_TRUE(listed->Metadata()->Put(Created(kMovie), Value::UInt32(3800000000u)));
    const auto first = listed->DescribeChanges();
    EXPECT_EQ(first, listed->DescribeChanges());
    EXPECT_TRUE(std::any_of(first.begin(), first.end(),
                            [](const std::string& l) { return l == "layout: in place"; }));

    for (auto* m : {listed->Metadata(), direct->Metadata()}) {
        ASSERT_TRUE(m->Put(Created(kMovie), Value::UInt32(3900000000u)));
        ASSERT_TRUE(m->Put(u"/moov/udta/\u00A9xyz", Value::String(u"+35.6586+139.7454/")));
    }
    const auto second = listed->DescribeChanges();
    EXPECT_NE(first, second);
    std::vector<std::uint8_t> a, b;
    ASSERT_TRUE(Render(*listed, &a).ok());
    ASSERT_TRUE(Render(*direct, &b).ok());
    EXPECT_EQ(a, b);
    auto again = OpenMemory(a, "times.mp4", {}, &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->Metadata()->Find(Created(kMovie)), Value::UInt32(3900000000u));
    EXPECT_EQ(again->Metadata()->Find(u"/moov/udta/\u00A9xyz"),
              Value::String(u"+35.6586+139.7454/"));
}

}  // namespace
}  // namespace ipFilesNs
