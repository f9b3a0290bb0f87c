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
