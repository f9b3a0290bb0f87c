/*
 * Tests reading a WebP file into chunks, editing its EXIF and XMP, and writing it back. Small
 * helpers build RIFF streams in memory, so the offsets and sizes in the expected results can be
 * worked out by hand. The usual path is Parse, then SetExif or SetXmp, then Serialize, and often a
 * second Parse to see what a reader would get. The later tests take the same path with sample
 * files and compare the results with exiftool and dwebp, which have to be installed for them.
 */
#include "webp/webp_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "files/png/chunk_fixtures.h"
#include "support/oracle.h"
#include "webp/bitstream_size.h"

namespace {

namespace fs = std::filesystem;
using ipFilesNs::WebpFile;
using meridel_test::Bytes;
using meridel_test::Text;

void PutU32LE(Bytes* out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out->push_back(static_cast<std::uint8_t>(v >> shift));
}

// The size field counts the payload without the pad byte, yet the pad takes up room. The 11-byte
// payload of Vp8 gives a size of 11 and a chunk of 8 + 11 + 1 = 20 bytes. A test can pass a
// non-zero pad to see that it is kept.
Bytes Chunk(std::string_view fourcc, const Bytes& payload, std::uint8_t pad = 0) {
    Bytes out(fourcc.begin(), fourcc.end());
    PutU32LE(&out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() & 1) out.push_back(pad);
    return out;
}

// RIFF header with the right size unless one is given, then the chunks.
Bytes Riff(std::initializer_list<Bytes> chunks, std::optional<std::uint32_t> size = {}) {
    // The RIFF size leaves out its own 8-byte header but counts the four letters WEBP, hence body
    // + 4. With one Vp8 chunk that is 24, in a file of 32 bytes. An explicit size replaces the
    // computed one and is not checked, which is how broken headers are made.
    Bytes body;
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes out = Text("RIFF");
    PutU32LE(&out, size.value_or(static_cast<std::uint32_t>(body.size() + 4)));
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A lossy key frame header of 20x10 and a few bytes of partition.
Bytes Vp8() {
    // Three bytes of frame tag, the start code 9D 01 2A, then width and height as little-endian
    // 16-bit numbers and one byte of data. A clear lowest bit in the first byte marks a key frame.
    // The length of 11 is odd, so the chunk also carries a pad byte.
    return Chunk("VP8 ", {0x50, 0x01, 0x00, 0x9D, 0x01, 0x2A, 20, 0, 10, 0, 1});
}
Bytes Vp8x(std::uint8_t flags) {
    // After the flags and three reserved bytes come the canvas width and height, each less one and
    // in 24 bits: 19 and 9 stand for 20x10, the size in Vp8's header.
    return Chunk("VP8X", {flags, 0, 0, 0, 19, 0, 0, 9, 0, 0});
}

// A TIFF header pointing at offset 8, where the entry count is 0. Its 13 bytes make an odd
// payload, so an EXIF chunk holding it needs a pad byte.
const Bytes kTiff{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};

std::vector<std::string> Codes(const WebpFile& file) {
    std::vector<std::string> out;
    for (const auto& c : file.Chunks())
        out.push_back(c.fourcc);
    return out;
}

Bytes Serialized(const WebpFile& file) {
    Bytes out;
    EXPECT_TRUE(file.Serialize(&out).ok());
    return out;
}

std::uint32_t RiffSize(const Bytes& bytes) {
    // The top byte is converted before the shift because a byte is promoted to int, and 0x80 or
    // more shifted left by 24 does not fit a signed 32-bit int. The caller has to pass at least 8
    // bytes.
    return bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
}

TEST(WebpChunks, DamageIsRefusedNamingTheChunk) {
    Bytes shortVp8x = Riff({Chunk("VP8X", {0, 0, 0, 0}), Vp8()});
    Bytes longChunk = Riff({Vp8()});
    // The first chunk starts at 12, after RIFF, the size and WEBP, and its own size field at 16.
    // Only the low byte changes, so the size goes from 11 to 127.
    longChunk[16] = 0x7F;  // VP8's size: past the RIFF end
    // The sizes follow from a 32-byte file with one Vp8 chunk. A RIFF size of 22 ends at byte 30,
    // but the payload occupies bytes 20 to 30 and so needs 31 bytes. A size of 2 cannot even hold
    // the four letters WEBP. The loose "EXI" starts at 32 and is shorter than the 8 bytes of a
    // chunk header.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"not RIFF", Text("RIFX\4\0\0\0WEBP"), "no RIFF WEBP header"},
        {"RIFF size past the file", Riff({Vp8()}, 400),
         "RIFF size 400 runs past the end of the file (32 bytes)"},
        {"RIFF size below the form", Riff({}, 2), "RIFF size 2 is too small"},
        {"chunk past the RIFF", longChunk,
         "chunk 'VP8 ' at offset 12: size 127 runs past the RIFF end"},
        {"odd chunk without its pad", Riff({Vp8()}, 22),
         "chunk 'VP8 ' at offset 12: size 11 runs past"},
        {"cut in a chunk header", Riff({Vp8(), Text("EXI")}),
         "truncated chunk header at offset 32"},
        {"metadata first", Riff({Chunk("EXIF", kTiff), Vp8()}),
         "chunk 'EXIF' at offset 12: the first chunk"},
        {"short VP8X", shortVp8x, "chunk 'VP8X' at offset 12: size 4 is below 10"},
        {"no chunks", Riff({}), "no image chunk"},
    };
    for (const auto& c : cases) {
        WebpFile file;
        const auto status = WebpFile::Parse(c.bytes, &file);
        EXPECT_NE(status.message.find(c.message), std::string::npos)
            << c.name << ": " << status.message;
    }
}

TEST(WebpChunks, PadBytesTailAndUnknownChunksAreKept) {
    // A pad byte that is not zero, an unknown chunk and bytes past the RIFF size.
    Bytes bytes = Riff({Vp8x(0), Vp8(), Chunk("abcd", {1, 2, 3}, 0xEE)});
    // Added after Riff has computed the size, so these three bytes lie outside the RIFF and are
    // expected back from Tail.
    bytes.insert(bytes.end(), {9, 9, 9});
    WebpFile file;
    ASSERT_TRUE(WebpFile::Parse(bytes, &file).ok());
    EXPECT_EQ(Serialized(file), bytes);
    ASSERT_TRUE(file.SetXmp("<x/>").ok());
    ASSERT_TRUE(file.SetExif(kTiff).ok());
    // XMP was set first, yet EXIF comes before it: the place of a new chunk follows from its kind,
    // not from the order of the calls. Both go after the image data and ahead of the unknown
    // chunk.
    EXPECT_EQ(Codes(file), (std::vector<std::string>{"VP8X", "VP8 ", "EXIF", "XMP ", "abcd"}));
    const Bytes out = Serialized(file);
    // The size leaves out the 8 bytes of the RIFF header and the 3 bytes of the tail, even though
    // the tail is written.
    EXPECT_EQ(RiffSize(out), out.size() - 8 - 3);
    WebpFile reread;
    ASSERT_TRUE(WebpFile::Parse(out, &reread).ok());
    EXPECT_EQ(reread.Flags(), ipFilesNs::webpFlag::kExif | ipFilesNs::webpFlag::kXmp);
    EXPECT_EQ(reread.Xmp(), "<x/>");
    EXPECT_EQ(reread.Chunks().back().pad, 0xEE);
    EXPECT_EQ(reread.Tail().size(), 3u);
    // An "Exif\0\0" prefix some writers leave is not part of the TIFF bytes.
    Bytes prefixed = Text(std::string("Exif\0\0", 6));
    prefixed.insert(prefixed.end(), kTiff.begin(), kTiff.end());
    WebpFile withPrefix;
    // The flags value 8 announces EXIF, matching the chunk that is present. The prefix is six
    // bytes with two NULs inside, which is why its string is built with an explicit length.
    ASSERT_TRUE(WebpFile::Parse(Riff({Vp8x(8), Vp8(), Chunk("EXIF", prefixed)}), &withPrefix).ok());
    ASSERT_TRUE(withPrefix.Exif());
    EXPECT_EQ(Bytes(withPrefix.Exif()->begin(), withPrefix.Exif()->end()), kTiff);
}

TEST(WebpChunks, ReplacingAndRemovingFollowTheFlags) {
    WebpFile file;
    // 0x0C sets the EXIF flag 0x08 and the XMP flag 0x04. The file has two EXIF chunks: setting
    // EXIF has to fill one, in its place before XMP, and drop the other, or a reader could still
    // find the old data.
    ASSERT_TRUE(WebpFile::Parse(Riff({Vp8x(0x0C), Vp8(), Chunk("EXIF", {1}), Chunk("XMP ", {2}),
                                      Chunk("EXIF", {3})}),
                                &file)
                    .ok());
    ASSERT_TRUE(file.SetExif(kTiff).ok());
    EXPECT_EQ(Codes(file), (std::vector<std::string>{"VP8X", "VP8 ", "EXIF", "XMP "}));
    ASSERT_TRUE(file.SetXmp(std::nullopt).ok());
    EXPECT_EQ(file.Flags(), ipFilesNs::webpFlag::kExif);
    ASSERT_TRUE(file.SetExif(std::nullopt).ok());
    EXPECT_EQ(file.Flags(), 0);
    // With both blocks gone the VP8X chunk stays with its flags at 0; the file is not turned back
    // into the simple form.
    EXPECT_EQ(Serialized(file), Riff({Vp8x(0), Vp8()}));

    // A flag without its chunk is cleared by the removal; the other flags stay.
    WebpFile stale;
    // 0x3C is 0x20 for ICC, 0x10 for alpha, 0x08 for EXIF and 0x04 for XMP. There is no EXIF or
    // XMP chunk to remove here, but the calls still have to clear their two bits, which leaves
    // 0x30.
    ASSERT_TRUE(WebpFile::Parse(Riff({Vp8x(0x3C), Vp8()}), &stale).ok());
    ASSERT_TRUE(stale.SetExif(std::nullopt).ok());
    ASSERT_TRUE(stale.SetXmp(std::nullopt).ok());
    EXPECT_EQ(stale.Flags(), ipFilesNs::webpFlag::kIcc | ipFilesNs::webpFlag::kAlpha);
}

TEST(WebpChunks, BitstreamHeadersGiveTheCanvas) {
    // Each dimension is 14 bits with 2 scaling bits above it. The bytes 14 40 give 0x4014, whose
    // low 14 bits are 20, and 0A 80 give 0x800A, which yields 10.
    const auto lossy = ipFilesNs::Vp8BitstreamSize(
        Bytes{0x50, 0x01, 0x00, 0x9D, 0x01, 0x2A, 0x14, 0x40, 0x0A, 0x80});
    ASSERT_TRUE(lossy);
    EXPECT_EQ(lossy->width, 20u) << "the scaling bits are not the width";
    EXPECT_EQ(lossy->height, 10u);
    EXPECT_FALSE(
        ipFilesNs::Vp8BitstreamSize(Bytes{0x51, 0x01, 0x00, 0x9D, 0x01, 0x2A, 20, 0, 10, 0}))
        << "an interframe has no size";
    EXPECT_FALSE(ipFilesNs::Vp8BitstreamSize(Bytes{0x50, 0x01, 0x00, 0x9D, 0x01}));
    // 14 bits width-1 (15), 14 bits height-1 (11), alpha, version 0.
    const std::uint32_t bits = 15 | 11 << 14 | 1 << 28;
    // 0x2F is the signature byte of a lossless stream. The packed value is 0x1002C00F, stored low
    // byte first as 0F C0 02 10. The last check changes the signature to 0x2E, and then no size
    // may be returned.
    const auto lossless = ipFilesNs::Vp8lBitstreamSize(
        Bytes{0x2F, static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
              static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
    ASSERT_TRUE(lossless);
    EXPECT_EQ(lossless->width, 16u);
    EXPECT_EQ(lossless->height, 12u);
    EXPECT_TRUE(lossless->alpha);
    EXPECT_FALSE(ipFilesNs::Vp8lBitstreamSize(Bytes{0x2E, 0, 0, 0, 0}));

    // A simple file whose bitstream cannot give a canvas is refused, unchanged.
    WebpFile broken;
    // Parse accepts this file because its chunks are well formed; the four payload bytes are not
    // looked into. The failure appears with SetExif, which has to add a VP8X chunk and needs a
    // canvas size for it.
    const Bytes bytes = Riff({Chunk("VP8 ", {1, 2, 3, 4})});
    ASSERT_TRUE(WebpFile::Parse(bytes, &broken).ok());
    EXPECT_NE(broken.SetExif(kTiff).message.find("chunk 'VP8 ' at offset 12: no readable"),
              std::string::npos);
    EXPECT_EQ(Serialized(broken), bytes);
}

// The real files: unchanged they serialise to their bytes; the blocks and canvas read are
// exiftool's.
TEST(WebpChunks, RealFilesReadAsExiftoolReadsThem) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    const auto files = meridel_test::ChunkSamples("webp", ".webp");
    // Without a minimum, a missing or empty sample folder would let the loop run zero times and
    // the test pass.
    ASSERT_GE(files.size(), 3u);
    std::vector<fs::path> paths(files.begin(), files.end());
    const auto json = meridel_test::ExiftoolJson(paths);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const Bytes bytes = meridel_test::ReadFile(files[i]);
        WebpFile file;
        ASSERT_TRUE(WebpFile::Parse(bytes, &file).ok());
        EXPECT_EQ(Serialized(file), bytes);
        const auto exif = file.Exif();
        const auto oracleExif = meridel_test::ExiftoolBlock(files[i], "EXIF");
        // Presence is compared before content, so a block that only one of the two readers finds
        // is a failure and not skipped by the condition below.
        EXPECT_EQ(exif.has_value(), oracleExif.has_value());
        if (exif && oracleExif) {
            EXPECT_EQ(Bytes(exif->begin(), exif->end()), *oracleExif);
        }
        const auto xmp = file.Xmp();
        const auto oracleXmp = meridel_test::ExiftoolBlock(files[i], "XMP");
        EXPECT_EQ(xmp.has_value(), oracleXmp.has_value());
        if (xmp && oracleXmp) {
            EXPECT_EQ(Text(*xmp), *oracleXmp);
        }
        const auto canvas = file.Canvas();
        ASSERT_TRUE(canvas);
        EXPECT_EQ(meridel_test::JsonNumber(json[i], "RIFF:ImageWidth"), canvas->width);
        EXPECT_EQ(meridel_test::JsonNumber(json[i], "RIFF:ImageHeight"), canvas->height);
        // The samples carry the expected answer in their names: a file counts as an animation
        // exactly when its name contains "animated".
        EXPECT_EQ(file.Animated(),
                  files[i].filename().string().find("animated") != std::string::npos);
    }
}

// Edits on every real file: set EXIF and XMP, and strip both. exiftool reads the new values
// and has no new warning, the pixels (or an animation's frames) are as before, the RIFF size
// is the file's, and the same edit gives the same bytes twice.
TEST(WebpChunks, RewritesKeepPixelsAndValidate) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    MERIDEL_REQUIRE_TOOL("dwebp");
    WebpFile donor;
    ASSERT_TRUE(WebpFile::Parse(meridel_test::ReadFile(fs::path(MERIDEL_EXAMPLES_DIR) /
                                                       "files/webp/exif-xmp.webp"),
                                &donor)
                    .ok());
    ASSERT_TRUE(donor.Exif());
    // An owned copy, because SetExif receives a span over it in each round and the blocks read
    // back at the end are compared with it.
    const Bytes donorExif(donor.Exif()->begin(), donor.Exif()->end());
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='5'/></rdf:RDF></x:xmpmeta>";

