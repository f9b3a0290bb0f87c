// A still codec over a block container: the EXIF block is read as a TIFF stream at the TIFF
// family's paths, the XMP packet at $(XMP), the ICC profile at /ifd/icc.
#include "still/block_container.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs {

Status BlockCodec::Load(std::span<const std::uint8_t> bytes, const StillFormat& format,
                        ipHostNs::MetadataObject* metadata, LoadedStill* out) const {
    StillBlocks blocks;
    Status read = container_->Read(bytes, &blocks);
    if (!read.ok()) return read;
    return LoadBlocks(std::move(blocks), format, metadata, out);
}

Status BlockCodec::LoadSource(const SourceFile& source, const StillFormat& format,
                              ipHostNs::MetadataObject* metadata, LoadedStill* out) const {
    StillBlocks blocks;
    Status read = container_->ReadSource(source, &blocks);
    if (!read.ok()) return read;
    return LoadBlocks(std::move(blocks), format, metadata, out);
}

Status BlockCodec::LoadBlocks(StillBlocks blocks, const StillFormat& format,
                              ipHostNs::MetadataObject* metadata, LoadedStill* out) const {
    out->format = format;
    out->layout = LayoutFor(format.kind);
    metadata->SetStrictTyping(false);
    metadata->SetContainer(format.code, 1);
    if (blocks.exif) {
        // The stream is loaded as a TIFF file of its own, so its offsets count from its header.
        Status loaded = LoadStill(*blocks.exif, format, metadata, out);
        if (loaded.ok())
            out->exifTiff = *blocks.exif;
        else
            out->notes.push_back("EXIF: " + loaded.message);
    }
    if (blocks.xmp) {
        Status loaded = LoadXmpPacket(*blocks.xmp, out->layout.xmp, metadata);
        if (!loaded.ok()) out->notes.push_back(loaded.message);
        out->xmpPacket = *blocks.xmp;
    }
    if (blocks.icc) metadata->Put(out->layout.ifd0 + u"/icc", ipHostNs::Value::Bytes(*blocks.icc));
    for (auto& [path, value] : blocks.properties)
        metadata->Put(path, value);
    out->notes.insert(out->notes.end(), blocks.notes.begin(), blocks.notes.end());
    return Status::Ok();
}

Status BlockCodec::Build(StillFile& file, const StillFile::Diff& diff,
                         std::vector<std::uint8_t>* out) const {
    return file.BuildBlocks(diff, *container_, out);
}

}  // namespace ipFilesNs
