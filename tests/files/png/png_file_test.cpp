/*
 * Builds small PNG streams in memory, passes them to PngFile::Parse, and checks the blocks read,
 * the warnings, the refusals and the bytes Serialize gives back. The builders stack: PutU32 and
 * Chunk frame a chunk, and Png puts the signature before a list of them. Edits go through SetExif
 * and SetXmp on a parsed file, whose chunk order or bytes are then compared. The last three tests
 * work on sample files instead and hold the results against exiftool, so they need that tool
 * installed.
 */
#include "png/png_file.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <algorithm>
#include <map>

#include "files/png/chunk_fixtures.h"
#include "png/png_text.h"
#include "support/oracle.h"

namespace {

namespace fs = std::filesystem;
using ipFilesNs::PngChunkRole;
using ipFilesNs::PngFile;
using meridel_test::Bytes;
using meridel_test::Text;

// PNG integers are big-endian, so the top byte goes first: 100 becomes 0, 0, 0, 100. The shift
// must stay signed, since the loop ends when it drops from 0 to -8.
void PutU32(Bytes* out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<std::uint8_t>(v >> shift));
}

// One chunk with its length and (unless told otherwise) its right CRC.
Bytes Chunk(std::string_view type, const Bytes& data, std::optional<std::uint32_t> crc = {}) {
    Bytes out;
    // The length field counts the data alone, without the type and the CRC; an empty IEND has
    // length 0 yet takes 12 bytes.
    PutU32(&out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length. A caller that passes its own value
    // gets a chunk that is well framed and wrong in its CRC alone.
    PutU32(&out, crc.value_or(ipFilesNs::PngChunkCrc(type, data)));
    return out;
}

// A 2 by 3 greyscale image of 8 bits. The 13 data bytes make a chunk of 25, so after the 8-byte
// signature the next chunk starts at offset 33, the number the expected messages below rely on.
Bytes Ihdr() {
    return Chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 3, 8, 0, 0, 0, 0});
}
// A complete zlib stream that unpacks to nothing: header, one empty final block and the checksum
// 1. It holds no pixels for the 2 by 3 image, so use it where the image data is not decoded.
Bytes Idat() {
    return Chunk("IDAT", {0x78, 0x9C, 3, 0, 0, 0, 0, 1});
}
Bytes Iend() {
    return Chunk("IEND", {});
}

