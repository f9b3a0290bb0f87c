// A block container under the still host: its EXIF stream and XMP packet are read at the TIFF
// family's paths, an edit re-encodes only the block it touches and hands it to the container,
// and the read-back check reads the result through the same codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "exiv2/exif_io.h"
#include "files/still/still_builder.h"
#include "still/block_container.h"
#include "still/still_file.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ipFilesNs::Status;
using ipHostNs::Value;

// A container of its own: "BLKS", then the EXIF stream and the packet, each after its 32-bit
// length (0 for none).
void PutBlock(Bytes* out, const Bytes& block) {
    // The length goes out low byte first: a block of 300 bytes starts with 2C 01 00 00. An empty
    // block is just four zero bytes.
    const auto n = static_cast<std::uint32_t>(block.size());
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out->insert(out->end(), block.begin(), block.end());
}

Bytes Container(const Bytes& exif, const std::string& xmp) {
    Bytes out = {'B', 'L', 'K', 'S'};
    PutBlock(&out, exif);
    PutBlock(&out, Bytes(xmp.begin(), xmp.end()));
    return out;
}

// A minimal container that also works as a probe: Write copies each request it gets into `seen_`,
// where the tests can see which blocks were passed as changed. Read and Write use the same layout
// as Container, so output can be compared byte for byte.
class TestContainer final : public ipFilesNs::BlockContainer {
  public:
    explicit TestContainer(ipFilesNs::BlockWrite* seen) : seen_(seen) {}

    Status Read(std::span<const std::uint8_t> file, ipFilesNs::StillBlocks* out) const override {
        std::size_t at = 4;
        // Takes the block at `at` and moves past it, so the calls must follow the order in the
        // file. Returns nothing when the length field or the bytes it promises are cut short.
        auto block = [&]() -> std::optional<Bytes> {
            if (file.size() < at + 4) return std::nullopt;
            std::uint32_t n = 0;
            for (int i = 0; i < 4; ++i)
                n |= std::uint32_t{file[at + i]} << (8 * i);
            at += 4;
            // The check above keeps `at` within the file, so the subtraction cannot wrap. With 8
            // bytes in the file and a length of 9, nothing is left after the length field and the
            // block is refused.
            if (file.size() - at < n) return std::nullopt;
            Bytes b(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + n));
            at += n;
            return b;
        };
        // Must come before the first call of `block`, which starts at byte 4 and takes the
        // signature as given.
        if (file.size() < 4 || std::memcmp(file.data(), "BLKS", 4) != 0)
            return Status::Error("no BLKS signature");
        // Declarators are initialized from left to right, so the EXIF block is read first and the
        // packet second.
        auto exif = block(), xmp = block();
        if (!exif || !xmp) return Status::Error("block past the end of the file");
        // A length of 0 leaves the field unset, so the caller sees no block, not an empty one.
        if (!exif->empty()) out->exif = *exif;
        if (!xmp->empty()) out->xmp = std::string(xmp->begin(), xmp->end());
        // A fixed value that is not stored in the bytes. It gives the tests a path outside EXIF
        // and XMP, on which an edit has to be refused.
        out->properties.push_back({u"/blks/width", Value::UInt32(16)});
        return Status::Ok();
    }

    Status Write(std::span<const std::uint8_t> file, const ipFilesNs::BlockWrite& write,
                 Bytes* out) const override {
        *seen_ = write;
        // The request carries only what changed, so the other block is taken from the current
        // file.
        ipFilesNs::StillBlocks now;
        Status read = Read(file, &now);
        if (!read.ok()) return read;
        // Changed without a value means removed, and is written as length 0. Unchanged means the
        // present bytes go back as they are, without decoding.
        Bytes exif = write.exifChanged ? write.exif.value_or(Bytes()) : now.exif.value_or(Bytes());
        std::string xmp = write.xmpChanged ? write.xmp.value_or("") : now.xmp.value_or("");
        *out = Container(exif, xmp);
        return Status::Ok();
    }

  private:
    // Not owned; it must outlive the container.
    ipFilesNs::BlockWrite* seen_;
};

// The EXIF stream (after "Exif\0\0") of a JPEG the builder makes.
Bytes ExifStream(const StillContent& content) {
    Bytes jpeg = BuildStill(BuiltKind::Jpeg, content);
    const char sig[] = "Exif\0\0";
    // The array also has the literal's closing NUL, a seventh byte, so the search is limited to
    // the six of the signature.
    auto it = std::search(jpeg.begin(), jpeg.end(), sig, sig + 6);
    const std::size_t payload = static_cast<std::size_t>(it - jpeg.begin());
    // A JPEG segment's length is the big-endian pair before the payload, and it counts those two
    // bytes itself. With the payload at 6 and a length of 100, the segment ends at 104 and the
    // stream is bytes 12 to 103.
    const std::size_t length = std::size_t{jpeg[payload - 2]} << 8 | jpeg[payload - 1];
    return Bytes(it + 6, jpeg.begin() + static_cast<long>(payload - 2 + length));
}

const std::string kPacket =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF></x:xmpmeta>";

class BlockCodecTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        StillContent content;
        content.ifd0 = {Ascii(0x010F, "Maker"), Ascii(0x0110, "Model 1")};
        content.exif = {Ascii(0x9003, "2020:01:02 03:04:05")};
        exif_ = ExifStream(content);
        file_ = std::make_unique<ipFilesNs::StillFile>(Container(exif_, kPacket), "a.blks",
                                                       std::nullopt, ipFilesNs::OpenOptions{});
        std::string error;
        ASSERT_TRUE(file_->Load(Format(), &error)) << error;
    }
    void TearDown() override {
        // The file goes before the base class's TearDown, so that what it holds is not counted as
        // leaked.
        file_.reset();
        LeakCheckedTest::TearDown();
    }

    ipFilesNs::StillFormat Format() const {
        return {
            ipFilesNs::StillKind::Blocks, ipFilesNs::stillFormat::kTiff, 0, "BLKS", &codec_, {}};
    }

    // The order of these members matters: the codec is built with the address of `seen_`, and the
    // file is loaded with a format that points to the codec. Destruction runs in reverse, so
    // neither pointer is left dangling.
    ipFilesNs::BlockWrite seen_;
    ipFilesNs::BlockCodec codec_{std::make_unique<TestContainer>(&seen_)};
    Bytes exif_;
    std::unique_ptr<ipFilesNs::StillFile> file_;
};

// The two fallback texts differ so that a failed comparison shows whether decoding failed or the
// tag was missing.
std::u16string MakeOf(const Bytes& tiff) {
    ipFilesNs::ExifBlock block;
    if (!ipFilesNs::DecodeExif(tiff, &block).ok()) return u"(no EXIF)";
    for (const auto& e : block.entries)
        if (e.group == "Image" && e.tag == 0x010F && !e.value.strings().empty())
            return e.value.strings()[0];
    return u"(no Make)";
}

TEST_F(BlockCodecTest, BlocksAreReadAtTheTiffFamilysPaths) {
    auto* md = file_->Metadata();
    // `value_or` turns a missing path into an empty list, so the check fails normally instead of
    // reading an empty optional.
    EXPECT_EQ(md->Find(u"/ifd/{uint=0x010f}").value_or(Value()).strings(),
              std::vector<std::u16string>{u"Maker"});
    EXPECT_TRUE(md->Contains(u"/ifd/exif/{uint=0x9003}"));
    EXPECT_EQ(md->Find(u"/ifd/xmp/xmp:Rating").value_or(Value()).strings(),
              std::vector<std::u16string>{u"3"});
    EXPECT_TRUE(md->Contains(u"/blks/width"));
    EXPECT_EQ(file_->Format(), ipFilesNs::stillFormat::kTiff);
}

TEST_F(BlockCodecTest, AnExifEditReencodesOnlyTheExifBlock) {
    file_->Metadata()->Put(u"/ifd/{uint=0x010f}", Value::String(u"Other"));
    Bytes out;
    Status built = file_->Build(&out);
    ASSERT_TRUE(built.ok()) << built.message;
    EXPECT_TRUE(seen_.exifChanged);
    EXPECT_FALSE(seen_.xmpChanged);
    ASSERT_TRUE(seen_.exif.has_value());
    EXPECT_EQ(MakeOf(*seen_.exif), u"Other");
    // Besides the re-encoded stream, the container is handed the list of single edits; one Put
    // must give one entry.
    ASSERT_EQ(seen_.exifEdits.size(), 1u);
    EXPECT_EQ(seen_.exifEdits[0].tag, 0x010F);
    Status checked = file_->Check(out);
    EXPECT_TRUE(checked.ok()) << checked.message;
}

TEST_F(BlockCodecTest, AnXmpEditLeavesTheExifBytesAlone) {
    file_->Metadata()->Put(u"/ifd/xmp/xmp:Rating", Value::String(u"5"));
    Bytes out;
    ASSERT_TRUE(file_->Build(&out).ok());
    EXPECT_FALSE(seen_.exifChanged);
    // An ASSERT, because the packet is dereferenced in the lines that follow.
    ASSERT_TRUE(seen_.xmpChanged && seen_.xmp);
    EXPECT_NE(seen_.xmp->find("5"), std::string::npos);
    EXPECT_EQ(out, Container(exif_, *seen_.xmp));  // the EXIF stream byte for byte
    EXPECT_TRUE(file_->Check(out).ok());
}

TEST_F(BlockCodecTest, ReadOnlyBlocksAreRefusedAndTheCheckCatchesALoss) {
    file_->Metadata()->Put(u"/blks/width", Value::UInt32(32));
    Bytes out;
    Status built = file_->Build(&out);
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.message.find("/blks/width"), std::string::npos) << built.message;

    // The ICC profile is the container's, never an EXIF tag of it.
    file_->Metadata()->Put(u"/blks/width", Value::UInt32(16));
    // The width is back at the 16 that Read reports, so the message now has to name the profile.
    file_->Metadata()->Put(u"/ifd/icc", Value::Bytes({1, 2, 3}));
    built = file_->Build(&out);
    EXPECT_NE(built.message.find("/ifd/icc"), std::string::npos) << built.message;
    file_->Metadata()->Erase(u"/ifd/icc");

    // A result without the EXIF block fails the read-back check by name.
    Status checked = file_->Check(Container({}, kPacket));
    // The container passed to Check is well formed and Read accepts it, so the failure comes from
    // comparing the tags, not from parsing.
    EXPECT_FALSE(checked.ok());
    EXPECT_NE(checked.message.find("would lose"), std::string::npos) << checked.message;
}

TEST_F(BlockCodecTest, AContainerThatCannotBeReadFailsToLoad) {
    // The length field promises 9 bytes and the data ends right after it.
    ipFilesNs::StillFile broken(Bytes{'B', 'L', 'K', 'S', 9, 0, 0, 0}, "cut.blks", std::nullopt,
                                ipFilesNs::OpenOptions{});
    std::string error;
    EXPECT_FALSE(broken.Load(Format(), &error));
    // Load puts the file's name in front of the container's own message.
    EXPECT_EQ(error, "cut.blks: block past the end of the file");
}

}  // namespace
}  // namespace meridel_test
