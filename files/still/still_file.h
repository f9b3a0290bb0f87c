// One opened still image: its metadata object, what it was loaded from, and the snapshot that
// tells what the policy changed.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/hosted_file.h"
#include "common/source_file.h"
#include "meridel/com_ptr.h"
#include "meridel_files/file_host.h"
#include "still/still_loader.h"
#include "tiff/tag_edits.h"
#include "tiff/tiff_editor.h"
#include "xmp/xmp_codec.h"

namespace ipFilesNs {

class BlockContainer;

class StillFile final : public HostedFile {
  public:
    StillFile(std::vector<std::uint8_t> bytes, std::string name,
              std::optional<std::filesystem::path> path, OpenOptions options,
              SourceFile source = {});

    // Loads the metadata through format.codec; false with *error naming the file when nothing
    // could be read.
    bool Load(const StillFormat& format, Status* error);
    bool Load(const StillFormat& format, std::string* error);

    const std::string& Name() const override { return name_; }
    std::optional<std::filesystem::path> SourcePath() const override { return path_; }
    std::uint32_t Format() const override { return loaded_.format.code; }
    std::string_view FormatName() const override { return loaded_.format.name; }
    ipHostNs::MetadataObject* Metadata() override { return metadata_.get(); }
    std::string WriteRefusal() const override;
    bool Changed() const override;
    std::vector<std::string> DescribeChanges() const override;
    Status WriteTo(OutputFile& out) override;
    Status Verify(const std::filesystem::path& written) override;
    Status VerifyReopened(const std::filesystem::path& written, File& again) override;
    // A save in place must not replace a file that changed after it was read.
    Status CheckSource() const override;

    // The bytes the file would be written as (the original bytes when unchanged).
    Status Build(std::vector<std::uint8_t>* out);
    // Compares a written result with what was meant.
    Status Check(const std::vector<std::uint8_t>& written) const;
    // The same with the result already loaded (opened from its bytes as this file's format).
    Status Check(const StillFile& again) const;

    // The sidecar: where it was read from (if it was), and writing the XMP to it.
    const std::optional<std::filesystem::path>& SidecarPath() const { return sidecar_; }
    Status WriteSidecar(const std::filesystem::path& target);

    const LoadedStill& Loaded() const { return loaded_; }

    // What changed since loading, for the codec that builds the new file.
    struct Diff {
        std::vector<std::u16string> set;      // new or changed
        std::vector<std::u16string> removed;  // gone
        bool packetChanged = false;
        std::map<std::u16string, ipHostNs::Value> now;  // the properties the diff was made from
    };
    // The builders the codecs hand a build to: a JPEG's segments, a TIFF-family file, a
    // sidecar's packet, and the blocks of a container that holds EXIF and XMP as blocks.
    Status BuildJpeg(const Diff& diff, std::vector<std::uint8_t>* out);
    Status BuildTiff(const Diff& diff, std::vector<std::uint8_t>* out);
    Status BuildSidecar(const Diff& diff, std::vector<std::uint8_t>* out);
    Status BuildBlocks(const Diff& diff, const BlockContainer& container,
                       std::vector<std::uint8_t>* out);
    // An RW2: as a TIFF-family file, its edits split between the raw IFD0 and the preview's
    // EXIF (still/rw2_writer.cpp).
    Status BuildRw2(const Diff& diff, std::vector<std::uint8_t>* out);

  private:
    Status WriteRw2(const tiff::TagEditPlan& tags, std::vector<std::uint8_t>* out);
    Diff Compute(std::map<std::u16string, ipHostNs::Value> now) const;
    // Changes the host does not write by design: image structure (a JPEG frame, a TIFF's own
    // image tags) and another camera's maker note; the file keeps its own.
    bool KeptByDesign(const std::u16string& path) const;
    // The XMP the written file must hold: the model's properties, or a new packet's with the
    // property edits made besides it.
    std::map<std::u16string, std::vector<std::u16string>> MeantXmp() const;
    // Top-level XMP properties whose leaves differ from what was loaded.
    std::set<std::u16string> ChangedXmpTops(const std::vector<XmpLeaf>& now) const;
    void LoadSidecar();

    // The whole file: read at open, or, for a codec that loads from the file on disk, when a
    // write or a check first needs it (EnsureBytes).
    Status EnsureBytes() const;
    mutable std::vector<std::uint8_t> bytes_;
    mutable bool bytesDeferred_ = false;
    SourceFile source_;  // closed for a file opened from memory
    std::string name_;
    std::optional<std::filesystem::path> path_;
    OpenOptions options_;
    LoadedStill loaded_;
    ipCOMNs::ComPtr<ipHostNs::MetadataObject> metadata_;
    // The properties as loaded, and their XMP leaves: made when first needed (a save, a
    // question whether anything changed) by loading the original bytes again, so that opening
    // a file and running the policy does not pay for a copy of every property.
    const std::map<std::u16string, ipHostNs::Value>& Snapshot() const;
    const std::vector<XmpLeaf>& XmpBefore() const;
    // Stores a sidecar's packet over the object's XMP.
    void ApplySidecar(ipHostNs::MetadataObject* metadata, const std::string& packet) const;
    mutable std::optional<std::map<std::u16string, ipHostNs::Value>> snapshot_;
    mutable std::optional<std::vector<XmpLeaf>> xmpBefore_;
    std::optional<std::string> packet_;  // the packet as loaded
    std::optional<std::filesystem::path> sidecar_;
    std::optional<std::string> sidecarPacket_;
    // What the last build's TIFF-structure edit meant to change (none when the metadata
    // library wrote the block), for the read-back comparison.
    std::optional<tiff::EditRecord> tiffEdit_;
};

}  // namespace ipFilesNs