// Joins the pieces as given and neither adds nor checks anything. Tests can therefore leave out
// IEND, put chunks in the wrong order or pass loose bytes as a last "chunk".
Bytes Png(std::initializer_list<Bytes> chunks) {
    Bytes out(ipFilesNs::kPngSignature.begin(), ipFilesNs::kPngSignature.end());
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The smallest useful EXIF block: big-endian TIFF header, first directory at offset 8, no entries
// there and no next directory.
const Bytes kTiff{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};

// Chunk types in file order, so one comparison shows both which chunks exist and where an edit put
// them.
std::vector<std::string> Types(const PngFile& file) {
    std::vector<std::string> out;
    for (const auto& c : file.Chunks())
        out.push_back(c.type);
    return out;
}

// Uses EXPECT because an ASSERT cannot return from a function with a result. After a failure the
// caller still gets whatever was written, and its own comparison runs on that.
Bytes Serialized(const PngFile& file) {
    Bytes out;
    EXPECT_TRUE(file.Serialize(&out).ok());
    return out;
}

Bytes Compressed(std::string_view text) {
    // compressBound gives the worst case, and compress then sets size to the length really used.
    // Without the resize below, unused bytes would follow the stream inside the chunk.
    uLongf size = compressBound(text.size());
    Bytes out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

TEST(PngChunks, CrcIsTheStandardOne) {
    // Every PNG ends with these bytes: IEND's CRC.
    EXPECT_EQ(ipFilesNs::PngChunkCrc("IEND", {}), 0xAE426082u);
}

TEST(PngChunks, DamageIsRefusedNamingTheChunk) {
    Bytes longIdat = Png({Ihdr()});
    // Claims 100 data bytes where three follow the type.
    PutU32(&longIdat, 100);
    longIdat.insert(longIdat.end(), {'I', 'D', 'A', 'T', 1, 2, 3});
    Bytes hugeChunk = Png({Ihdr()});
    // One more than the largest length PNG allows, 2^31 - 1. The data is missing as well, so the
    // expected message also fixes that the limit is reported rather than the end of the file.
    PutU32(&hugeChunk, 0x80000000u);
    hugeChunk.insert(hugeChunk.end(), {'t', 'E', 'X', 't'});
    Bytes cutHeader = Png({Ihdr()});
    // Three bytes are too few for the eight of a length and a type.
    cutHeader.insert(cutHeader.end(), {0, 0, 0});
    // The digit makes the type invalid. Chunk still computes a matching CRC, so the type is the
    // one fault to report.
    Bytes badType = Png({Ihdr(), Chunk("ab1d", {1})});
    Bytes noSignature = Png({Ihdr(), Iend()});
    noSignature[1] = 'Q';
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"no signature", noSignature, "no PNG signature"},
        {"length past the file", longIdat, "chunk IDAT at offset 33: length 100 runs past the end"},
        {"length past the limit", hugeChunk, "chunk tEXt at offset 33: length 2147483648 is past"},
        {"cut in a chunk header", cutHeader, "truncated chunk header at offset 33"},
        {"type not letters", badType, "chunk at offset 33: the type is not four letters"},
        {"IHDR not first", Png({Idat(), Ihdr(), Iend()}), "chunk IDAT at offset 8: the first"},
        {"IHDR of a wrong size", Png({Chunk("IHDR", {1, 2}), Iend()}), "13-byte IHDR"},
        {"no IEND", Png({Ihdr(), Idat()}), "no IEND chunk"},
    };
    for (const auto& c : cases) {
        PngFile file;
        const auto status = PngFile::Parse(c.bytes, &file);
        // Looks for a part of the message, so wording around it may change while the chunk name,
        // the offset and the reason may not.
        EXPECT_NE(status.message.find(c.message), std::string::npos)
            << c.name << ": " << status.message;
    }
}

// A CRC mismatch is read with a warning and kept as it is; only an edit of that very chunk is
// refused, since it would replace damaged bytes without a word.
TEST(PngChunks, CrcMismatchIsReadKeptAndNotWrittenOver) {
    // The last item is no chunk: its two bytes land after IEND and must come back as the tail.
    const Bytes bytes = Png({Ihdr(), Chunk("eXIf", kTiff, 0x12345678u), Idat(), Iend(), {7, 7}});
    PngFile file;
    ASSERT_TRUE(PngFile::Parse(bytes, &file).ok());
    ASSERT_EQ(file.Warnings().size(), 1u);
    EXPECT_EQ(file.Warnings()[0], "chunk eXIf at offset 33: CRC mismatch");
    EXPECT_EQ(file.Exif(), kTiff);
    // Byte equality shows that the wrong CRC is written back as stored and the tail is kept.
    EXPECT_EQ(Serialized(file), bytes);

    const auto refused = file.SetExif(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0});
    EXPECT_NE(refused.message.find("chunk eXIf at offset 33: CRC mismatch"), std::string::npos);
    // Removing the damaged block is refused just as replacing it is, and neither attempt may leave
    // the file marked as changed.
    EXPECT_FALSE(file.SetExif(std::nullopt).ok());
    EXPECT_FALSE(file.Changed());

    // XMP lives in another chunk, so this edit goes through although the eXIf chunk is damaged.
    ASSERT_TRUE(file.SetXmp("<x/>").ok());
    const Bytes written = Serialized(file);
    PngFile reread;
    ASSERT_TRUE(PngFile::Parse(written, &reread).ok());
    EXPECT_EQ(reread.Warnings().size(), 1u) << "the damaged chunk keeps its stored CRC";
    EXPECT_EQ(reread.Xmp(), "<x/>");
    EXPECT_EQ(reread.Tail().size(), 2u);
}

