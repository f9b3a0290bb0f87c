// The still-image host: opens the still formats of the registry through each row's codec.
#include <fstream>

#include "common/hosts.h"
#include "common/source_file.h"
#include "exiv2/exiv2_runtime.h"
#include "exiv2/xmp_encoder.h"
#include "meridel_files/output_file.h"
#include "meridel_files/property_change.h"
#include "meridel_files/sidecar.h"
#include "still/still_codec.h"
#include "still/still_file.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs {
namespace {

// A sidecar packet written through the save protocol: a new sidecar is a file of its own
// saved to the target (refused when one appeared meanwhile); an existing one is opened, given
// the packet's properties and saved in place, which keeps its owner, mode and attributes.
Status SavePacket(const std::string& packet, const std::filesystem::path& target,
                  const std::optional<std::filesystem::path>& photo) {
    std::string error;
    std::unique_ptr<File> fresh = OpenMemory(
        std::vector<std::uint8_t>(packet.begin(), packet.end()), target.string(), {}, &error);
    if (!fresh) return Status::Error(error);
    std::error_code ec;
    if (!std::filesystem::exists(target, ec)) {
        SaveOptions save;
        save.output = target;
        save.replaceOutput = false;
        Status saved = Save(*fresh, save);
        if (saved.ok() && photo) GiveNewSidecarMode(*photo, target);
        return saved;
    }
    std::unique_ptr<File> side = Open(target, {}, &error);
    if (!side) return Status::Error(error);
    ipHostNs::MetadataObject* to = side->Metadata();
    const auto wanted = fresh->Metadata()->Properties();
    std::vector<std::u16string> gone;
    for (const auto& [path, value] : to->Properties())
        if (!wanted.contains(path)) gone.push_back(path);
    for (const auto& path : gone)
        to->Erase(path);
    for (const auto& [path, value] : wanted)
        (void)to->Store(path, value);
    if (auto text = fresh->Metadata()->Packet()) to->SetPacket(*text);
    return Save(*side, {});
}

}  // namespace

// Only takes ownership of its arguments. metadata_ stays null until Load creates the object.
StillFile::StillFile(std::vector<std::uint8_t> bytes, std::string name,
                     std::optional<std::filesystem::path> path, OpenOptions options,
                     SourceFile source)
    : bytes_(std::move(bytes)),
      source_(std::move(source)),
      name_(std::move(name)),
      path_(std::move(path)),
      options_(std::move(options)) {}

// A file opened from memory has a closed source and nothing on disk to compare, so it passes.
Status StillFile::CheckSource() const {
    return source_.IsOpen() ? source_.CheckUnchanged() : Status::Ok();
}

bool StillFile::Load(const StillFormat& format, std::string* error) {
    Status status;
    const bool loaded = Load(format, &status);
    if (!loaded) *error = status.message;
    return loaded;
}

bool StillFile::Load(const StillFormat& format, Status* error) {
    EnsureExiv2();
    Exiv2LogScope scope(&options_.log);
    metadata_ = ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(
        ipHostNs::CreateMetadataObject(format.code, format.subKey));
    if (!metadata_) {
        *error = Status::Of(ErrorCode::Damaged, name_, "out of memory");
        return false;
    }
    bytesDeferred_ = bytes_.empty() && source_.IsOpen() && format.codec->LoadsFromSource();
    Status loaded = bytesDeferred_
                        ? format.codec->LoadSource(source_, format, metadata_.get(), &loaded_)
                        : format.codec->Load(bytes_, format, metadata_.get(), &loaded_);
    if (!loaded.ok()) {
        *error = loaded.About(name_).Otherwise(ErrorCode::Damaged);
        return false;
    }
    if (options_.log)
        for (const auto& note : loaded_.notes)
            options_.log(name_ + ": " + note);
    if (options_.withSidecar && format.kind != StillKind::Sidecar) LoadSidecar();
    packet_ = metadata_->Packet();
    // The XMP is read without the toolkit; its namespaces must still be known to it when
    // these properties are written into another packet (a copy, a sidecar).
    if (loaded_.xmpPacket && !options_.readOnly) LearnXmpNamespaces(*loaded_.xmpPacket);
    if (sidecarPacket_ && !options_.readOnly) LearnXmpNamespaces(*sidecarPacket_);
    // A file opened to be saved keeps what was loaded now, so the save need not load it again.
    if (options_.forEdit) snapshot_ = metadata_->Properties();
    return true;
}

