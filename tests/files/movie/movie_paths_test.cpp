// Every source path of every rule list for the movie formats (0x614 with its sub-keys, 0x816),
// walked against a movie written with all of them: each movie path is answered after a write
// and a fresh read, the thumbnail's EXIF and the XMP properties included. Paths of other
// formats' layouts (/ImageProp, /app1, /sof) are not in a movie.
#include <gtest/gtest.h>

#include <set>

#include "files/movie/movie_test_support.h"
#include "meridel/records/rule_table.h"
#include "meridel_files/file_host.h"
#include "movie/text_codec.h"
#include "support/leak_check.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;

// Source paths by canonical path, with the value types the sources accept.
std::map<std::u16string, std::uint32_t> ListSourcePaths(std::uint32_t format,
                                                        std::uint32_t subKey) {
    std::map<std::u16string, std::uint32_t> paths;
    for (const meridel::tables::DispatchEntry& e : meridel::tables::BuiltInDispatchTable()) {
        if (e.format != 0 && (format & e.formatMask) != e.format) continue;
        if (e.subKey != 0 && (subKey & e.subKeyMask) != e.subKey) continue;
        for (const auto* r = e.list; r->opcode != meridel::tables::kOpEndList; ++r)
            if (r->opcode == meridel::tables::kOpSource && r->path)
                if (auto canonical = ipHostNs::CanonicalPath(r->path, format))
                    paths[*canonical] |= r->typeMask;
    }
    return paths;
}

// The movie paths the rule callbacks use beside the lists' sources.
std::set<std::u16string> CallbackPaths(std::uint32_t format) {
    std::set<std::u16string> paths = {u"/moov/udta", u"/moov/udta/urat/StarRating"};
    const std::u16string vkfb = format == 0x816 ? u"/moov/uuid/VKOP/VKFB" : u"/moov/udta/VKOP/VKFB";
    for (const char16_t* field : {u"", u"/Version", u"/UID", u"/NextID", u"/PreID"})
        paths.insert(vkfb + field);
    if (format == 0x614) {
        for (const char16_t* key : {u"location.ISO6709", u"location.date", u"direction.facing"})
            paths.insert(u"/moov/meta/ilst['key:com.apple.quicktime." + std::u16string(key) +
                         u"']");
    } else {
        for (const char16_t* field :
             {u"", u"/Latitude", u"/Longitude", u"/Altitude", u"/Language", u"/Version", u"/Flags",
              u"/Name", u"/Role", u"/Astronomical_body", u"/Additional_notes"})
            paths.insert(u"/moov/udta/loci" + std::u16string(field));
    }
    return paths;
}

// A JPEG of 64 x 48 pixels as far as its frame header goes.
const std::vector<std::uint8_t> kThumbnail = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00,
                                              0x30, 0x00, 0x40, 0x03, 0x01, 0x22, 0x00, 0x02,
                                              0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};