TEST(PngChunks, NewBlocksGoBeforeImageDataAndReplacementsStayInPlace) {
    const Bytes xmpBeforeIdat =
        Chunk("iTXt", ipFilesNs::EncodePngItxt("XML:com.adobe.xmp", "<a/>"));
    const Bytes exifAfterIdat = Chunk("eXIf", kTiff);
    // The XMP stands before the image data and the EXIF after it, so the two edits below take
    // different paths. The tEXt string needs its explicit length 3, or it would end at the NUL
    // after the keyword.
    const Bytes bytes =
        Png({Ihdr(), Chunk("gAMA", {0, 0, 0xB1, 0x8F}), xmpBeforeIdat, Idat(), Idat(),
             exifAfterIdat, Chunk("tEXt", Text(std::string("k\0v", 3))), Iend()});
    PngFile file;
    ASSERT_TRUE(PngFile::Parse(bytes, &file).ok());
    ASSERT_TRUE(file.SetXmp("<b/>").ok());
    ASSERT_TRUE(file.SetExif(kTiff).ok());
    // The iTXt keeps its slot after gAMA. The eXIf moves from behind the image data to just before
    // the first IDAT, even though the bytes set are the same ones, and the two IDAT chunks stay
    // together.
    EXPECT_EQ(Types(file), (std::vector<std::string>{"IHDR", "gAMA", "iTXt", "eXIf", "IDAT", "IDAT",
                                                     "tEXt", "IEND"}));
    EXPECT_EQ(file.Xmp(), "<b/>");

    PngFile plain;
    ASSERT_TRUE(PngFile::Parse(Png({Ihdr(), Idat(), Iend()}), &plain).ok());
    ASSERT_TRUE(plain.SetExif(kTiff).ok());
    ASSERT_TRUE(plain.SetXmp("<c/>").ok());
    // Each new block goes directly before IDAT, so the one set later stands after the one set
    // earlier.
    EXPECT_EQ(Types(plain), (std::vector<std::string>{"IHDR", "eXIf", "iTXt", "IDAT", "IEND"}));
    // In an animation the first frame control stays right before its image data.
    PngFile animated;
    ASSERT_TRUE(PngFile::Parse(Png({Ihdr(), Chunk("acTL", {0, 0, 0, 1, 0, 0, 0, 0}),
                                    Chunk("fcTL", Bytes(26, 0)), Idat(), Iend()}),
                               &animated)
                    .ok());
    ASSERT_TRUE(animated.SetExif(kTiff).ok());
    EXPECT_EQ(Types(animated),
              (std::vector<std::string>{"IHDR", "acTL", "eXIf", "fcTL", "IDAT", "IEND"}));

    // Taking out both added blocks must lead back to the exact starting bytes, with no empty chunk
    // left behind.
    ASSERT_TRUE(plain.SetExif(std::nullopt).ok());
    ASSERT_TRUE(plain.SetXmp(std::nullopt).ok());
    EXPECT_EQ(Serialized(plain), Png({Ihdr(), Idat(), Iend()}));
}

