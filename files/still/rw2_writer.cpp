// Writing an RW2 raw file: the TIFF family's plan, with the edits split between the raw IFD0
// and the preview's EXIF (still/rw2_edit.h), and both copies of a tag the two IFD0s share kept
// in agreement.
#include <string>

#include "still/rw2_edit.h"
#include "still/still_codec.h"
#include "still/still_file.h"

namespace ipFilesNs {
namespace {

std::u16string TagName(std::uint16_t tag) {
    static const char16_t* hex = u"0123456789abcdef";
    std::u16string t = u"{uint=0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        t += hex[(tag >> shift) & 0xF];
    return t + u"}";
}

class Rw2 final : public StillCodec {
  public:
    Status Load(std::span<const std::uint8_t> bytes, const StillFormat& format,
                ipHostNs::MetadataObject* metadata, LoadedStill* out) const override {
        return LoadStill(bytes, format, metadata, out);
    }
    Status Build(StillFile& file, const StillFile::Diff& diff,
                 std::vector<std::uint8_t>* out) const override {
        return file.BuildRw2(diff, out);
    }
};

}  // namespace

const StillCodec& Rw2Codec() {
    static const Rw2 codec;
    return codec;
}

Status StillFile::BuildRw2(const Diff& diff, std::vector<std::uint8_t>* out) {
    // A tag both IFD0s hold (Make, Model, Orientation, ...) changed in one of them changes in
    // the other too, so no reader finds the old value in the copy it prefers.
    const StillLayout& l = loaded_.layout;
    bool mirrored = false;
    auto mirror = [&](const std::u16string& path, bool gone) {
        auto tag = TagOfPath(l, path);
        if (!tag || !IsRw2SharedTag(tag->tag)) return;
        const bool inRaw = tag->group == "PanasonicRaw";
        if (!inRaw && tag->group != "Image") return;
        const std::u16string other =
            GroupPrefix(l, inRaw ? "Image" : "PanasonicRaw") + u"/" + TagName(tag->tag);
        if (!metadata_->Contains(other)) return;
        // Both changed: each copy keeps its own edit.
        for (const auto* list : {&diff.set, &diff.removed})
            for (const auto& q : *list)
                if (q == other) return;
        if (gone)
            metadata_->Erase(other);
        else if (auto v = metadata_->Find(path))
            metadata_->Put(other, *v);
        mirrored = true;
    };
    for (const auto& p : diff.set)
        mirror(p, false);
    for (const auto& p : diff.removed)
        mirror(p, true);
    return BuildTiff(mirrored ? Compute(metadata_->Properties()) : diff, out);
}

Status StillFile::WriteRw2(const tiff::TagEditPlan& tags, std::vector<std::uint8_t>* out) {
    Rw2EditResult edit;
    Status edited = EditRw2(bytes_, tags, &edit);
    if (!edited.ok()) return edited;
    // What the read-back of the model cannot see: the preview's entries and the raw data.
    Status same = CompareRw2(bytes_, edit.bytes, edit);
    if (!same.ok()) return Status::Error(ErrorCode::WouldLoseData, "not written: " + same.message);
    *out = std::move(edit.bytes);
    tiffEdit_ = std::move(edit.raw);
    return Status::Ok();
}

}  // namespace ipFilesNs
