// Property lists of the cross-family paired copy: the properties that JPEG and TIFF files share,
// one path per family, paired by identifier. Rows in ascending identifier order, as the paired
// copy's merge needs.
#include "migrate/migration_table.h"

namespace ipMigrateNs {
namespace {

// Builds one table row from an identifier, a path and the image-data modes it applies in. It is
// constexpr so that both tables below are compile-time constants, which is what lets ascending()
// read them inside a static_assert. The paths passed in are string literals, so their characters
// live as long as the program and a row needs no cleanup.
constexpr MigrationItem property(std::int32_t identifier, const char16_t* path,
                                 std::uint32_t modeFlags) {
    // The braces fill MigrationItem by position, so reordering its members means reordering this
    // list too. The last two members are null in each row of both tables; a row that needs either
    // of them cannot be made through this helper.
    return {identifier, path, modeFlags, nullptr, nullptr};
}

// Checks that identifiers rise strictly from row to row. Comparing neighbours is enough, because
// if each row is above the one before it, it is above all earlier ones, so a single pass also
// finds duplicates that are far apart. count must not exceed the array's length; in a
// static_assert, a read past the end is a compile error rather than a wrong answer.
constexpr bool ascending(const MigrationItem* items, std::size_t count) {
    // Starts at 1 because each step looks back at i - 1. For the 61 JPEG rows i runs from 1 to 60,
    // giving 60 comparisons. With a count of 0 or 1 the loop body does not run and no element is
    // read.
    for (std::size_t i = 1; i < count; ++i) {
        // Equal identifiers fail as well as falling ones, since a repeated identifier would make
        // pairing by identifier ambiguous. Gaps are fine: 0x3c followed by 0x40 passes, while 0x40
        // followed by 0x3c, or 0x40 twice, returns false.
        if (items[i - 1].identifier >= items[i].identifier) return false;
    }
    // Reached when no neighbouring pair failed, which includes an empty or one-row table. The
    // result speaks for identifiers alone: a mistyped path or a wrong mode flag passes unnoticed.
    return true;
}

}  // namespace

// JPEG family, 61 rows. The ICC profile lives in the APP2 segment; the four thumbnail rows exist
// only here and only serve destinations without image data.
constexpr MigrationItem kJpegPropertyList[kJpegPropertyCount] = {
    property(0x39, u"/$(IFD)/{ushort=270}", kAnyImageData),
    property(0x3a, u"/$(IFD)/{ushort=271}", kAnyImageData),
    property(0x3b, u"/$(IFD)/{ushort=272}", kAnyImageData),
    property(0x3c, u"/$(IFD)/{ushort=274}", kAnyImageData),
    property(0x40, u"/$(IFD)/{ushort=282}", kAnyImageData),
    property(0x41, u"/$(IFD)/{ushort=283}", kAnyImageData),
    property(0x43, u"/$(IFD)/{ushort=296}", kAnyImageData),
    property(0x44, u"/$(IFD)/{ushort=306}", kAnyImageData),
    property(0x47, u"/$(IFD)/{ushort=315}", kAnyImageData),
    property(0x4c, u"/$(IFD)/{ushort=532}", kAnyImageData),
    property(0x4d, u"/$(IFD)/{ushort=33432}", kAnyImageData),
    property(0x4f, u"/$(GPS)", kAnyImageData),
    property(0x51, u"/$(XMP)", kAnyImageData),
    property(0x53, u"/app2/icc", kAnyImageData),
    property(0x55, u"/$(IPTC)", kAnyImageData),
    property(0x59, u"/$(EXIF)/{ushort=33434}", kAnyImageData),
    property(0x5a, u"/$(EXIF)/{ushort=33437}", kAnyImageData),
    property(0x5b, u"/$(EXIF)/{ushort=34850}", kAnyImageData),
    property(0x5d, u"/$(EXIF)/{ushort=34855}", kAnyImageData),
    property(0x5f, u"/$(EXIF)/{ushort=34864}", kAnyImageData),
    property(0x60, u"/$(EXIF)/{ushort=36864}", kAnyImageData),
    property(0x61, u"/$(EXIF)/{ushort=36867}", kAnyImageData),
    property(0x62, u"/$(EXIF)/{ushort=36868}", kAnyImageData),
    property(0x65, u"/$(EXIF)/{ushort=37377}", kAnyImageData),
    property(0x66, u"/$(EXIF)/{ushort=37378}", kAnyImageData),
    property(0x68, u"/$(EXIF)/{ushort=37380}", kAnyImageData),
    property(0x69, u"/$(EXIF)/{ushort=37381}", kAnyImageData),
    property(0x6b, u"/$(EXIF)/{ushort=37383}", kAnyImageData),
    property(0x6c, u"/$(EXIF)/{ushort=37384}", kAnyImageData),
    property(0x6d, u"/$(EXIF)/{ushort=37385}", kAnyImageData),
    property(0x6e, u"/$(EXIF)/{ushort=37386}", kAnyImageData),
    property(0x6f, u"/$(EXIF)/{ushort=37510}", kAnyImageData),
    property(0x70, u"/$(EXIF)/{ushort=37520}", kAnyImageData),
    property(0x71, u"/$(EXIF)/{ushort=37521}", kAnyImageData),
    property(0x72, u"/$(EXIF)/{ushort=37522}", kAnyImageData),
    property(0x77, u"/$(EXIF)/{ushort=40964}", kAnyImageData),
    property(0x7a, u"/$(EXIF)/{ushort=41486}", kAnyImageData),
    property(0x7b, u"/$(EXIF)/{ushort=41487}", kAnyImageData),
    property(0x7c, u"/$(EXIF)/{ushort=41488}", kAnyImageData),
    property(0x7e, u"/$(EXIF)/{ushort=41493}", kAnyImageData),
    property(0x7f, u"/$(EXIF)/{ushort=41495}", kAnyImageData),
    property(0x80, u"/$(EXIF)/{ushort=41728}", kAnyImageData),
    property(0x81, u"/$(EXIF)/{ushort=41729}", kAnyImageData),
    property(0x82, u"/$(EXIF)/{ushort=41730}", kAnyImageData),
    property(0x83, u"/$(EXIF)/{ushort=41985}", kAnyImageData),
    property(0x84, u"/$(EXIF)/{ushort=41986}", kAnyImageData),
    property(0x85, u"/$(EXIF)/{ushort=41987}", kAnyImageData),
    property(0x86, u"/$(EXIF)/{ushort=41988}", kAnyImageData),
    property(0x87, u"/$(EXIF)/{ushort=41989}", kAnyImageData),
    property(0x88, u"/$(EXIF)/{ushort=41990}", kAnyImageData),
    property(0x89, u"/$(EXIF)/{ushort=41991}", kAnyImageData),
    property(0x8a, u"/$(EXIF)/{ushort=41992}", kAnyImageData),
    property(0x8b, u"/$(EXIF)/{ushort=41993}", kAnyImageData),
    property(0x8c, u"/$(EXIF)/{ushort=41994}", kAnyImageData),
    property(0x8d, u"/$(EXIF)/{ushort=41996}", kAnyImageData),
    property(0x8e, u"/$(EXIF)/{ushort=42240}", kAnyImageData),
    property(0x98, u"/$(EXIF)/makernote/{uint=180}", kAnyImageData),
    property(0x9e, u"/$(1stIFD)/exif/{ushort=259}", kWithoutImageData),
    property(0xa8, u"/$(1stIFD)/exif/{ushort=282}", kWithoutImageData),
    property(0xa9, u"/$(1stIFD)/exif/{ushort=283}", kWithoutImageData),
    property(0xaa, u"/$(1stIFD)/exif/{ushort=296}", kWithoutImageData),
};
// The array's length is fixed by kJpegPropertyCount, so the two must change together. One row too
// many is already a compile error. One row too few compiles, but leaves a last element with no
// initializer; unless MigrationItem sets a default of its own, its identifier is 0, and the
// comparison of 0xa9 or 0xaa with 0 fails here. A new row has to go in at its sorted place, not at
// the end.
static_assert(ascending(kJpegPropertyList, kJpegPropertyCount), "rows out of order or missing");

// TIFF family, 57 rows. The focal-plane resolution (0x7a to 0x7c) is carried only into a TIFF
// file that already holds its image.
constexpr MigrationItem kTiffPropertyList[kTiffPropertyCount] = {
    property(0x39, u"/$(IFD)/{ushort=270}", kAnyImageData),
    property(0x3a, u"/$(IFD)/{ushort=271}", kAnyImageData),
    property(0x3b, u"/$(IFD)/{ushort=272}", kAnyImageData),
    property(0x3c, u"/$(IFD)/{ushort=274}", kAnyImageData),
    property(0x40, u"/$(IFD)/{ushort=282}", kAnyImageData),
    property(0x41, u"/$(IFD)/{ushort=283}", kAnyImageData),
    property(0x43, u"/$(IFD)/{ushort=296}", kAnyImageData),
    property(0x44, u"/$(IFD)/{ushort=306}", kAnyImageData),
    property(0x47, u"/$(IFD)/{ushort=315}", kAnyImageData),
    property(0x4c, u"/$(IFD)/{ushort=532}", kAnyImageData),
    property(0x4d, u"/$(IFD)/{ushort=33432}", kAnyImageData),
    property(0x4f, u"/$(GPS)", kAnyImageData),
    property(0x51, u"/$(XMP)", kAnyImageData),
    property(0x53, u"/$(IFD)/icc", kAnyImageData),
    property(0x55, u"/$(IPTC)", kAnyImageData),
    property(0x59, u"/$(EXIF)/{ushort=33434}", kAnyImageData),
    property(0x5a, u"/$(EXIF)/{ushort=33437}", kAnyImageData),
    property(0x5b, u"/$(EXIF)/{ushort=34850}", kAnyImageData),
    property(0x5d, u"/$(EXIF)/{ushort=34855}", kAnyImageData),
    property(0x5f, u"/$(EXIF)/{ushort=34864}", kAnyImageData),
    property(0x60, u"/$(EXIF)/{ushort=36864}", kAnyImageData),
    property(0x61, u"/$(EXIF)/{ushort=36867}", kAnyImageData),
    property(0x62, u"/$(EXIF)/{ushort=36868}", kAnyImageData),
    property(0x65, u"/$(EXIF)/{ushort=37377}", kAnyImageData),
    property(0x66, u"/$(EXIF)/{ushort=37378}", kAnyImageData),
    property(0x68, u"/$(EXIF)/{ushort=37380}", kAnyImageData),
    property(0x69, u"/$(EXIF)/{ushort=37381}", kAnyImageData),
    property(0x6b, u"/$(EXIF)/{ushort=37383}", kAnyImageData),
    property(0x6c, u"/$(EXIF)/{ushort=37384}", kAnyImageData),
    property(0x6d, u"/$(EXIF)/{ushort=37385}", kAnyImageData),
    property(0x6e, u"/$(EXIF)/{ushort=37386}", kAnyImageData),
    property(0x6f, u"/$(EXIF)/{ushort=37510}", kAnyImageData),
    property(0x70, u"/$(EXIF)/{ushort=37520}", kAnyImageData),
    property(0x71, u"/$(EXIF)/{ushort=37521}", kAnyImageData),
    property(0x72, u"/$(EXIF)/{ushort=37522}", kAnyImageData),
    property(0x77, u"/$(EXIF)/{ushort=40964}", kAnyImageData),
    property(0x7a, u"/$(EXIF)/{ushort=41486}", kWithImageData),
    property(0x7b, u"/$(EXIF)/{ushort=41487}", kWithImageData),
    property(0x7c, u"/$(EXIF)/{ushort=41488}", kWithImageData),
    property(0x7e, u"/$(EXIF)/{ushort=41493}", kAnyImageData),
    property(0x7f, u"/$(EXIF)/{ushort=41495}", kAnyImageData),
    property(0x80, u"/$(EXIF)/{ushort=41728}", kAnyImageData),
    property(0x81, u"/$(EXIF)/{ushort=41729}", kAnyImageData),
    property(0x82, u"/$(EXIF)/{ushort=41730}", kAnyImageData),
    property(0x83, u"/$(EXIF)/{ushort=41985}", kAnyImageData),
    property(0x84, u"/$(EXIF)/{ushort=41986}", kAnyImageData),
    property(0x85, u"/$(EXIF)/{ushort=41987}", kAnyImageData),
    property(0x86, u"/$(EXIF)/{ushort=41988}", kAnyImageData),
    property(0x87, u"/$(EXIF)/{ushort=41989}", kAnyImageData),
    property(0x88, u"/$(EXIF)/{ushort=41990}", kAnyImageData),
    property(0x89, u"/$(EXIF)/{ushort=41991}", kAnyImageData),
    property(0x8a, u"/$(EXIF)/{ushort=41992}", kAnyImageData),
    property(0x8b, u"/$(EXIF)/{ushort=41993}", kAnyImageData),
    property(0x8c, u"/$(EXIF)/{ushort=41994}", kAnyImageData),
    property(0x8d, u"/$(EXIF)/{ushort=41996}", kAnyImageData),
    property(0x8e, u"/$(EXIF)/{ushort=42240}", kAnyImageData),
    property(0x98, u"/$(EXIF)/makernote/{uint=180}", kAnyImageData),
};
// Each table is checked on its own, so nothing here proves that the two agree. Both use the same
// identifiers from 0x39 to 0x98, and a row's partner is the one with the same number: 0x53 is
// /app2/icc in the JPEG table and /$(IFD)/icc in this one. Changing an identifier in one table
// alone still compiles but breaks that pair. The mode flags may differ within a pair, as they do
// for 0x7a, so they need checking on both sides.
static_assert(ascending(kTiffPropertyList, kTiffPropertyCount), "rows out of order or missing");

}  // namespace ipMigrateNs
