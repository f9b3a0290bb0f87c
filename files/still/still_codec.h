// A still-image codec: how one container (JPEG, the TIFF family, an XMP sidecar, a box- or
// chunk-structured container) loads its metadata and is built again with the edits. The still
// host holds one per opened file (from the format registry's row) and asks it, never the kind.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/source_file.h"
#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"
#include "still/still_file.h"

namespace ipFilesNs {

class StillCodec {
  public:
    virtual ~StillCodec() = default;

    // Fills metadata (made for format.code) from the whole file and keeps in *out what a later
    // build needs. Fails only when nothing at all could be read; damage goes to out->notes.
    virtual Status Load(std::span<const std::uint8_t> bytes, const StillFormat& format,
                        ipHostNs::MetadataObject* metadata, LoadedStill* out) const = 0;

    // Loading from the file on disk without reading it whole (a container whose metadata lies in
    // a few ranges of it); codecs that cannot say so, and the host then reads the file whole
    // first. The whole file is read later only for a write or a check.
    virtual bool LoadsFromSource() const { return false; }
    virtual Status LoadSource(const SourceFile& source, const StillFormat& format,
                              ipHostNs::MetadataObject* metadata, LoadedStill* out) const {
        (void)source, (void)format, (void)metadata, (void)out;
        return Status::Error("this format is read whole");
    }

    // The whole new file for the file's changes (diff says what changed since loading).
    virtual Status Build(StillFile& file, const StillFile::Diff& diff,
                         std::vector<std::uint8_t>* out) const = 0;
};

// The codecs of the containers the host has always read; the function bodies are the host's
// own loader and builders.
const StillCodec& JpegCodec();
const StillCodec& TiffCodec();
const StillCodec& SidecarCodec();
// An RW2 raw file (still/rw2_writer.cpp).
const StillCodec& Rw2Codec();

}  // namespace ipFilesNs