Status StillFile::EnsureBytes() const {
    if (!bytesDeferred_) return Status::Ok();
    Status same = source_.CheckUnchanged();
    if (!same.ok()) return same;
    Status read = source_.ReadAll(&bytes_);
    if (!read.ok()) return read;
    bytesDeferred_ = false;
    // A JPEG loaded from its header gets its image data for the build.
    if (loaded_.jpeg) loaded_.jpeg->AttachTail(bytes_);
    return Status::Ok();
}

const std::map<std::u16string, ipHostNs::Value>& StillFile::Snapshot() const {
    if (snapshot_) return *snapshot_;
    if (!EnsureBytes().ok()) {
        snapshot_.emplace();  // nothing to compare with: a build then fails on the same read
        return *snapshot_;
    }
    auto again = ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(
        ipHostNs::CreateMetadataObject(loaded_.format.code, loaded_.format.subKey));
    snapshot_.emplace();
    if (!again) return *snapshot_;
    LoadedStill scratch;
    Exiv2LogScope quiet(nullptr);
    if (loaded_.format.codec->Load(bytes_, loaded_.format, again.get(), &scratch).ok()) {
        if (sidecarPacket_) ApplySidecar(again.get(), *sidecarPacket_);
        *snapshot_ = again->Properties();
    }
    return *snapshot_;
}

// Derived from the snapshot, so the first call may cost a full reload.
const std::vector<XmpLeaf>& StillFile::XmpBefore() const {
    if (!xmpBefore_) xmpBefore_ = XmpLeavesOf(Snapshot(), loaded_.layout.xmp);
    return *xmpBefore_;
}

void StillFile::ApplySidecar(ipHostNs::MetadataObject* metadata, const std::string& packet) const {
    // The sidecar's properties are stored over the photo's own.
    Status loaded = LoadXmpPacket(packet, loaded_.layout.xmp, metadata);
    if (!loaded.ok() && options_.log && metadata == metadata_.get())
        options_.log((sidecar_ ? sidecar_->string() : name_) + ": " + loaded.message);
    if (!loaded_.xmpPacket) metadata->SetPacket(packet);
}

void StillFile::LoadSidecar() {
    if (!path_) return;
    for (const auto& candidate : SidecarsBeside(*path_)) {
        SourceFile source;
        std::vector<std::uint8_t> bytes;
        if (!source.Open(candidate).ok() || !source.ReadAll(&bytes).ok()) continue;
        sidecar_ = candidate;
        sidecarPacket_ = std::string(bytes.begin(), bytes.end());
        ApplySidecar(metadata_.get(), *sidecarPacket_);
        return;
    }
}

std::string StillFile::WriteRefusal() const {
    if (!loaded_.format.writeRefusal.empty()) return std::string(loaded_.format.writeRefusal);
    // A JPEG the segment layer only salvaged before its frame header (it ends inside a header
    // segment) has no image to write metadata around: a result would report success and be no
    // JPEG a reader takes. Damage at or after the frame (a cut scan) stays in the kept tail,
    // byte for byte, as the original has it.
    if (loaded_.jpeg && !loaded_.jpeg->Truncation().empty() && !loaded_.jpeg->Frame())
        return "the JPEG is damaged before its frame header (" + loaded_.jpeg->Truncation() +
               "); writing it would give a file no reader takes; use --sidecar to write an XMP "
               "sidecar instead";
    if (sidecar_)
        return "its XMP was read from the sidecar " + sidecar_->string() +
               "; use --sidecar to edit the sidecar instead";
    return {};
}

bool StillFile::Changed() const {
    if (!metadata_) return false;
    if (metadata_->Packet() != packet_) return true;
    return metadata_->Properties() != Snapshot();
}

std::vector<std::string> StillFile::DescribeChanges() const {
    std::vector<std::string> lines;
    if (!metadata_) return lines;
    for (const PropertyChange& change : CompareProperties(Snapshot(), metadata_->Properties())) {
        std::string note;
        if (KeptByDesign(change.path))
            note = change.kind == PropertyChange::Kind::Removed
                       ? "not written: image structure"
                       : "not written: kept as the file has it";
        lines.push_back(DescribeChange(change, note));
    }
    if (std::string packet = DescribePacketChange(packet_, metadata_->Packet()); !packet.empty())
        lines.push_back(std::move(packet));
    return lines;
}

