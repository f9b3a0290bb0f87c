// EXIF, IPTC and TIFF-family files through Exiv2, as plain entries: no Exiv2 type leaves this
// header. Reading gives what the file stores (each tag with its TIFF type and count); writing
// re-encodes one block from the original and a list of edits, so everything not edited stays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"
#include "meridel_host/value.h"
#include "tiff/exif_block.h"

namespace ipFilesNs {

struct IptcEntry {
    std::uint16_t record = 0;
    std::uint16_t dataset = 0;
    ipHostNs::Value value;  // a string, or a 16/32-bit number
};

// Decodes a TIFF-structured EXIF block (the bytes after "Exif\0\0") through Exiv2. The host
// reads EXIF through the TIFF structure layer; this stays as the reference it is compared with.
Status DecodeExif(std::span<const std::uint8_t> tiff, ExifBlock* out);

// Decodes IPTC datasets from a Photoshop resource block (APP13 payload after its prefix).
Status DecodeIptcFromIrb(std::span<const std::uint8_t> irb, std::vector<IptcEntry>* out,
                         bool* present);

// Decodes IPTC datasets as a TIFF's IPTC-NAA tag stores them (no resource block around them).
Status DecodeIptcDatasets(std::span<const std::uint8_t> datasets, std::vector<IptcEntry>* out);

// A TIFF-family file (TIFF, DNG, CR2, NEF, ARW, RW2) read whole.
struct TiffFileData {
    ExifBlock exif;
    std::vector<IptcEntry> iptc;
    bool hasIptc = false;
    std::optional<std::string> xmp;
    std::string mimeType;
};
// Through Exiv2 (the reference the host's own reading of these files is compared with).
Status ReadTiffFile(std::span<const std::uint8_t> bytes, TiffFileData* out);

// An edit of one tag: a value sets it (with the tag's type when it has one, else the standard
// type of the tag, else the type the value has), nullopt removes it.
// The group of an edit that removes the whole maker note (every maker-note group and the
// MakerNote tag that holds it).
inline constexpr std::string_view kWholeMakerNote = "*maker note*";

struct ExifEdit {
    std::string group;
    std::uint16_t tag = 0;
    std::optional<ipHostNs::Value> value;
};

struct ThumbnailEdit {
    bool remove = false;
    std::vector<std::uint8_t> jpeg;  // when set
};

// A new EXIF block: the original's tags with the edits applied. The encoder keeps the original
// layout where it can (non-intrusive write).
Status EncodeExif(std::span<const std::uint8_t> originalTiff, const std::vector<ExifEdit>& edits,
                  const std::optional<ThumbnailEdit>& thumbnail, std::vector<std::uint8_t>* out);

// The TIFF type the metadata library gives a new tag of that group (0 when it knows none).
std::uint16_t StandardTiffType(const std::string& group, std::uint16_t tag);

// The IPTC datasets as the bytes of an IPTC block (the Photoshop resource 0x0404's data);
// empty for no datasets.
Status EncodeIptcBlock(const std::vector<IptcEntry>& iptc, std::vector<std::uint8_t>* out);

// A TIFF-family file rewritten by Exiv2 with the edits; iptc/xmp given replace those blocks
// (an empty vector or string removes them).
Status WriteTiffFile(std::span<const std::uint8_t> bytes, const std::vector<ExifEdit>& edits,
                     const std::optional<ThumbnailEdit>& thumbnail,
                     const std::optional<std::vector<IptcEntry>>& iptc,
                     const std::optional<std::string>& xmp, std::vector<std::uint8_t>* out);

}  // namespace ipFilesNs
