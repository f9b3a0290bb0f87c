// Damaged input: every cut of a file and bytes flipped across its metadata open or fail with a
// message naming the file, never crash, and an opened file renders to its own bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "still_builder.h"
#include "still_support.h"
#include "support/leak_check.h"

namespace meridel_test {
namespace {

class StillDamage : public LeakCheckedTest {};

void Probe(std::vector<std::uint8_t> bytes, const std::string& name) {
    std::string error;
    auto copy = bytes;
    auto file = ipFilesNs::OpenMemory(std::move(bytes), name, {}, &error);
    if (!file) {
        EXPECT_NE(error.find(name), std::string::npos) << error;
        return;
    }
    std::vector<std::uint8_t> rendered;
    ASSERT_TRUE(ipFilesNs::Render(*file, &rendered).ok());
    EXPECT_EQ(rendered, copy);
}

TEST_F(StillDamage, CutsAndFlippedBytes) {
    for (auto kind : {BuiltKind::Jpeg, BuiltKind::Tiff, BuiltKind::Dng, BuiltKind::Cr2}) {
        const auto whole = BuildStill(kind, FullContent());
        const std::string name = "damaged-" + std::to_string(static_cast<int>(kind));
        SCOPED_TRACE(name);
        for (std::size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 97)
            Probe({whole.begin(), whole.begin() + static_cast<long>(cut)}, name);
        for (std::size_t at = 4; at < whole.size(); at += 1 + whole.size() / 89) {
            auto flipped = whole;
            flipped[at] ^= 0xFF;
            Probe(std::move(flipped), name);
        }
    }
}

// A count that claims gigabytes and an offset past the end, in the maker note the host reads
// itself: the note is not taken for the rules' layout, the rest of the file is read.
TEST_F(StillDamage, MakerNoteClaimsBeyondTheFile) {
    StillContent content = FullContent();
    content.makerNote[1] = {0x0004, 3, 0x40000000, std::vector<std::uint8_t>(8, 0)};
    std::string error;
    auto file = ipFilesNs::OpenMemory(BuildStill(BuiltKind::Jpeg, content), "claims", {}, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_FALSE(file->Metadata()->Contains(u"/$(MAKERNOTE)"));
    EXPECT_TRUE(file->Metadata()->Contains(u"/$(IFD)/{ushort=0x010f}"));
}

// Found by fuzzing the info path: IFD0 strip offsets and byte counts whose values hold no numbers
// (the damaged entries read as another type) were indexed as if they did.
TEST_F(StillDamage, StripTagsWithoutNumbersGiveNoImage) {
    std::ifstream in(MERIDEL_EXAMPLES_DIR "/../fuzz/corpus/info/strip-tags-without-numbers",
                     std::ios::binary);
    std::vector<std::uint8_t> seed{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(seed.size(), 1u);
    // The fuzz target's first byte picks the name; the rest is the file.
    Probe({seed.begin() + 1, seed.end()}, "damaged.tif");
}

}  // namespace
}  // namespace meridel_test