TEST(PngChunks, TextChunksAndRawProfiles) {
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    // The 24 bytes are the 17-letter keyword and its NUL, compression flag 1, method 0, the
    // language "en" with its NUL, and an empty translated keyword with its NUL. The compressed
    // packet follows directly.
    Bytes compressedItxt = Text(std::string("XML:com.adobe.xmp\0\1\0en\0\0", 24));
    const Bytes z = Compressed(packet);
    compressedItxt.insert(compressedItxt.end(), z.begin(), z.end());
    // The length 10 counts bytes, so 20 digits follow over two lines: six bytes of "Exif" with two
    // NULs, then the four bytes expected below.
    const std::string profile = "\nexif\n      10\n457869660000\n4d4d002a\n";
    Bytes legacyExif = Text("Raw profile type exif");
    // The first zero ends the keyword, the second is the compression method.
    legacyExif.insert(legacyExif.end(), {0, 0});
    const Bytes zp = Compressed(profile);
    legacyExif.insert(legacyExif.end(), zp.begin(), zp.end());
    // The literal is split after the NUL on purpose: joined, "\0" and the digits "20" would read
    // as one octal escape. The length is 13 + 1 + 20 = 34.
    const Bytes time = Chunk("tEXt", Text(std::string("Creation Time\0"
                                                      "2024-01-02T03:04:05Z",
                                                      34)));

    Bytes iccp = Text(std::string("sRGB\0\0", 6));
    const Bytes zi = Compressed("profile bytes");
    iccp.insert(iccp.end(), zi.begin(), zi.end());
    PngFile file;
    ASSERT_TRUE(
        PngFile::Parse(Png({Ihdr(), Chunk("zTXt", legacyExif), Chunk("iTXt", compressedItxt), time,
                            Chunk("iCCP", iccp), Idat(), Iend()}),
                       &file)
            .ok());
    EXPECT_TRUE(file.Warnings().empty());
    EXPECT_EQ(file.Xmp(), packet);
    EXPECT_FALSE(file.XmpIsLegacy());
    EXPECT_EQ(file.Exif(), (Bytes{'M', 'M', 0, 42})) << "the Exif prefix is dropped";
    EXPECT_TRUE(file.ExifIsLegacy());
    EXPECT_EQ(file.CreationTime(), "2024-01-02T03:04:05Z");
    EXPECT_EQ(file.Icc(), Text("profile bytes"));

    // The two length cases differ in when they fail. A length of 30 needs 60 digits, more than the
    // characters left. A length of 3 needs 6, which the eleven characters left could hold, but
    // just four of them are digits.
    const struct {
        const char* name;
        std::string text;
        const char* message;  // empty: decodes to "AB"
    } profiles[] = {
        {"lines and spaces", "\nxmp\n 2\n4\n1 42\n", ""},
        {"no length", "\nxmp\nzz\n4142\n", "no length"},
        {"length past the digits", "\nxmp\n30\n4142\n", "more than the text holds"},
        {"fewer digits than the length", "\nxmp\n3\n414  2    \n", "fewer bytes"},
        {"not hexadecimal", "\nxmp\n2\n41zz\n", "not a hexadecimal digit"},
    };
    for (const auto& c : profiles) {
        Bytes out;
        const auto status = ipFilesNs::DecodeRawProfile(c.text, &out);
        if (*c.message == 0) {
            EXPECT_TRUE(status.ok()) << c.name << ": " << status.message;
            EXPECT_EQ(out, (Bytes{'A', 'B'})) << c.name;
        } else {
            EXPECT_NE(status.message.find(c.message), std::string::npos)
                << c.name << ": " << status.message;
        }
    }

    // A damaged compressed text is read as a warning, not a failure of the file.
    Bytes broken = Text("Raw profile type xmp");
    // After the keyword's NUL and the method comes a good zlib header, but the data stops inside
    // its first block, so inflating fails.
    broken.insert(broken.end(), {0, 0, 0x78, 0x9C, 1, 2, 3});
    PngFile damaged;
    ASSERT_TRUE(
        PngFile::Parse(Png({Ihdr(), Chunk("zTXt", broken), Idat(), Iend()}), &damaged).ok());
    ASSERT_EQ(damaged.Warnings().size(), 1u);
    EXPECT_NE(damaged.Warnings()[0].find("chunk zTXt at offset 33: zTXt 'Raw profile type xmp'"),
              std::string::npos)
        << damaged.Warnings()[0];
    EXPECT_FALSE(damaged.Xmp());
}