    const auto folder = meridel_test::MakeTempFolder("webp-rewrite");
    // Parallel lists: index i is the same rewrite in all three, and the tool results below use the
    // same index. An entry has to be added to all of them together.
    std::vector<fs::path> originals, written;
    std::vector<bool> stripped;
    for (const auto& path : meridel_test::ChunkSamples("webp", ".webp")) {
        const Bytes bytes = meridel_test::ReadFile(path);
        WebpFile original;
        ASSERT_TRUE(WebpFile::Parse(bytes, &original).ok());
        for (bool strip : {false, true}) {
            SCOPED_TRACE(path.filename().string() + (strip ? " strip" : " set"));
            auto edit = [&](WebpFile* f) {
                ASSERT_TRUE(
                    f->SetExif(strip ? std::nullopt
                                     : std::optional<std::span<const std::uint8_t>>(donorExif))
                        .ok());
                ASSERT_TRUE(
                    f->SetXmp(strip ? std::nullopt : std::optional<std::string_view>(packet)).ok());
            };
            // The edit works on a copy, so original still holds the image chunks and canvas to
            // compare with.
            WebpFile file = original;
            edit(&file);
            const Bytes out = Serialized(file);
            EXPECT_EQ(RiffSize(out) + 8 + file.Tail().size(), out.size());
            // The output is parsed and given the same edit once more. Equal bytes show that a
            // rewrite replaces its own chunks instead of adding to them, and that their order is
            // settled after one pass.
            WebpFile again;
            ASSERT_TRUE(WebpFile::Parse(out, &again).ok());
            edit(&again);
            EXPECT_EQ(Serialized(again), out) << "a second write changed the bytes";
            // The image chunks (frames of an animation included) are the original's, in order.
            std::vector<Bytes> images, imagesAfter;
            // VP8X, EXIF and XMP are left out because the edits may change them. Every other chunk
            // has to keep its payload and its order.
            for (const auto* f : {&original, &again})
                for (const auto& c : f->Chunks())
                    if (c.fourcc != "VP8X" && c.fourcc != "EXIF" && c.fourcc != "XMP ")
                        (f == &original ? images : imagesAfter).push_back(c.payload);
            EXPECT_EQ(images, imagesAfter);
            const auto canvas = original.Canvas();
            ASSERT_TRUE(canvas && again.Canvas());
            EXPECT_EQ(again.Canvas()->width, canvas->width);
            EXPECT_EQ(again.Canvas()->height, canvas->height);
            // The prefix keeps the two results for one sample apart, as both go into the same
            // folder.
            const auto target = folder / ((strip ? "strip-" : "set-") + path.filename().string());
            meridel_test::WriteFile(target, out);
            originals.push_back(path);
            written.push_back(target);
            stripped.push_back(strip);
        }
    }
    const auto json = meridel_test::ExiftoolJson(written);
    // exiftool reads a file named twice only once: each original is asked for once.
    std::map<fs::path, std::vector<std::string>> before;
    {
        std::vector<fs::path> unique(originals.begin(), originals.end());
        // std::unique drops only neighbouring duplicates. That is enough without sorting, because
        // the loop above adds each path twice in a row, once for set and once for strip.
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        const auto warnings = meridel_test::ExiftoolValidateWarnings(unique);
        for (std::size_t i = 0; i < unique.size(); ++i)
            before[unique[i]] = warnings[i];
    }
    const auto after = meridel_test::ExiftoolValidateWarnings(written);
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].filename().string());
        // dwebp decodes no animation; its frames were compared above.
        if (written[i].filename().string().find("animated") == std::string::npos) {
            const auto pixels = meridel_test::WebpPixels(originals[i]);
            ASSERT_TRUE(pixels);
            EXPECT_EQ(meridel_test::WebpPixels(written[i]), pixels);
        }
        // Only warnings that the original did not have count, so a sample that exiftool already
        // complains about can still be used. fresh.front() is evaluated only when the check fails,
        // so an empty list does no harm.
        const auto fresh = meridel_test::NewWarnings(before[originals[i]], after[i]);
        EXPECT_TRUE(fresh.empty()) << fresh.front();
        if (stripped[i]) {
            EXPECT_FALSE(meridel_test::ExiftoolBlock(written[i], "EXIF"));
            EXPECT_FALSE(meridel_test::ExiftoolBlock(written[i], "XMP"));
        } else {
            EXPECT_EQ(meridel_test::JsonText(json[i], "IFD0:Model"), "WEBP-1");
            EXPECT_EQ(meridel_test::JsonNumber(json[i], "XMP-xmp:Rating"), 5);
            // The block has to come back byte for byte; the model and rating checks above show
            // that exiftool can also read what is inside.
            EXPECT_EQ(meridel_test::ExiftoolBlock(written[i], "EXIF"), donorExif);
        }
    }
    fs::remove_all(folder);
}

