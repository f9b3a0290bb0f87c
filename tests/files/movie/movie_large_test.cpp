// Movies larger than memory, as sparse files made by the test: one past 4 GiB is read and
// edited, the stco table becoming co64 where a shifted offset passes 2^32-1; a 2 GiB one is
// edited within 64 MiB of resident memory (measured in a child process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "bmff/box_reader.h"
#include "bmff/chunk_layout.h"
#include "files/movie/movie_test_support.h"
#include "meridel_files/file_host.h"
#include "movie/movie_host.h"

namespace ipFilesNs {
namespace {

using namespace meridel_movie_test;
using ipHostNs::Value;

std::vector<std::uint8_t> Be64(std::uint64_t v) {
    return Concat({Be32(static_cast<std::uint32_t>(v >> 32)), Be32(static_cast<std::uint32_t>(v))});
}

std::array<std::uint8_t, 16> Marker(std::size_t i) {
    std::array<std::uint8_t, 16> m{};
    for (std::size_t k = 0; k < m.size(); ++k)
        m[k] = static_cast<std::uint8_t>(0xA0 + i * 16 + k);
    return m;
}

// ftyp, moov (mvhd, one track whose stco lists the chunk offsets), then a sparse mdat of
// mediaSize bytes with a 64-bit size; each chunk starts with a marker. Offsets are relative to
// the start of the media data.
std::vector<std::uint64_t> MakeSparseMovie(const std::filesystem::path& path,
                                           std::uint64_t mediaSize,
                                           const std::vector<std::uint64_t>& relative) {
    auto ftyp = BoxBytes("ftyp", Concat({Text("isom"), Be32(0), Text("isom")}));
    auto mvhd = BoxBytes("mvhd", std::vector<std::uint8_t>(100, 0));
    const std::size_t stcoSize = 16 + 4 * relative.size();
    const std::size_t moovSize = 8 + mvhd.size() + 4 * 8 + stcoSize;
    const std::uint64_t mediaStart = ftyp.size() + moovSize + 16;
    std::vector<std::uint64_t> absolute;
    std::vector<std::uint8_t> table =
        Concat({Be32(0), Be32(static_cast<std::uint32_t>(relative.size()))});
    for (auto r : relative) {
        absolute.push_back(mediaStart + r);
        auto b = Be32(static_cast<std::uint32_t>(mediaStart + r));
        table.insert(table.end(), b.begin(), b.end());
    }
    auto stbl = BoxBytes("stbl", BoxBytes("stco", table));
    auto moov = BoxBytes(
        "moov", Concat({mvhd, BoxBytes("trak", BoxBytes("mdia", BoxBytes("minf", stbl)))}));
    EXPECT_EQ(moov.size(), moovSize);
    auto head = Concat({ftyp, moov, Be32(1), Text("mdat"), Be64(16 + mediaSize)});
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(mediaStart + mediaSize)), 0);
    for (std::size_t i = 0; i < absolute.size(); ++i) {
        auto m = Marker(i);
        EXPECT_EQ(::pwrite(fd, m.data(), m.size(), static_cast<off_t>(absolute[i])), 16);
    }
    ::close(fd);
    return absolute;
}

// Keeps the first bytes written and every non-zero run after them, so a 4 GiB result of a
// sparse source can be checked without storing it.
class ProbeOutput final : public OutputFile {
  public:
    bool Write(std::span<const std::uint8_t> bytes) override {
        static const std::vector<std::uint8_t> zeros(1u << 20, 0);
        std::size_t i = 0;
        for (; i < bytes.size() && head_.size() < kHead; ++i)
            head_.push_back(bytes[i]);
        while (i < bytes.size()) {
            const std::size_t n = std::min(zeros.size(), bytes.size() - i);
            if (std::memcmp(bytes.data() + i, zeros.data(), n) != 0)
                for (std::size_t k = i; k < i + n; ++k)
                    if (bytes[k] != 0) found_.emplace_back(size_ + k, bytes[k]);
            i += n;
        }
        size_ += bytes.size();
        return true;
    }
    std::uint64_t Size() const override { return size_; }
    const std::string& Error() const override { return error_; }

