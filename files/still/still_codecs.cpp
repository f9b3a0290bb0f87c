// The codecs of JPEG, the TIFF family and XMP sidecars: the host's loader reads each (it keeps
// a JPEG's segments, a TIFF's strips and a sidecar's packet), and each has its own builder.
#include "still/still_codec.h"

namespace ipFilesNs {
namespace {

class LoaderCodec : public StillCodec {
  public:
    Status Load(std::span<const std::uint8_t> bytes, const StillFormat& format,
                ipHostNs::MetadataObject* metadata, LoadedStill* out) const override {
        return LoadStill(bytes, format, metadata, out);
    }
};

class Jpeg final : public LoaderCodec {
  public:
    // The metadata lies in the segments before the image data: only they (and the end of the
    // file, for its EOI) are read; a file that is not plain enough for that is read whole.
    bool LoadsFromSource() const override { return true; }
    Status LoadSource(const SourceFile& source, const StillFormat& format,
                      ipHostNs::MetadataObject* metadata, LoadedStill* out) const override {
        JpegFile header;
        if (JpegFile::ParseHeaderOf(source, &header)) {
            LoadParsedJpeg(std::move(header), format, metadata, out);
            return Status::Ok();
        }
        std::vector<std::uint8_t> bytes;
        Status read = source.ReadAll(&bytes);
        if (!read.ok()) {
            // The host names the file itself.
            read.message = read.reason;
            return read;
        }
        return LoadStill(bytes, format, metadata, out);
    }
    Status Build(StillFile& file, const StillFile::Diff& diff,
                 std::vector<std::uint8_t>* out) const override {
        return file.BuildJpeg(diff, out);
    }
};

class Tiff final : public LoaderCodec {
  public:
    Status Build(StillFile& file, const StillFile::Diff& diff,
                 std::vector<std::uint8_t>* out) const override {
        return file.BuildTiff(diff, out);
    }
};

class Sidecar final : public LoaderCodec {
  public:
    Status Build(StillFile& file, const StillFile::Diff& diff,
                 std::vector<std::uint8_t>* out) const override {
        return file.BuildSidecar(diff, out);
    }
};

}  // namespace

const StillCodec& JpegCodec() {
    static const Jpeg codec;
    return codec;
}

const StillCodec& TiffCodec() {
    static const Tiff codec;
    return codec;
}

const StillCodec& SidecarCodec() {
    static const Sidecar codec;
    return codec;
}

}  // namespace ipFilesNs
