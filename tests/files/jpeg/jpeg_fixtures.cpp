/*
 * Builds JPEG byte strings by hand or through ImageMagick, reads a multi-picture index back out of
 * them, and wraps the shell and file access the tests need. BuildJpeg frames payloads made by
 * helpers such as FramePayload and MpfIndex, and ReadMpf later finds such an index by searching
 * the finished bytes. Put and Get are the shared byte-order pair beneath the index writer and
 * reader. Apart from the random generator behind temporary folder names, nothing is kept between
 * calls.
 */
#include "jpeg_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace meridel_test {

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Holds a stuffed FF 00 and a restart marker FF D0 before the closing FF D9, so code that looks
// for the end of the scan has to step over both.
Bytes DefaultScan() {
    return {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78, 0xFF, 0xD9};
}

Bytes BuildJpeg(const std::vector<FixtureSegment>& segments, const Bytes& tail) {
    Bytes out{0xFF, 0xD8};
    for (const auto& s : segments) {
        out.push_back(0xFF);
        out.push_back(s.marker);
        // These markers stand alone: no length field follows them, so their payload is dropped.
        const bool standalone = s.marker == 0xD8 || s.marker == 0xD9 || s.marker == 0x01 ||
                                (s.marker >= 0xD0 && s.marker <= 0xD7);
        if (standalone) continue;
        // The length field counts its own two bytes but not the marker: a 3-byte payload is
        // written as 00 05. A payload may hold at most 65533 bytes, since just 16 bits are stored.
        const std::size_t length = s.payload.size() + 2;
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Bytes FramePayload(std::uint16_t width, std::uint16_t height, const Bytes& sampling) {
    // Sample precision of 8 bits, then height before width, the order a JPEG frame header uses.
    Bytes p{8,
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(width),
            static_cast<std::uint8_t>(sampling.size())};
    for (std::size_t i = 0; i < sampling.size(); ++i) {
        p.push_back(static_cast<std::uint8_t>(i + 1));
        p.push_back(sampling[i]);
        // The first component uses quantization table 0 and the others table 1; component ids
        // count from 1.
        p.push_back(i == 0 ? 0 : 1);
    }
    return p;
}

namespace {

// Appends the low size bytes of v. With size 2, 0xB001 becomes B0 01 in big-endian order and 01 B0
// in little-endian.
void Put(Bytes& out, std::uint64_t v, int size, bool little) {
    for (int i = 0; i < size; ++i) {
        const int shift = little ? 8 * i : 8 * (size - 1 - i);
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Inverse of Put for up to four bytes. The access through at() throws std::out_of_range when a
// damaged index points past the end.
std::uint32_t Get(const Bytes& b, std::size_t at, int size, bool little) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
        const int shift = little ? 8 * i : 8 * (size - 1 - i);
        v |= std::uint32_t{b.at(at + i)} << shift;
    }
    return v;
}

}  // namespace

Bytes MpfIndex(bool little, const std::vector<MpfPicture>& pictures) {
    Bytes out;
    if (little)
        out = {'I', 'I', 0x2A, 0x00};
    else
        out = {'M', 'M', 0x00, 0x2A};
    // The IFD starts right after this 8-byte header. Offsets in the index count from the header's
    // first byte, not from the start of the JPEG.
    Put(out, 8, 4, little);
    // IFD0: version, number of images, MP entry; then the next-IFD offset and the entries.
    Put(out, 3, 2, little);
    Put(out, 0xB000, 2, little);
    Put(out, 7, 2, little);
    Put(out, 4, 4, little);
    // Four characters fit the entry's value field, so they sit inline and read the same in both
    // byte orders.
    out.insert(out.end(), {'0', '1', '0', '0'});
    Put(out, 0xB001, 2, little);
    Put(out, 4, 2, little);
    Put(out, 1, 4, little);
    Put(out, pictures.size(), 4, little);
    Put(out, 0xB002, 2, little);
    Put(out, 7, 2, little);
    Put(out, 16 * pictures.size(), 4, little);
    // Header 8, entry count 2, three 12-byte entries and the next-IFD field 4 put the picture
    // entries at 50. With two pictures the whole index takes 50 + 32 = 82 bytes. Adding an IFD
    // entry means changing the 3 here and the count written above.
    const std::size_t entriesAt = 8 + 2 + 3 * 12 + 4;
    Put(out, entriesAt, 4, little);
    Put(out, 0, 4, little);  // no further IFD
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Put(out, i == 0 ? 0x030000 : 0x010000, 4, little);  // primary / dependent child
        Put(out, pictures[i].size, 4, little);
        Put(out, pictures[i].offset, 4, little);
        Put(out, 0, 4, little);
    }
    return out;
}

std::optional<MpfRead> ReadMpf(const Bytes& jpeg) {
    static constexpr std::array<std::uint8_t, 8> kHead{0xFF, 0xE2, 0, 0, 'M', 'P', 'F', 0};
    // A plain byte search, not a walk over segments, so the first match wins. The bound keeps the
    // 8-byte TIFF header after the match inside the buffer.
    for (std::size_t i = 0; i + 16 < jpeg.size(); ++i) {
        // The two length bytes at i + 2 vary, so the comparison resumes at the fifth byte.
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xE2 ||
            !std::equal(kHead.begin() + 4, kHead.end(), jpeg.begin() + i + 4))
            continue;
        MpfRead read;
        read.headerAt = i + 8;
        const bool little = jpeg[read.headerAt] == 'I';
        const std::size_t ifd = read.headerAt + Get(jpeg, read.headerAt + 4, 4, little);
        const std::uint32_t count = Get(jpeg, ifd, 2, little);
        for (std::uint32_t e = 0; e < count; ++e) {
            const std::size_t entry = ifd + 2 + 12 * e;
            if (Get(jpeg, entry, 2, little) != 0xB002) continue;
            const std::uint32_t bytes = Get(jpeg, entry + 4, 4, little);
            const std::size_t data = read.headerAt + Get(jpeg, entry + 8, 4, little);
            // Each 16-byte entry holds the size at byte 4 and the offset at byte 8; the attribute
            // and the last four bytes are skipped. Without a 0xB002 entry the result has a
            // position but no pictures.
            for (std::uint32_t k = 0; k < bytes / 16; ++k)
                read.pictures.push_back({Get(jpeg, data + 16 * k + 4, 4, little),
                                         Get(jpeg, data + 16 * k + 8, 4, little)});
        }
        return read;
    }
    return std::nullopt;
}

