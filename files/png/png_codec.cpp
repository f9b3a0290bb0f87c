#include "png/png_codec.h"

#include <memory>

#include "png/png_file.h"
#include "still/block_container.h"

namespace ipFilesNs {

namespace {

// The packet ends with its trailer; bytes a writer left after it (seen: the tail of an older,
// longer packet, with trailers of its own) are no part of it, and an XMP parser would refuse the
// whole packet for them. The chunk itself keeps them until the packet is written anew.
std::string ThroughTrailer(std::string packet) {
    const auto trailer = packet.find("<?xpacket end=");
    if (trailer == std::string::npos) return packet;
    const auto close = packet.find("?>", trailer);
    if (close != std::string::npos) packet.resize(close + 2);
    return packet;
}

class PngContainer final : public BlockContainer {
  public:
    Status Read(std::span<const std::uint8_t> file, StillBlocks* out) const override {
        PngFile png;
        if (auto s = PngFile::Parse(file, &png); !s.ok()) return s;
        out->exif = png.Exif();
        if (auto xmp = png.Xmp()) out->xmp = ThroughTrailer(std::move(*xmp));
        out->icc = png.Icc();
        if (auto time = png.CreationTime()) {
            // A date is ASCII; any other byte is taken as Latin-1, as tEXt holds it.
            std::u16string text;
            for (char c : *time)
                text.push_back(static_cast<unsigned char>(c));
            out->properties.push_back({u"/png/creationtime", ipHostNs::Value::String(text)});
        }
        out->notes = png.Warnings();
        return Status::Ok();
    }

    Status Write(std::span<const std::uint8_t> file, const BlockWrite& write,
                 std::vector<std::uint8_t>* out) const override {
        PngFile png;
        if (auto s = PngFile::Parse(file, &png); !s.ok()) return s;
        if (write.exifChanged) {
            std::optional<std::span<const std::uint8_t>> tiff;
            if (write.exif) tiff = *write.exif;
            if (auto s = png.SetExif(tiff); !s.ok()) return s;
        }
        if (write.xmpChanged) {
            std::optional<std::string_view> packet;
            if (write.xmp) packet = *write.xmp;
            if (auto s = png.SetXmp(packet); !s.ok()) return s;
        }
        return png.Serialize(out);
    }
};

}  // namespace

const StillCodec& PngCodec() {
    static const BlockCodec codec(std::make_unique<PngContainer>());
    return codec;
}

}  // namespace ipFilesNs