// The real files: unchanged they serialise to their bytes, and the blocks read are the ones
// exiftool extracts.
TEST(PngChunks, RealFilesReadAsExiftoolReadsThem) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    const auto files = meridel_test::ChunkSamples("png", ".png");
    // Without this an empty sample folder would let the loop, and so the test, pass with nothing
    // checked.
    ASSERT_GE(files.size(), 3u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Bytes bytes = meridel_test::ReadFile(path);
        PngFile file;
        ASSERT_TRUE(PngFile::Parse(bytes, &file).ok());
        EXPECT_TRUE(file.Warnings().empty());
        EXPECT_EQ(Serialized(file), bytes);
        const auto xmp = meridel_test::ExiftoolBlock(path, "XMP");
        const auto packet = file.Xmp();
        // Compared before the contents, so a block found by one side alone fails here instead of
        // being skipped by the next condition.
        EXPECT_EQ(packet.has_value(), xmp.has_value());
        if (packet && xmp) {
            EXPECT_EQ(Text(*packet), *xmp);
        }
        // exiftool does not take ImageMagick's lower-case "app1" profile for EXIF; the
        // rewrite test below shows the bytes read from it are what exiftool reads once written
        // as eXIf.
        if (file.ExifIsLegacy()) continue;
        // Both sides are optional, so a file without EXIF passes when exiftool finds none either.
        EXPECT_EQ(file.Exif(), meridel_test::ExiftoolBlock(path, "EXIF"));
    }
}

// Edits on every real file: the new blocks are what exiftool reads, the pixels decode as
// before, exiftool -validate has no new warning, and the same edit gives the same bytes twice.
TEST(PngChunks, RewritesKeepPixelsAndValidate) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    MERIDEL_REQUIRE_TOOL("identify");
    const fs::path donorPath = fs::path(MERIDEL_EXAMPLES_DIR) / "files/png/exif-xmp.png";
    PngFile donor;
    ASSERT_TRUE(PngFile::Parse(meridel_test::ReadFile(donorPath), &donor).ok());
    const auto donorExif = donor.Exif();
    ASSERT_TRUE(donorExif);
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='5'/></rdf:RDF></x:xmpmeta>";

    const auto folder = meridel_test::MakeTempFolder("png-rewrite");
    // Parallel lists: index i names the same output in each of them, and in the json and after
    // results below.
    std::vector<fs::path> originals, written;
    std::vector<bool> stripped;
    for (const auto& path : meridel_test::ChunkSamples("png", ".png")) {
        const Bytes bytes = meridel_test::ReadFile(path);
        for (bool strip : {false, true}) {
            PngFile file;
            ASSERT_TRUE(PngFile::Parse(bytes, &file).ok());
            // A failing ASSERT in here leaves the lambda, not the test, so the steps after the
            // call still run.
            auto edit = [&](PngFile* f) {
                ASSERT_TRUE(f->SetExif(strip ? std::nullopt : donorExif).ok());
                ASSERT_TRUE(
                    f->SetXmp(strip ? std::nullopt : std::optional<std::string_view>(packet)).ok());
            };
            edit(&file);
            const Bytes out = Serialized(file);
            PngFile again;
            ASSERT_TRUE(PngFile::Parse(out, &again).ok());
            // The same edit now meets blocks that already sit where the first write put them, and
            // must neither move nor re-encode them.
            edit(&again);
            EXPECT_EQ(Serialized(again), out) << path << ": a second write changed the bytes";
            // Each original is written twice into one folder; the prefix keeps the second output
            // from replacing the first.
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
        // std::unique drops neighbours only, which is enough here: the strip loop pushed each path
        // twice in a row, so a, a, b, b becomes a, b without sorting.
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        const auto warnings = meridel_test::ExiftoolValidateWarnings(unique);
        for (std::size_t i = 0; i < unique.size(); ++i)
            before[unique[i]] = warnings[i];
    }
    const auto after = meridel_test::ExiftoolValidateWarnings(written);
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].filename().string());
        EXPECT_EQ(meridel_test::PixelSignature(written[i]),
                  meridel_test::PixelSignature(originals[i]));
        auto fresh = meridel_test::NewWarnings(before[originals[i]], after[i]);
        // front() is evaluated only when the check fails, and then the list has an element.
        EXPECT_TRUE(fresh.empty()) << fresh.front();
        if (stripped[i]) {
            EXPECT_FALSE(meridel_test::ExiftoolBlock(written[i], "EXIF"));
            EXPECT_FALSE(meridel_test::ExiftoolBlock(written[i], "XMP"));
        } else {
            // The model comes from the donor file's EXIF and the rating 5 from the packet above,
            // so together they show that both new blocks were written and can be read.
            EXPECT_EQ(meridel_test::JsonText(json[i], "IFD0:Model"), "PNG-1");
            EXPECT_EQ(meridel_test::JsonNumber(json[i], "XMP-xmp:Rating"), 5);
            EXPECT_EQ(meridel_test::ExiftoolBlock(written[i], "EXIF"), donorExif);
        }
    }
    fs::remove_all(folder);
}