// The redirection is appended to the text, so in a pipeline it covers the last command. Output is
// drained to the end before pclose waits for the child.
std::optional<std::string> RunCommand(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    // A non-zero exit status also gives nullopt and discards the output, which is what HaveCommand
    // relies on.
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

bool HaveCommand(const std::string& name) {
    return RunCommand("command -v " + name + " >/dev/null").has_value();
}

Bytes MagickJpeg(int width, int height, std::string_view options) {
    if (!HaveCommand("convert")) return {};
    const auto folder = MakeTempFolder("magick");
    const auto path = folder / "out.jpg";
    // The options go in unquoted so the shell splits them into separate arguments, while the path
    // is quoted.
    const std::string command = "convert -size " + std::to_string(width) + "x" +
                                std::to_string(height) + " gradient:red-blue " +
                                std::string(options) + " '" + path.string() + "'";
    Bytes out;
    // A failed conversion leaves out empty, and the folder is removed either way.
    if (RunCommand(command)) out = ReadFile(path);
    std::filesystem::remove_all(folder);
    return out;
}

// A file that cannot be opened yields empty bytes, not an error.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path MakeTempFolder(std::string_view tag) {
    // Seeded once per process; together with the process id this keeps test runs going on at the
    // same time in separate folders.
    static std::mt19937_64 random{std::random_device{}()};
    auto path = std::filesystem::temp_directory_path() /
                ("meridel-jpeg-" + std::string(tag) + "-" + std::to_string(getpid()) + "-" +
                 std::to_string(random()));
    std::filesystem::create_directories(path);
    return path;
}

std::vector<std::filesystem::path> CorpusJpegs() {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path corpus = MERIDEL_CORPUS_DIR;
    std::error_code ec;
    // The error_code overload reports a nonexistent directory as false instead of throwing.
    if (!std::filesystem::is_directory(corpus, ec)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".jpg" || ext == ".jpeg") out.push_back(entry.path());
    }
    // Directory iteration has no defined order, so sorting keeps runs repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace meridel_test