// A simple file gains a VP8X with the bitstream's canvas (and the lossless alpha hint).
TEST(WebpChunks, SimpleFilesBecomeExtended) {
    const struct {
        const char* file;
        std::uint8_t alpha;
    } cases[] = {{"lossy.webp", 0}, {"lossless-alpha.webp", ipFilesNs::webpFlag::kAlpha}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WebpFile file;
        ASSERT_TRUE(WebpFile::Parse(meridel_test::ReadFile(fs::path(MERIDEL_EXAMPLES_DIR) /
                                                           "files/webp" / c.file),
                                    &file)
                        .ok());
        ASSERT_FALSE(file.Extended());
        ASSERT_TRUE(file.SetExif(kTiff).ok());
        ASSERT_TRUE(file.Extended());
        EXPECT_EQ(file.Flags(), ipFilesNs::webpFlag::kExif | c.alpha);
        // Both samples are 16x12, stored as 15 and 11 in three bytes each after the flags and the
        // three reserved bytes. The new VP8X has to be the first chunk, and the EXIF chunk follows
        // the image data.
        EXPECT_EQ(file.Chunks().front().payload,
                  (Bytes{file.Flags(), 0, 0, 0, 15, 0, 0, 11, 0, 0}));
        EXPECT_EQ(Codes(file).back(), "EXIF");
    }
}

}  // namespace