    static constexpr std::size_t kHead = 1u << 16;
    std::vector<std::uint8_t> head_;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> found_;

  private:
    std::uint64_t size_ = 0;
    std::string error_;
};

TEST(MovieLarge, PastFourGibibytesTheTableWidensToCo64) {
    TempDir dir;
    const std::uint64_t media = (std::uint64_t{1} << 32) + (1u << 16);
    // One chunk at the start and one 12 bytes before 2^32 (the media start at 208): the shift
    // pushes it past 2^32-1.
    auto path = dir / "large.mp4";
    auto offsets = MakeSparseMovie(path, media, {0, (std::uint64_t{1} << 32) - 12 - 208});
    ASSERT_EQ(offsets[1], (std::uint64_t{1} << 32) - 12);
    ASSERT_LT(offsets[1], std::uint64_t{1} << 32);
    std::string error;
    auto file = Open(path, {}, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(
        file->Metadata()->Put(u"/moov/udta/\u00A9xyz", Value::String(u"+35.6586+139.7454/")));
    ProbeOutput out;
    Status s = file->WriteTo(out);
    ASSERT_TRUE(s.ok()) << s.message;
    auto layout = LastMovieLayout(*file);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->layout, bmff::Layout::Shifted);
    EXPECT_TRUE(layout->widened);

    // The result's moov lies in the kept head; its co64 offsets point at the markers.
    bmff::ByteSource head(out.head_);
    bmff::BoxTree tree;
    ASSERT_TRUE(bmff::ReadBoxTree(head, &tree).ok());
    std::vector<const bmff::Box*> tables;
    bmff::CollectChunkTables(*tree.Find(bmff::kMoov), &tables);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->type, bmff::kCo64);
    auto shifted = bmff::ChunkOffsets(*tables[0]);
    ASSERT_EQ(shifted.size(), 2u);
    EXPECT_GT(shifted[1], std::uint64_t{0xFFFFFFFF});
    const std::uint64_t growth = out.Size() - std::filesystem::file_size(path);
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        EXPECT_EQ(shifted[i], offsets[i] + growth);
        auto m = Marker(i);
        if (shifted[i] + m.size() <= out.head_.size()) {
            EXPECT_EQ(0, std::memcmp(out.head_.data() + shifted[i], m.data(), m.size()));
            continue;
        }
        auto it = std::find_if(out.found_.begin(), out.found_.end(),
                               [&](const auto& f) { return f.first == shifted[i]; });
        ASSERT_NE(it, out.found_.end()) << "chunk " << i;
        for (std::size_t k = 0; k < m.size() && it != out.found_.end(); ++k, ++it)
            EXPECT_EQ(it->second, m[k]);
    }
}

std::uint64_t StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

TEST(MovieLarge, TwoGibibyteEditStaysUnder64MiBResident) {
    TempDir dir;
    auto path = dir / "two.mp4";
    MakeSparseMovie(path, std::uint64_t{2} << 30, {0, 1u << 30, (2u << 30) - 4096});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::uint64_t before = StatusKiB("VmRSS:");
        std::string error;
        auto file = Open(path, {}, &error);
        if (!file) ::_exit(2);
        file->Metadata()->Put(u"/moov/udta/auth", Value::String(u"Somebody"));
        ProbeOutput out;  // keeps 64 KiB and the few non-zero bytes
        if (!file->WriteTo(out).ok() || out.Size() < (std::uint64_t{2} << 30)) ::_exit(3);
        const std::uint64_t peak = StatusKiB("VmHWM:");
        std::fprintf(stderr, "resident before %llu KiB, peak %llu KiB\n",
                     static_cast<unsigned long long>(before),
                     static_cast<unsigned long long>(peak));
        ::_exit(peak - before < 64u * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: over 64 MiB; 2: open failed; 3: write failed";
}

}  // namespace
}  // namespace ipFilesNs
