#include "heif/heif_codec.h"

#include "heif/exif_orientation.h"
#include "heif/heif_writer.h"
#include "still/block_container.h"

namespace ipFilesNs {
namespace {

using ipHostNs::Value;

class HeifContainer final : public BlockContainer {
  public:
    Status Read(std::span<const std::uint8_t> file, StillBlocks* out) const override {
        return ReadFrom(bmff::ByteSource::View(file), out);
    }

    // The meta box and the metadata items only, by offset: the image data is never read.
    bool ReadsSource() const override { return true; }
    Status ReadSource(const SourceFile& file, StillBlocks* out) const override {
        SourceFile own;
        Status opened = own.Open(file.Path());
        if (!opened.ok()) return opened;
        if (own.Size() != file.Size()) return Status::Error("the file changed while it was read");
        return ReadFrom(bmff::ByteSource(std::move(own)), out);
    }

    Status ReadFrom(const bmff::ByteSource& source, StillBlocks* out) const {
        heif::HeifImage image;
        Status s = heif::ReadHeif(source, "", &image);
        if (!s.ok()) return s;
        std::vector<std::uint8_t> tiff;
        bool found = false;
        if (!(s = heif::ReadExif(image, source, &tiff, &found)).ok()) return s;
        const bool exifOrientation = found && heif::ExifOrientation(tiff).has_value();
        const bool exifSize = found && heif::TiffNumber(tiff, true, 0xA002).has_value();
        if (found) out->exif = std::move(tiff);
        std::string packet;
        if (!(s = heif::ReadXmp(image, source, &packet, &found)).ok()) return s;
        if (found) out->xmp = std::move(packet);
        // The primary item's ispe is the size a viewer shows; where the EXIF has no pixel size
        // it stands where the policy reads one, read only.
        if (auto size = image.PrimarySize(); size && !exifSize) {
            out->properties.push_back({u"/ifd/exif/{uint=0xa002}", Value::UInt32(size->width)});
            out->properties.push_back({u"/ifd/exif/{uint=0xa003}", Value::UInt32(size->height)});
        }
        // What a viewer shows stands over the EXIF orientation, read only: the policy's
        // orientation is then the one seen, and an orientation edit is refused. A file with
        // neither transforms nor an EXIF orientation has none.
        if (exifOrientation || !image.properties.Transforms(image.primaryId).empty())
            out->properties.push_back(
                {u"/ifd/{uint=0x0112}",
                 Value::UInt16(static_cast<std::uint16_t>(image.PrimaryOrientation()))});
        return Status::Ok();
    }

    Status Write(std::span<const std::uint8_t> file, const BlockWrite& write,
                 std::vector<std::uint8_t>* out) const override {
        auto source = bmff::ByteSource::View(file);
        heif::HeifImage image;
        Status s = heif::ReadHeif(source, "", &image);
        if (!s.ok()) return s;
        heif::HeifEdit edit;
        if (write.exifChanged) {
            std::vector<std::uint8_t> old;
            bool found = false;
            if (!(s = heif::ReadExif(image, source, &old, &found)).ok()) return s;
            // Viewers show irot/imir and ignore the EXIF orientation: a changed one would
            // claim a turn nobody sees.
            const auto before = found ? heif::ExifOrientation(old) : std::nullopt;
            const auto after = write.exif ? heif::ExifOrientation(*write.exif) : std::nullopt;
            if (write.exif && after != before)
                return Status::Error(
                    "the orientation of a HEIF image is not written: viewers show its "
                    "irot/imir transforms, not the EXIF orientation");
            edit.exif =
                write.exif ? heif::ItemChange::SetTo(*write.exif) : heif::ItemChange::Removed();
        }
        if (write.xmpChanged)
            edit.xmp = write.xmp ? heif::ItemChange::SetTo(std::vector<std::uint8_t>(
                                       write.xmp->begin(), write.xmp->end()))
                                 : heif::ItemChange::Removed();
        MemoryOutput written;
        if (!(s = heif::WriteHeif(image, source, edit, written)).ok()) return s;
        // The image items must read back with the same bytes before the file is handed on.
        bmff::ByteSource check(written.Bytes());
        heif::HeifImage again;
        if (!(s = heif::ReadHeif(check, "", &again)).ok()) return s;
        if (!(s = heif::CheckImageItemsKept(image, source, again, check)).ok()) return s;
        *out = std::move(written.Bytes());
        return Status::Ok();
    }
};

}  // namespace

const StillCodec& HeifCodec() {
    static const BlockCodec codec(std::make_unique<HeifContainer>());
    return codec;
}

}  // namespace ipFilesNs
