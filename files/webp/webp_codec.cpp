/*
 * Adapts WebpFile to the block container interface, parsing the file afresh on each Read or Write
 * so that nothing is carried from one call to the next.
 */
#include "webp/webp_codec.h"

#include <memory>

#include "still/block_container.h"
#include "webp/webp_file.h"

namespace ipFilesNs {

namespace {

class WebpContainer final : public BlockContainer {
  public:
    Status Read(std::span<const std::uint8_t> file, StillBlocks* out) const override {
        WebpFile webp;
        if (auto s = WebpFile::Parse(file, &webp); !s.ok()) return s;
        // The accessors return views into webp, which is destroyed on return, so each block is
        // copied out.
        if (auto exif = webp.Exif()) out->exif.emplace(exif->begin(), exif->end());
        if (auto xmp = webp.Xmp()) out->xmp = std::string(*xmp);
        if (auto icc = webp.Icc()) out->icc.emplace(icc->begin(), icc->end());
        return Status::Ok();
    }

    Status Write(std::span<const std::uint8_t> file, const BlockWrite& write,
                 std::vector<std::uint8_t>* out) const override {
        WebpFile webp;
        if (auto s = WebpFile::Parse(file, &webp); !s.ok()) return s;
        // A changed block without a value leaves tiff empty, which tells SetExif to remove the
        // chunk; an unchanged block is not touched at all.
        if (write.exifChanged) {
            std::optional<std::span<const std::uint8_t>> tiff;
            if (write.exif) tiff = *write.exif;
            if (auto s = webp.SetExif(tiff); !s.ok()) return s;
        }
        if (write.xmpChanged) {
            std::optional<std::string_view> packet;
            if (write.xmp) packet = *write.xmp;
            if (auto s = webp.SetXmp(packet); !s.ok()) return s;
        }
        return webp.Serialize(out);
    }
};

}  // namespace

const StillCodec& WebpCodec() {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const BlockCodec codec(std::make_unique<WebpContainer>());
    return codec;
}

}  // namespace ipFilesNs