// What the movie host stores, with a value of each path's type.
std::map<std::u16string, Value> Everything(std::uint32_t format) {
    const std::u16string root = format == 0x816 ? u"/moov/uuid" : u"/moov/udta";
    const std::u16string key = u"/moov/meta/ilst['key:com.apple.quicktime.";
    return {
        {key + u"location.ISO6709']", Value::String(u"+35.6586+139.7454+040.000/")},
        {key + u"location.date']", Value::String(u"2020-06-01T12:30:45Z")},
        {key + u"direction.facing']", Value::String(u"123.64")},
        {key + u"location.name']", Value::String(u"Tokyo")},
        {key + u"rating.user']", Value::Float(4)},
        {u"/moov/udta/loci/Version", Value::UInt8(0)},
        {u"/moov/udta/loci/Flags", Value::UInt32(0)},
        {u"/moov/udta/loci/Language", Value::UInt16(0x15C7)},
        {u"/moov/udta/loci/Name", Value::String(u"Tokyo Tower")},
        {u"/moov/udta/loci/Role", Value::UInt8(0)},
        {u"/moov/udta/loci/Longitude", Value::UInt32(9158353)},
        {u"/moov/udta/loci/Latitude", Value::UInt32(2336910)},
        {u"/moov/udta/loci/Altitude", Value::UInt32(40u << 16)},
        {u"/moov/udta/loci/Astronomical_body", Value::String(u"earth")},
        {u"/moov/udta/loci/Additional_notes", Value::String(u"Minato")},
        {u"/moov/udta/urat/StarRating", Value::UInt8(40)},
        {u"/moov/udta/\u00A9xyz", Value::String(u"+35.6586+139.7454/")},
        {u"/moov/udta/auth", Value::String(u"Somebody")},
        {u"/moov/mvhd/CreationTime", Value::UInt32(3700000000u)},
        // The lists read the maker boxes in either place; this movie has both.
        {u"/moov/udta/VKTH/VKDA", Value::Bytes(kThumbnail)},
        {u"/moov/uuid/VKTH/VKDA", Value::Bytes(kThumbnail)},
        {u"/moov/udta/VKCV",
         Value::Bytes({'V', 'a', 'r', 'e', 'k', 'A', 'V', 'C', '0', '0', '1', '0'})},
        {u"/moov/uuid/VKCV",
         Value::Bytes({'V', 'a', 'r', 'e', 'k', 'A', 'V', 'C', '0', '0', '2', '0'})},
        {root + u"/VKOP/VKFB/Version", Value::UInt32(1)},
        {root + u"/VKOP/VKFB/UID", Value::Bytes(std::vector<std::uint8_t>(16, 0x6A))},
        {root + u"/VKOP/VKFB/NextID", Value::Bytes(std::vector<std::uint8_t>(8, 0x01))},
        {root + u"/VKOP/VKFB/PreID", Value::Bytes(std::vector<std::uint8_t>(16, 0x02))},
    };
}

// A value a source with this type mask accepts; arrays long enough for the element selectors
// of the maker-note tags ([127], [130]).
Value ExifValue(std::uint32_t mask, bool elements) {
    using namespace meridel::tables::layout;
    if (elements) {
        const std::uint16_t base = (mask & (kTypeUInt16 | arrayOf(kTypeUInt16))) ? CipVT_UInt16
                                   : (mask & (kTypeInt16 | arrayOf(kTypeInt16))) ? CipVT_Int16
                                                                                 : CipVT_UInt32;
        return Value::Array(base, std::vector<std::uint64_t>(131, 7));
    }
    if (mask & kTypeString) return Value::String(u"x");
    if (mask & arrayOf(kTypeURational))
        return Value::Array(CipVT_URational, {1ull << 32 | 1, 2ull << 32 | 1, 3ull << 32 | 1});
    if (mask & kTypeURational) return Value::URational(5, 2);
    if (mask & arrayOf(kTypeUInt16))
        return Value::Array(CipVT_UInt16, std::vector<std::uint64_t>(131, 7));
    if (mask & kTypeUInt16) return Value::UInt16(1);
    if (mask & arrayOf(kTypeUInt8)) return Value::Array(CipVT_UInt8, {2, 3, 0, 0});
    if (mask & kTypeUInt8) return Value::UInt8(1);
    if (mask & (kTypeUInt32 | kTypeInt32)) return Value::UInt32(100);
    if (mask & kTypeSRational) return Value::SRational(-1, 3);
    return Value::Bytes({'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'});
}

struct PathCase {
    const char* sample;
    std::uint32_t format;
    std::vector<std::uint32_t> subKeys;
};

class MoviePaths : public meridel_test::LeakCheckedTestWithParam<PathCase> {};