// The legacy raw profiles are read, and an edit writes them back as eXIf and iTXt, which
// exiftool then reads (it cannot read ImageMagick's "app1" profile as EXIF).
TEST(PngChunks, LegacyProfilesAreWrittenBackAsStandardChunks) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    const fs::path path = fs::path(MERIDEL_EXAMPLES_DIR) / "files/png/legacy-profile.png";
    PngFile file;
    ASSERT_TRUE(PngFile::Parse(meridel_test::ReadFile(path), &file).ok());
    // Both blocks must come from raw profiles, or the conversion below would prove nothing.
    ASSERT_TRUE(file.ExifIsLegacy() && file.XmpIsLegacy());
    const auto exif = file.Exif();
    const auto xmp = file.Xmp();
    ASSERT_TRUE(exif && xmp);
    // The values set are the ones just read, so what changes is the chunk that carries them, not
    // their content.
    ASSERT_TRUE(file.SetExif(*exif).ok());
    ASSERT_TRUE(file.SetXmp(*xmp).ok());
    EXPECT_FALSE(file.ExifIsLegacy() || file.XmpIsLegacy());
    for (const auto& chunk : file.Chunks()) {
        EXPECT_NE(chunk.type, "zTXt") << "a legacy profile is left";
        // The search ends at the image data. Before it no zTXt may remain at all, so the sample
        // must not carry an unrelated one there.
        if (chunk.type == "IDAT") break;
    }
    const auto folder = meridel_test::MakeTempFolder("png-legacy");
    const auto target = folder / "written.png";
    meridel_test::WriteFile(target, Serialized(file));
    const auto json = meridel_test::ExiftoolJson(target);
    EXPECT_EQ(meridel_test::JsonText(json, "IFD0:Make"), "Meridel");
    EXPECT_EQ(meridel_test::JsonText(json, "IFD0:Model"), "Legacy");
    EXPECT_EQ(meridel_test::JsonNumber(json, "XMP-xmp:Rating"), 4);
    EXPECT_EQ(meridel_test::ExiftoolBlock(target, "EXIF"), exif);
    const auto before = meridel_test::ExiftoolValidateWarnings(path);
    const auto after = meridel_test::ExiftoolValidateWarnings(target);
    EXPECT_TRUE(meridel_test::NewWarnings(before, after).empty());
    // Strictly fewer: the rewrite has to remove at least one warning, besides adding none.
    EXPECT_LT(after.size(), before.size()) << "the non-standard XMP warning is gone";
    fs::remove_all(folder);
}

}  // namespace
