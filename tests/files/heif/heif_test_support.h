// Helpers of the HEIF tests: the corpus and sample images, and a small HEIF file built in
// memory whose parts a test changes to show one fault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace meridel_heif_test {

// The corpus HEIC/HEIF files and the samples of examples/files/heif, sorted.
std::vector<std::filesystem::path> HeifFiles();

struct FixtureItem {
    std::uint32_t id = 0;
    std::string type;         // "hvc1", "Exif", "mime", "grid"
    std::string contentType;  // mime items
    std::vector<std::uint8_t> data;
    unsigned method = 0;  // 0: in the mdat, 1: in idat
};

struct FixtureReference {
    std::string type;
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

// ftyp, meta (hdlr, pitm, iinf, iref, iprp, idat, iloc) and mdat: an image item 1 of 64x48 with
// irot 1 and an EXIF item 2 describing it.
struct Fixture {
    std::string handler = "pict";
    std::uint32_t primary = 1;
    std::vector<FixtureItem> items;
    std::vector<FixtureReference> references;
    bool mdatBeforeMeta = false;
    // Changes the offset of an item's extent after the layout (to point it somewhere else).
    std::int64_t nudgeItem = 0;
    std::int64_t nudgeBy = 0;
    std::uint16_t ilocCountOverride = 0;  // 0: the real count
    unsigned ipmaIndex = 1;               // property index of the image item's ispe

    Fixture();
    std::vector<std::uint8_t> Build() const;
};

// A TIFF stream (little-endian) with one IFD0 entry: Make = make.
std::vector<std::uint8_t> TinyTiff(const std::string& make);

}  // namespace meridel_heif_test