TEST_P(MoviePaths, EverySourcePathOfTheListsIsAnswered) {
    const auto& c = GetParam();
    TempDir dir;
    std::string error;
    auto file = Open(std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files" / c.sample, {}, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->Format(), c.format);
    const auto everything = Everything(c.format);
    for (const auto& [path, value] : everything)
        ASSERT_TRUE(file->Metadata()->Put(path, value));
    // The thumbnail's EXIF tags the lists read, each with a value of a type its source takes
    // (an array where a source reads elements of it).
    std::map<std::u16string, std::pair<std::uint32_t, bool>> exifTags;
    for (std::uint32_t subKey : c.subKeys)
        for (const auto& [path, mask] : ListSourcePaths(c.format, subKey)) {
            if (path.find(u"/VKTH/VKDA/app1/") == std::u16string::npos) continue;
            auto end = path.rfind(u'}');
            if (end == std::u16string::npos) continue;  // a directory
            auto& tag = exifTags[path.substr(0, end + 1)];
            tag.first |= mask;
            tag.second = tag.second || end + 1 < path.size();
        }
    for (const auto& [path, tag] : exifTags)
        ASSERT_TRUE(file->Metadata()->Put(path, ExifValue(tag.first, tag.second)))
            << movie::Utf8String(path);
    // The XMP properties the lists read, as text.
    const std::u16string xmp = *ipHostNs::CanonicalPath(u"/$(XMP)", c.format);
    for (std::uint32_t subKey : c.subKeys)
        for (const auto& [path, mask] : ListSourcePaths(c.format, subKey))
            if (path.rfind(xmp + u"/", 0) == 0) {
                ASSERT_TRUE(file->Metadata()->Put(path, Value::String(u"x")));
            }
    file->Metadata()->SetPacket(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
        "xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?>");
    auto out = dir / c.sample;
    Status saved = Save(*file, {.output = out});
    ASSERT_TRUE(saved.ok()) << saved.message;
    auto movie = Open(out, {}, &error);
    ASSERT_TRUE(movie) << error;
    auto* metadata = movie->Metadata();
    for (const auto& [path, value] : everything) {
        if (path.ends_with(u"/VKTH/VKDA")) continue;  // now holds the EXIF set below it
        EXPECT_EQ(metadata->Find(path), value) << movie::Utf8String(path);
    }
    EXPECT_EQ(metadata->Find(u"/moov/udta/VKTH/VKDA/sof/width"), Value::UInt16(64));
    EXPECT_EQ(metadata->Find(u"/moov/uuid/VKTH/VKDA/sof/height"), Value::UInt16(48));

    std::size_t answered = 0;
    std::set<std::u16string> otherFormats;
    std::map<std::u16string, std::uint32_t> walked;
    for (const auto& p : CallbackPaths(c.format))
        walked[p] = 0;
    for (std::uint32_t subKey : c.subKeys)
        for (const auto& [path, mask] : ListSourcePaths(c.format, subKey))
            walked[path] |= mask;
    {
        for (const auto& [path, mask] : walked) {
            const auto p = std::u16string_view(path);
            if (p.rfind(u"/moov", 0) != 0) {
                otherFormats.insert(path);  // /ImageProp, /app1, /sof: not in a movie
            } else {
                EXPECT_TRUE(metadata->Contains(path)) << movie::Utf8String(path);
                ++answered;
            }
        }
    }
    // Every path of another format's layout is refused by the movie's path model or absent.
    for (const auto& path : otherFormats)
        EXPECT_FALSE(metadata->Contains(path)) << movie::Utf8String(path);
    std::printf("[ %s ] answered %zu movie paths; not held: %zu paths of other formats\n", c.sample,
                answered, otherFormats.size());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MoviePaths,
    ::testing::Values(PathCase{"movie-tail.mov", 0x614, {0, 0x80000327, 0x80000404}},
                      PathCase{"movie-faststart.mp4", 0x816, {0}}),
    [](const auto& test) { return std::to_string(test.param.format); });

}  // namespace
}  // namespace ipFilesNs