Status StillFile::WriteTo(OutputFile& out) {
    // A file loaded from its metadata alone is read whole here: a change since it was opened
    // is told as that, before anything is built.
    if (Status whole = EnsureBytes(); !whole.ok()) return whole;
    std::vector<std::uint8_t> bytes;
    Status built = Build(&bytes);
    if (!built.ok()) return built.About(name_);
    if (!out.Write(bytes))
        return Status::Of(ErrorCodeOfErrno(out.ErrorNumber()), name_, out.Error(),
                          out.ErrorNumber());
    return Status::Ok();
}

// Reads the result back from disk, so that Check sees what was stored and not the buffer that was
// sent.
Status StillFile::Verify(const std::filesystem::path& written) {
    SourceFile source;
    std::vector<std::uint8_t> bytes;
    Status read = source.Open(written);
    if (read.ok()) read = source.ReadAll(&bytes);
    if (!read.ok()) return read;
    return Check(bytes);
}

Status StillFile::BuildSidecar(const Diff& diff, std::vector<std::uint8_t>* out) {
    std::string packet;
    std::string base = diff.packetChanged ? metadata_->Packet().value_or("") : packet_.value_or("");
    std::vector<XmpLeaf> now = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
    std::set<std::u16string> rewrite = ChangedXmpTops(now);
    Status encoded = EncodeXmp(base, rewrite, now, &packet);
    if (!encoded.ok()) return encoded;
    out->assign(packet.begin(), packet.end());
    return Status::Ok();
}

Status StillFile::WriteSidecar(const std::filesystem::path& target) {
    // The sidecar as read (or the photo's own packet), or a packet the policy set; the
    // properties changed since loading go on top.
    std::string base = sidecarPacket_ ? *sidecarPacket_ : packet_.value_or(std::string());
    if (metadata_->Packet() != packet_) base = metadata_->Packet().value_or(std::string());
    std::vector<XmpLeaf> now = XmpLeavesOf(*metadata_, loaded_.layout.xmp);
    std::set<std::u16string> rewrite = ChangedXmpTops(now);
    std::string packet;
    Exiv2LogScope scope(&options_.log);
    Status encoded = EncodeXmp(base, rewrite, now, &packet);
    if (!encoded.ok()) return Status::Error(name_ + ": " + encoded.message);
    return SavePacket(packet, target, path_);
}

std::unique_ptr<File> OpenStill(std::vector<std::uint8_t> bytes, std::string name,
                                SourceFile source, const StillFormat& format,
                                const OpenOptions& options, Status* error) {
    if (format.codec == nullptr) {
        *error = Status::Of(ErrorCode::UnsupportedFormat, name,
                            std::string(format.name) + ": not supported");
        return nullptr;
    }
    std::optional<std::filesystem::path> path;
    if (source.IsOpen()) path = std::filesystem::path(name);
    auto file =
        std::make_unique<StillFile>(std::move(bytes), name, path, options, std::move(source));
    if (!file->Load(format, error)) return nullptr;
    return file;
}

Status SaveSidecar(File& file, const std::optional<std::filesystem::path>& target) {
    // Another kind of File makes the cast null and gets an error instead of a sidecar.
    auto* still = dynamic_cast<StillFile*>(&file);
    if (still == nullptr) return Status::Error(file.Name() + ": only photos have sidecars here");
    // An explicit target comes first, then the sidecar that was read, then the photo's path with
    // .xmp. So XMP read from photo.jpg.xmp goes back there and does not start a second file
    // photo.xmp.
    std::filesystem::path where;
    if (target) {
        where = *target;
    } else if (still->SidecarPath()) {
        where = *still->SidecarPath();
    } else if (file.SourcePath()) {
        where = std::filesystem::path(*file.SourcePath()).replace_extension(".xmp");
    } else {
        return Status::Error(file.Name() + ": opened from memory; give the sidecar's path");
    }
    return still->WriteSidecar(where);
}

}  // namespace ipFilesNs
