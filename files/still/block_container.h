// A container whose metadata lies in blocks of their own (EXIF as a TIFF stream, XMP as a
// packet): box- and chunk-structured photos. Such a container only finds and replaces its
// blocks; the still host reads the blocks at the TIFF family's paths ($(IFD), $(EXIF), $(GPS),
// $(XMP)), encodes the edited ones, and hands them back. BlockCodec makes a still codec of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "exiv2/exif_io.h"
#include "still/still_codec.h"

namespace ipFilesNs {

// What a container holds, as found.
struct StillBlocks {
    std::optional<std::vector<std::uint8_t>> exif;  // the TIFF stream, from its "II"/"MM"
    std::optional<std::string> xmp;                 // the XMP packet
    std::optional<std::vector<std::uint8_t>> icc;   // the ICC profile (read only)
    // Properties the container itself answers (an image size, a rotation), at their paths;
    // read only: the host refuses a change to one.
    std::vector<std::pair<std::u16string, ipHostNs::Value>> properties;
    std::vector<std::string> notes;  // damage tolerated while reading
};

// The blocks a write changes; an unchanged block's bytes must stay exactly as they are.
struct BlockWrite {
    bool exifChanged = false;
    std::optional<std::vector<std::uint8_t>> exif;  // the new TIFF stream; unset: remove it
    // The tag edits the new stream was made with, for a container that must mirror one in its
    // own boxes or refuse it (an orientation a viewer takes from elsewhere).
    std::vector<ExifEdit> exifEdits;
    bool xmpChanged = false;
    std::optional<std::string> xmp;  // the new packet; unset: remove it
};

class BlockContainer {
  public:
    virtual ~BlockContainer() = default;
    // Finds the blocks of the whole file; an error names the box or chunk at fault.
    virtual Status Read(std::span<const std::uint8_t> file, StillBlocks* out) const = 0;
    // The same from the file on disk, reading only the ranges that hold the blocks; a
    // container that cannot leaves ReadsSource false.
    virtual bool ReadsSource() const { return false; }
    virtual Status ReadSource(const SourceFile& file, StillBlocks* out) const {
        (void)file, (void)out;
        return Status::Error("read whole");
    }
    // The whole file again with the changed blocks; everything else kept as it was. A change
    // the container cannot make safely is refused with a message saying why.
    virtual Status Write(std::span<const std::uint8_t> file, const BlockWrite& write,
                         std::vector<std::uint8_t>* out) const = 0;
};

class BlockCodec final : public StillCodec {
  public:
    explicit BlockCodec(std::unique_ptr<const BlockContainer> container)
        : container_(std::move(container)) {}
    Status Load(std::span<const std::uint8_t> bytes, const StillFormat& format,
                ipHostNs::MetadataObject* metadata, LoadedStill* out) const override;
    Status Build(StillFile& file, const StillFile::Diff& diff,
                 std::vector<std::uint8_t>* out) const override;
    bool LoadsFromSource() const override { return container_->ReadsSource(); }
    Status LoadSource(const SourceFile& source, const StillFormat& format,
                      ipHostNs::MetadataObject* metadata, LoadedStill* out) const override;

  private:
    Status LoadBlocks(StillBlocks blocks, const StillFormat& format,
                      ipHostNs::MetadataObject* metadata, LoadedStill* out) const;
    std::unique_ptr<const BlockContainer> container_;
};

}  // namespace ipFilesNs
