// Exclusion tables of the same-family tree copy: the nodes a copy leaves out when the destination
// already holds image data, so that it keeps its own image structure, dimensions, thumbnail and
// maker note. Rows in search order; the first row that matches a node decides.
#include "migrate/migration_table.h"

namespace ipMigrateNs {
namespace {

constexpr MigrationItem excluded(const char16_t* path) {
    return {0, path, kWithImageData, nullptr, nullptr};
}

}  // namespace

// JPEG family, 76 rows.
constexpr MigrationItem kJpegExclusionTable[kJpegExclusionCount] = {
    // JFIF segment, quantisation tables, every start-of-frame marker
    excluded(u"/app0"),
    excluded(u"/dqt"),
    excluded(u"/sof"),
    excluded(u"/{uint=0xFFC1}"),
    excluded(u"/{uint=0xFFC2}"),
    excluded(u"/{uint=0xFFC3}"),
    excluded(u"/{uint=0xFFC5}"),
    excluded(u"/{uint=0xFFC6}"),
    excluded(u"/{uint=0xFFC7}"),
    excluded(u"/{uint=0xFFC9}"),
    excluded(u"/{uint=0xFFCA}"),
    excluded(u"/{uint=0xFFCB}"),
    excluded(u"/{uint=0xFFCC}"),
    excluded(u"/{uint=0xFFCD}"),
    excluded(u"/{uint=0xFFCE}"),
    excluded(u"/{uint=0xFFCF}"),
    // restart markers
    excluded(u"/{uint=0xFFD0}"),
    excluded(u"/{uint=0xFFD1}"),
    excluded(u"/{uint=0xFFD2}"),
    excluded(u"/{uint=0xFFD3}"),
    excluded(u"/{uint=0xFFD4}"),
    excluded(u"/{uint=0xFFD5}"),
    excluded(u"/{uint=0xFFD6}"),
    excluded(u"/{uint=0xFFD7}"),
    // start and end of image, line count and hierarchical markers
    excluded(u"/soi"),
    excluded(u"/eoi"),
    excluded(u"/{uint=0xFFDC}"),
    excluded(u"/{uint=0xFFDE}"),
    excluded(u"/{uint=0xFFDF}"),
    // Huffman tables, restart interval, start of scan
    excluded(u"/dht"),
    excluded(u"/dri"),
    excluded(u"/sos"),
    // IFD0 image structure
    excluded(u"/$(IFD)/{ushort=256}"),
    excluded(u"/$(IFD)/{ushort=257}"),
    excluded(u"/$(IFD)/{ushort=258}"),
    excluded(u"/$(IFD)/{ushort=259}"),
    excluded(u"/$(IFD)/{ushort=262}"),
    excluded(u"/$(IFD)/{ushort=266}"),
    excluded(u"/$(IFD)/{ushort=273}"),
    excluded(u"/$(IFD)/{ushort=277}"),
    excluded(u"/$(IFD)/{ushort=278}"),
    excluded(u"/$(IFD)/{ushort=279}"),
    excluded(u"/$(IFD)/{ushort=284}"),
    excluded(u"/$(IFD)/{ushort=319}"),
    excluded(u"/$(IFD)/{ushort=529}"),
    excluded(u"/$(IFD)/{ushort=531}"),
    // EXIF colour space and pixel dimensions
    excluded(u"/$(EXIF)/{ushort=40961}"),
    excluded(u"/$(EXIF)/{ushort=40962}"),
    excluded(u"/$(EXIF)/{ushort=40963}"),
    // interoperability index, version and related image size
    excluded(u"/$(EXIF)/interop/{ushort=1}"),
    excluded(u"/$(EXIF)/interop/{ushort=2}"),
    excluded(u"/$(EXIF)/interop/{ushort=4097}"),
    excluded(u"/$(EXIF)/interop/{ushort=4098}"),
    // maker note
    excluded(u"/$(MAKERNOTE)"),
    // thumbnail IFD
    excluded(u"/$(1stIFD)/{ushort=256}"),
    excluded(u"/$(1stIFD)/{ushort=257}"),
    excluded(u"/$(1stIFD)/{ushort=258}"),
    excluded(u"/$(1stIFD)/{ushort=259}"),
    excluded(u"/$(1stIFD)/{ushort=262}"),
    excluded(u"/$(1stIFD)/{ushort=271}"),
    excluded(u"/$(1stIFD)/{ushort=272}"),
    excluded(u"/$(1stIFD)/{ushort=273}"),
    excluded(u"/$(1stIFD)/{ushort=274}"),
    excluded(u"/$(1stIFD)/{ushort=277}"),
    excluded(u"/$(1stIFD)/{ushort=278}"),
    excluded(u"/$(1stIFD)/{ushort=279}"),
    excluded(u"/$(1stIFD)/{ushort=282}"),
    excluded(u"/$(1stIFD)/{ushort=283}"),
    excluded(u"/$(1stIFD)/{ushort=296}"),
    excluded(u"/$(1stIFD)/{ushort=306}"),
    excluded(u"/$(1stIFD)/{ushort=513}"),
    excluded(u"/$(1stIFD)/{ushort=514}"),
    excluded(u"/$(1stIFD)/{ushort=531}"),
    // multi-picture segment, EXIF thumbnail image, optional data
    excluded(u"/app2/mpf"),
    excluded(u"/app1/tiff/[1]ifd/image"),
    excluded(u"/optionaldata"),
};
static_assert(kJpegExclusionTable[kJpegExclusionCount - 1].path != nullptr, "row missing");

// TIFF family, 31 rows.
constexpr MigrationItem kTiffExclusionTable[kTiffExclusionCount] = {
    // IFD0 image structure
    excluded(u"/$(IFD)/{ushort=256}"),
    excluded(u"/$(IFD)/{ushort=257}"),
    excluded(u"/$(IFD)/{ushort=258}"),
    excluded(u"/$(IFD)/{ushort=259}"),
    excluded(u"/$(IFD)/{ushort=262}"),
    excluded(u"/$(IFD)/{ushort=266}"),
    excluded(u"/$(IFD)/{ushort=273}"),
    excluded(u"/$(IFD)/{ushort=277}"),
    excluded(u"/$(IFD)/{ushort=278}"),
    excluded(u"/$(IFD)/{ushort=279}"),
    excluded(u"/$(IFD)/{ushort=284}"),
    // related image size
    excluded(u"/$(EXIF)/interop/{ushort=4097}"),
    excluded(u"/$(EXIF)/interop/{ushort=4098}"),
    // maker note
    excluded(u"/$(MAKERNOTE)"),
    // thumbnail IFD
    excluded(u"/$(1stIFD)/{ushort=256}"),
    excluded(u"/$(1stIFD)/{ushort=257}"),
    excluded(u"/$(1stIFD)/{ushort=258}"),
    excluded(u"/$(1stIFD)/{ushort=259}"),
    excluded(u"/$(1stIFD)/{ushort=262}"),
    excluded(u"/$(1stIFD)/{ushort=273}"),
    excluded(u"/$(1stIFD)/{ushort=277}"),
    excluded(u"/$(1stIFD)/{ushort=278}"),
    excluded(u"/$(1stIFD)/{ushort=279}"),
    excluded(u"/$(1stIFD)/{ushort=282}"),
    excluded(u"/$(1stIFD)/{ushort=283}"),
    excluded(u"/$(1stIFD)/{ushort=296}"),
    excluded(u"/$(1stIFD)/{ushort=513}"),
    excluded(u"/$(1stIFD)/{ushort=514}"),
    // image data of both IFDs, optional data
    excluded(u"/$(IFD)/image"),
    excluded(u"/$(1stIFD)/image"),
    excluded(u"/optionaldata"),
};
static_assert(kTiffExclusionTable[kTiffExclusionCount - 1].path != nullptr, "row missing");

}  // namespace ipMigrateNs
