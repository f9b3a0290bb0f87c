/*
 * Hands the TIFF stream and XMP packet that ReadCr3Blocks makes to the block-based still codec,
 * and answers writes with an error.
 */
#include "cr3/cr3_codec.h"

#include "cr3/cr3_blocks.h"
#include "still/block_container.h"

namespace ipFilesNs {
namespace {

class Cr3Container final : public BlockContainer {
  public:
    Status Read(std::span<const std::uint8_t> file, StillBlocks* out) const override {
        cr3::Cr3Blocks blocks;
        Status s = cr3::ReadCr3Blocks(file, &blocks);
        if (!s.ok()) return s;
        // Without a TIFF stream exif is left untouched, not set to an empty block.
        if (!blocks.tiff.empty()) out->exif = std::move(blocks.tiff);
        out->xmp = std::move(blocks.xmp);
        return Status::Ok();
    }

    // The registry's row refuses writing before this is reached.
    Status Write(std::span<const std::uint8_t>, const BlockWrite&,
                 std::vector<std::uint8_t>*) const override {
        return Status::Error("CR3 raw files are not written");
    }
};

}  // namespace

const StillCodec& Cr3Codec() {
    // Built on the first call and kept, so the reference stays valid.
    static const BlockCodec codec(std::make_unique<Cr3Container>());
    return codec;
}

}  // namespace ipFilesNs
