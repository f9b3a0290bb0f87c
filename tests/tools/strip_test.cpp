// `strip` on metadata held in memory: the identity and location rows that reach XMP whatever the
// spelling of a property's name, and the serial items of an action camera's APP6 segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meridel_report/report.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;
using Bytes = std::vector<std::uint8_t>;

// The helper reports with EXPECT because ASSERT needs a void function, so after a failed strip it
// still returns the properties, and the caller's checks run on them.
class StripTest : public meridel_test::LeakCheckedTest {
  protected:
    // Runs strip with the given categories on metadata and returns the properties left.
    std::map<std::u16string, Value> Strip(ipHostNs::MetadataObject* metadata,
                                          const std::string& categories) {
        // A new engine and request for each call, so categories chosen for one case cannot reach
        // the next.
        ipReportNs::Engine engine;
        ipReportNs::StripRequest request;
        std::string error;
        EXPECT_TRUE(ipReportNs::ParseStripCategories(categories, &request, &error)) << error;
        const auto result = ipReportNs::Strip(engine, metadata, request);
        EXPECT_TRUE(result.ok) << result.error;
        return metadata->Properties();
    }
};

TEST_F(StripTest, XmpRowsMatchPropertyNamesWithoutCaseOrArrayKind) {
    // The XMP root of a TIFF, a JPEG and a QuickTime movie.
    const struct {
        // The roots differ in depth and spelling, so the test below may not assume a fixed prefix
        // length.
        std::uint32_t format;
        std::u16string root;
    } formats[] = {{0x30A, u"/ifd/xmp"}, {0x203, u"/app1/xmp"}, {0x614, u"/moov/udta/XMP_"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(f.format);
        const std::u16string& x = f.root;
        const std::vector<std::u16string> doomed = {
            x + u"/<xmpseq>dc:Creator/{uint=0x0001}",  // the table says <xmpseq>dc:creator
            x + u"/<xmpbag>dc:CREATOR/{uint=0x0001}",  // another array kind, shouted
            x + u"/aux:serialNumber",
            x + u"/Exif:GPSLatitude",  // a location row
        };
        // Near misses that must stay: creator and serialNumber each begin one of these names when
        // case is ignored, so a row has to match the whole name and not its start.
        const std::vector<std::u16string> kept = {
            x + u"/xmp:CreatorTool",
            x + u"/<xmpseq>dc:contributor/{uint=0x0001}",
            x + u"/aux:SerialNumberKind",
        };
        // ASSERT, because a property that was never stored would later look like one that was
        // removed. Building the message narrows each unit to a char, which suits these ASCII
        // paths.
        for (const auto& p : doomed)
            ASSERT_TRUE(metadata->Put(p, Value::String(u"someone")))
                << std::string(p.begin(), p.end());
        for (const auto& p : kept)
            ASSERT_TRUE(metadata->Put(p, Value::String(u"kept")));
        const auto left = Strip(metadata, "identity,location");
        for (const auto& p : doomed) {
            // Cuts an array item back to its array property. With the root /ifd/xmp of 8 units the
            // search starts at 9, past the slash behind the root, and stops at the slash before
            // {uint=0x0001}. A plain property has no such slash, so find gives npos and top is the
            // whole path.
            const std::u16string top = p.substr(0, p.find(u'/', x.size() + 1));
            EXPECT_FALSE(left.count(top) || left.count(p)) << std::string(p.begin(), p.end());
        }
        for (const auto& p : kept)
            EXPECT_TRUE(left.count(p)) << std::string(p.begin(), p.end());
        metadata->Release();
    }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(StripTest, IdentityTakesTheSerialItemsOutOfAnActionCameraSegment) {
    const Bytes prefix{'G', 'o', 'P', 'r', 'o', 0};
    const Bytes firmware{'F', 'M', 'W', 'R', 'c', 1, 0, 3, 'H', 'D', '6', 0};
    const Bytes serial{'C', 'A', 'S', 'N', 'c', 1, 0, 5, 'C', '3', '2', '2', '1', 0, 0, 0};
    const Bytes mediaId{'M', 'U', 'I', 'D', 'L', 4, 0, 1, 1, 2, 3, 4};
    // Wraps items in a DEVC header whose last byte is their length, so they must stay below 256
    // bytes. The first case goes from 40 bytes (12 + 16 + 12) to the 12 of firmware alone, and the
    // expected segment is built with that new length.
    auto device = [](Bytes items) {
        Bytes header{'D', 'E', 'V', 'C', 0, 1, 0, static_cast<std::uint8_t>(items.size())};
        return Concat({header, items});
    };
    Bytes cutOff = Concat({prefix, device(Concat({firmware, serial}))});
    // The header still announces 28 bytes of items while only 24 follow.
    cutOff.resize(cutOff.size() - 4);
    // Holds the same serial item behind another prefix, so only the prefix can save it.
    const Bytes otherApp6 = Concat({{'X', 'Y', 0}, serial});
    const struct {
        const char* what;
        Bytes segment;
        // No value means that the whole property must be gone.
        std::optional<Bytes> after;
    } cases[] = {
        {"serial and media id removed, the container resized",
         Concat({prefix, device(Concat({firmware, serial, mediaId}))}),
         Concat({prefix, device(firmware)})},
        {"a block that does not parse: the segment goes", cutOff, std::nullopt},
        {"another writer's APP6 is left alone", otherApp6, otherApp6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(0x203);
        ASSERT_TRUE(metadata->Put(u"/app6", Value::Bytes(c.segment)));
        const auto left = Strip(metadata, "identity");
        const auto it = left.find(u"/app6");
        if (c.after) {
            // ASSERT, since the next line dereferences the iterator.
            ASSERT_NE(it, left.end());
            EXPECT_EQ(it->second.bytes(), *c.after);
        } else {
            EXPECT_EQ(it, left.end());
        }
        metadata->Release();
    }
}

}  // namespace
