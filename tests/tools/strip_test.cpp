// `strip` on metadata held in memory: the identity and location rows that reach XMP whatever the
// spelling of a property's name, the serial items of an action camera's APP6 segment, the Adobe
// segment kept where the decode needs it, an unread XMP packet; and the scan for private data
// left, on the sample files as the file host reads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "meridel_report/report.h"
#include "support/leak_check.h"

namespace {

using ipHostNs::Value;
using Bytes = std::vector<std::uint8_t>;

// Tests put properties on an object in memory, strip it and look at what is left. Each test
// creates its own objects and releases them itself.
class StripTest : public meridel_test::LeakCheckedTest {
  protected:
    // Runs strip with the given categories on metadata and returns the properties left.
    std::map<std::u16string, Value> Strip(ipHostNs::MetadataObject* metadata,
                                          const std::string& categories) {
        // Uses EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function and this one returns the map.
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
        std::uint32_t format;
        std::u16string root;
    } formats[] = {{0x30A, u"/ifd/xmp"}, {0x203, u"/app1/xmp"}, {0x614, u"/moov/udta/XMP_"}};
    // The same names are tried under each root, so a match must not depend on where a format keeps
    // its XMP.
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
        // Near misses that must stay: another property of the same array kind, and a name that
        // merely begins with a removed one. Names are therefore compared whole, not by their
        // start.
        const std::vector<std::u16string> kept = {
            x + u"/xmp:CreatorTool",
            x + u"/<xmpseq>dc:contributor/{uint=0x0001}",
            x + u"/aux:SerialNumberKind",
        };
        // The paths are plain ASCII, so narrowing each character for the failure text loses
        // nothing.
        for (const auto& p : doomed)
            ASSERT_TRUE(metadata->Put(p, Value::String(u"someone")))
                << std::string(p.begin(), p.end());
        for (const auto& p : kept)
            ASSERT_TRUE(metadata->Put(p, Value::String(u"kept")));
        const auto left = Strip(metadata, "identity,location");
        for (const auto& p : doomed) {
            // Cuts an array item's path back to the property: the search starts after the slash
            // that follows the root, so /app1/xmp/<xmpseq>dc:Creator/{uint=0x0001} becomes
            // /app1/xmp/<xmpseq>dc:Creator. A path with no further slash gives npos and stays
            // whole. Both forms must be gone, or an empty array could be left behind.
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
    // Items are a four-letter key, a type letter, an element size, a two-byte count with the high
    // byte first, and the data filled with zeros to a multiple of four. Here 1 times 3 bytes of
    // data take 4, so the item is 12 bytes long; the serial below has 5 bytes filled to 8 and is
    // 16 long.
    const Bytes firmware{'F', 'M', 'W', 'R', 'c', 1, 0, 3, 'H', 'D', '6', 0};
    const Bytes serial{'C', 'A', 'S', 'N', 'c', 1, 0, 5, 'C', '3', '2', '2', '1', 0, 0, 0};
    const Bytes mediaId{'M', 'U', 'I', 'D', 'L', 4, 0, 1, 1, 2, 3, 4};
    // Wraps items in a container whose count is their total length. Only the low byte is filled
    // in, so the items must stay below 256 bytes.
    auto device = [](Bytes items) {
        Bytes header{'D', 'E', 'V', 'C', 0, 1, 0, static_cast<std::uint8_t>(items.size())};
        return Concat({header, items});
    };
    // The container still announces 28 bytes of items but only 24 remain, so the serial item runs
    // past the end.
    Bytes cutOff = Concat({prefix, device(Concat({firmware, serial}))});
    cutOff.resize(cutOff.size() - 4);
    // Holds the same serial item behind another prefix: the prefix decides whether the segment is
    // touched, not the item.
    const Bytes otherApp6 = Concat({{'X', 'Y', 0}, serial});
    const struct {
        const char* what;
        Bytes segment;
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
            ASSERT_NE(it, left.end());
            EXPECT_EQ(it->second.bytes(), *c.after);
        } else {
            EXPECT_EQ(it, left.end());
        }
        metadata->Release();
    }
}

// The Adobe segment: "Adobe", version 100, two flag words, the colour transform.
Bytes Adobe(std::uint8_t transform) {
    return {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
}

TEST_F(StripTest, KeepsTheAdobeSegmentWhereTheDecodeNeedsIt) {
    // Transform 0 means the components are stored as they are, 1 is YCbCr and 2 is YCCK. Without
    // the segment a decoder commonly takes three components for YCbCr, so RGB would come out in
    // wrong colours, while a true YCbCr picture loses nothing.
    const struct {
        const char* what;
        std::u16string prefix;  // the picture's segments, or the thumbnail's
        std::uint8_t components;
        Bytes app14;
        bool kept;
    } cases[] = {
        {"CMYK (four components, no transform)", u"", 4, Adobe(0), true},
        {"YCCK", u"", 4, Adobe(2), true},
        {"RGB stored without a transform", u"", 3, Adobe(0), true},
        {"YCbCr: the segment goes as listed", u"", 3, Adobe(1), false},
        {"not an Adobe segment, three components", u"", 3, {'X', 'Y', 'Z'}, false},
        {"the thumbnail's CMYK segment", u"/app1/[1]ifd/image", 4, Adobe(0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(0x203);
        const std::u16string app14 = c.prefix + u"/app14";
        ASSERT_TRUE(metadata->Put(app14, Value::Bytes(c.app14)));
        // The component count is put under the same prefix as the segment, so a thumbnail is
        // judged by its own frame and not by the main picture's.
        ASSERT_TRUE(metadata->Put(c.prefix + u"/sof/sampleperpixel", Value::UInt8(c.components)));
        // The default strip: the format's privacy removal list names the segment.
        ipReportNs::Engine engine;
        const auto result = ipReportNs::Strip(engine, metadata, {});
        ASSERT_TRUE(result.ok) << result.error;
        const auto left = metadata->Properties();
        EXPECT_EQ(left.count(app14) == 1, c.kept);
        metadata->Release();
    }
}

TEST_F(StripTest, AnXmpPacketNothingWasReadFromGoesWhole) {
    const std::string packet = "<x:xmpmeta><rdf:RDF><aux:SerialNumber>42</aux:SerialNumber>";
    // The packet text is the same in both passes. Only the property put in the second one marks it
    // as read.
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "a packet with properties read" : "a packet nothing was read from");
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(0x203);
        metadata->SetPacket(packet);
        if (readable) {
            ASSERT_TRUE(metadata->Put(u"/app1/xmp/xmp:Rating", Value::String(u"3")));
        }
        // Only descriptions are asked for, yet the unread packet must go: with no properties
        // known, nothing in it can be taken out singly.
        Strip(metadata, "description");
        // A packet that is absent and one that is empty count alike here.
        EXPECT_EQ(metadata->Packet().value_or("").empty(), !readable);
        metadata->Release();
    }
}

// Lines of the scan that start with "class: what".
std::size_t CountLines(const std::vector<std::string>& left, const std::string& start) {
    return std::count_if(left.begin(), left.end(),
                         [&](const std::string& l) { return l.starts_with(start); });
}

TEST_F(StripTest, ScanSearchesThePacketTextInAnyEncodingOnceWritten) {
    const std::string text =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description xmlns:a='aux'"
        " xmp:CreatorTool='cam' a:SerialNumber='42'><dc:creator/>"
        "<Iptc4xmpCore:CreatorContactInfo/></rdf:Description></rdf:RDF></x:xmpmeta>";
    // Little-endian UTF-16 without a byte order mark: the text is ASCII, so each character is its
    // own byte followed by a zero.
    std::string utf16;
    for (char ch : text) {
        utf16.push_back(ch);
        utf16.push_back('\0');
    }
    // A request with no categories chosen: the scan then covers identity, location and description
    // alike.
    const ipReportNs::StripRequest all;
    for (const std::string& packet : {text, utf16}) {
        ipHostNs::MetadataObject* metadata = ipHostNs::CreateMetadataObject(0x203);
        metadata->SetPacket(packet);
        // The last argument says the metadata is as written to a file, which is when the packet
        // text itself is searched. Both encodings must give the same two lines.
        const auto written = ipReportNs::PrivateLeft(*metadata, all, true);
        // The serial attribute (another prefix) and dc:creator; not rdf:Description,
        // xmp:CreatorTool, a namespace declaration or CreatorContactInfo.
        EXPECT_EQ(written.size(), 2u) << ::testing::PrintToString(written);
        EXPECT_EQ(CountLines(written, "identity: XMP a:SerialNumber"), 1u);
        EXPECT_EQ(CountLines(written, "identity: XMP dc:creator"), 1u);
        // In memory the packet is the loaded one, not yet rewritten: not searched.
        EXPECT_TRUE(ipReportNs::PrivateLeft(*metadata, all, false).empty());
        metadata->Release();
    }
}

std::unique_ptr<ipFilesNs::File> OpenSample(const std::filesystem::path& path) {
    std::string error;
    // Gives null after a failed open, with the error already reported, so callers must check
    // before they use the file.
    auto file = ipReportNs::OpenFile(path, {}, &error);
    EXPECT_TRUE(file) << error;
    return file;
}

TEST_F(StripTest, ScanFindsEveryClassInTheSamplesAndNothingAfterAStrip) {
    const std::filesystem::path samples = MERIDEL_EXAMPLES_DIR "/files";
    // The expected texts are a lower limit: each must start at least one line, and the scan may
    // give more.
    const struct {
        const char* name;
        std::vector<std::string> expected;  // "class: what" starts of lines the scan must give
    } cases[] = {
        {"photo.jpg",
         {"location: GPS tag at /app1/ifd/gps/", "location: XMP property at /app1/xmp/",
          "identity: body serial number", "identity: lens serial number",
          "identity: camera owner name", "identity: artist at /app1/ifd/{uint=0x013b}",
          "identity: IPTC by-line", "identity: XMP property at /app1/xmp/<xmpseq>dc:creator",
          "description: image description", "description: user comment",
          "description: IPTC keywords", "description: IPTC caption", "description: JPEG comment",
          "description: XMP property at /app1/xmp/<xmpbag>dc:subject",
          "description: XMP property at /app1/xmp/<xmpalt>dc:description"}},
        {"photo.tif",
         {"location: GPS tag at /ifd/gps/", "identity: body serial number",
          "description: XMP property at /ifd/xmp/<xmpbag>dc:subject"}},
        {"photo.dng", {"identity: DNG camera serial number", "location: GPS tag"}},
        {"movie.mov", {"location: QuickTime location key", "description: XMP property"}},
        {"movie.mp4", {"location: 3GPP location"}},
        {"android.mp4", {"location: user-data position"}},
    };
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const auto out = std::filesystem::temp_directory_path() /
                     ("meridel-strip-scan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(out);
    ipReportNs::Engine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the sample before StripFile opens the same path.
            auto file = OpenSample(samples / c.name);
            ASSERT_TRUE(file);
            const auto left = ipReportNs::PrivateLeft(*file->Metadata(), {}, true);
            for (const std::string& start : c.expected)
                EXPECT_GE(CountLines(left, start), 1u)
                    << start << " in " << ::testing::PrintToString(left);
            // Only the classes asked for are searched.
            ipReportNs::StripRequest location;
            std::string error;
            ASSERT_TRUE(ipReportNs::ParseStripCategories("location", &location, &error));
            for (const std::string& line :
                 ipReportNs::PrivateLeft(*file->Metadata(), location, true))
                EXPECT_TRUE(line.starts_with("location: ")) << line;
        }
        ipReportNs::WriteOptions write;
        // Output sends the result to a new file, so the sample itself stays as it is for later
        // runs.
        write.target.kind = ipFilesNs::EditTarget::Kind::Output;
        write.target.output = out / c.name;
        const auto result = ipReportNs::StripFile(engine, samples / c.name, {}, write);
        // Both flags are needed, since the next step opens the file that was written.
        ASSERT_TRUE(result.ok && result.written) << result.error;
        // Opened again from disk, so the scan judges the bytes written and not the metadata in
        // memory.
        auto stripped = OpenSample(out / c.name);
        ASSERT_TRUE(stripped);
        // Compared with an empty list rather than tested with empty(), so a failure prints the
        // lines that were left.
        EXPECT_EQ(ipReportNs::PrivateLeft(*stripped->Metadata(), {}, true),
                  std::vector<std::string>());
    }
    std::filesystem::remove_all(out);
}

}  // namespace
