// The movie host: a QuickTime, MP4 or 3GP movie read through the box layer. Loading reads the
// box tree (never the media data) and fills a reference-host metadata object; writing applies
// the changed properties to a copy of the tree, lays it out so every chunk offset still points
// at its media, and streams the whole file to the output.
#include <algorithm>
#include <memory>
#include <mutex>

#include "bmff/box_reader.h"
#include "bmff/brand.h"
#include "bmff/chunk_layout.h"
#include "common/hosted_file.h"
#include "common/hosts.h"
#include "meridel/com_ptr.h"
#include "meridel_files/property_change.h"
#include "movie/movie_host.h"
#include "movie/movie_model.h"
#include "movie/movie_values.h"
#include "movie/text_codec.h"

namespace ipFilesNs {
namespace {

using movie::Snapshot;
using MetadataRef = ipCOMNs::ComPtr<ipHostNs::MetadataObject>;

// A movie opened to have its metadata read, edited and written back. Load has to succeed before
// the metadata is used, since it creates metadata_. After that tree_, source_ and snapshot_ stay
// as loaded: edits go into metadata_, Planned turns the difference into an edited copy of tree_,
// WriteTo streams that copy, and Verify rereads the result and compares it with the loaded state.
class MovieFile final : public HostedFile {
  public:
    MovieFile(std::string name, std::optional<std::filesystem::path> path, bmff::ByteSource source)
        : name_(std::move(name)), path_(std::move(path)), source_(std::move(source)) {}

    // The boxes are read first because the kind found in them decides format_, and the metadata
    // object is created for that format. A failure at any step leaves the object partly filled, so
    // OpenMovieSource discards it.
    Status Load() {
        Status read = bmff::ReadBoxTree(source_, &tree_);
        if (!read.ok()) return read;
        // A truncated tree without a moov is still accepted: LoadMovie skips the moov families for
        // it, and WriteRefusal later stops an edited save.
        if (!tree_.Find(bmff::kMoov) && !tree_.truncated) return Status::Error("no moov box");
        kind_ = bmff::KindOf(tree_);
        format_ = kind_ == bmff::MovieKind::QuickTime ? movie::kQuickTimeFormat : movie::kMp4Format;
        metadata_ = MetadataRef::Adopt(ipHostNs::CreateMetadataObject(format_, 0));
        if (!metadata_) return Status::Error("out of memory");
        metadata_.get()->SetContainer(format_, kind_ == bmff::MovieKind::QuickTime ? 10 : 11);
        Status loaded = movie::LoadMovie(tree_, format_, metadata_.get());
        if (!loaded.ok()) return loaded;
        // The sub-key is the camera's model identifier, from the thumbnail's maker note.
        if (auto path = ipHostNs::CanonicalPath(u"/$(MODELID)", format_))
            if (auto model = metadata_.get()->Find(*path))
                if (auto id = movie::IntegerOf(*model); id && *id >= 0 && *id <= 0xFFFFFFFFll)
                    metadata_.get()->SetSubKeyValue(static_cast<std::uint32_t>(*id));
        // Taken as the last step, so that whatever loading put into the object counts as the
        // baseline. A snapshot taken earlier would make loaded values look like edits in Changed
        // and in ApplyMovieEdits.
        snapshot_.properties = metadata_.get()->Properties();
        snapshot_.packet = metadata_.get()->Packet();
        return Status::Ok();
    }

    const std::string& Name() const override { return name_; }
    std::optional<std::filesystem::path> SourcePath() const override { return path_; }
    std::uint32_t Format() const override { return format_; }
    std::string_view FormatName() const override {
        switch (kind_) {
            case bmff::MovieKind::QuickTime:
                return "QuickTime movie";
            case bmff::MovieKind::Mp4:
                return "MP4 movie";
            case bmff::MovieKind::ThreeGp:
                return "3GP movie";
        }
        return "movie";
    }
    ipHostNs::MetadataObject* Metadata() override { return metadata_.get(); }
    // The movie's data is copied from the original during the save: it must not have changed.
    Status CheckSource() const override {
        const SourceFile& file = source_.File();
        return file.IsOpen() ? file.CheckUnchanged() : Status::Ok();
    }

    std::string WriteRefusal() const override {
        // Tested before the moov count because a truncated file may lack its moov; the reason
        // given is then the truncation and not the missing box.
        if (tree_.truncated) return "the movie is truncated; it is not written";
        if (tree_.Find(bmff::kMoof)) return "fragmented movies (moof boxes) are not written";
        // Edits are applied to the single moov that Find returns, so any count other than one is
        // refused.
        if (tree_.Count(bmff::kMoov) != 1)
            return tree_.Count(bmff::kMoov) == 0
                       ? "the movie has no moov box"
                       : "the movie has two moov boxes; it is not written";
        return {};
    }

    bool Changed() const override {
        // Compares contents and keeps no dirty flag: a property that is set and then put back to
        // its loaded value counts as unchanged.
        return metadata_.get()->Properties() != snapshot_.properties ||
               metadata_.get()->Packet() != snapshot_.packet;
    }

    std::vector<std::string> DescribeChanges() const override {
        std::vector<std::string> lines;
        for (const PropertyChange& change :
             CompareProperties(snapshot_.properties, metadata_.get()->Properties()))
            lines.push_back(DescribeChange(change));
        if (std::string packet = DescribePacketChange(snapshot_.packet, metadata_.get()->Packet());
            !packet.empty())
            lines.push_back(std::move(packet));
        // Planning copies and edits the tree, so it is skipped when nothing differs. A plan that
        // failed adds no lines here; its error comes out of WriteTo.
        if (Changed()) {
            const auto plan = Planned();
            if (plan->status.ok()) {
                lines.insert(lines.end(), plan->notes.begin(), plan->notes.end());
                lines.push_back(std::string("layout: ") + bmff::LayoutName(plan->layout.layout) +
                                (plan->layout.widened ? " (stco widened to co64)" : ""));
            }
        }
        return lines;
    }

    Status WriteTo(OutputFile& out) override {
        // An unchanged movie is copied byte for byte before WriteRefusal is asked, so a truncated
        // or fragmented file can still be saved as long as nothing was edited.
        if (!Changed()) return source_.CopyTo(out, 0, source_.Size());
        std::string refusal = WriteRefusal();
        if (!refusal.empty()) return Status::Of(ErrorCode::WouldLoseData, name_, refusal);
        const auto plan = Planned();
        // Kept for after the write: Verify reads notStored_ to know which paths it must not
        // expect, and LastLayout returns layout_. Verify therefore has to follow the WriteTo that
        // produced the file.
        notes_ = plan->notes;
        layout_ = plan->layout;
        notStored_ = plan->notStored;
        if (!plan->status.ok()) return plan->status.About(name_);
        // The edited tree supplies the structure, and source_ supplies the data that was never
        // loaded into memory.
        Status s = bmff::WriteBoxTree(plan->edited, source_, out);
        if (!s.ok()) return s.About(name_);
        return Status::Ok();
    }

    Status Verify(const std::filesystem::path& written) override;

    bmff::LayoutResult LastLayout() const { return layout_; }

  private:
    // The edited tree and its layout for the properties as they are now. DescribeChanges and
    // WriteTo of one commit share it; a change of the properties or the packet makes it again.
    struct Plan {
        // These two fields are the cache key: Planned reuses the plan only while both equal what
        // metadata_ holds now.
        movie::Properties properties;
        std::optional<std::string> packet;
        Status status;
        bmff::BoxTree edited;
        std::vector<std::string> notes;
        std::vector<std::u16string> notStored;
        bmff::LayoutResult layout;
    };

    // Returns the cached plan or builds a new one. The shared pointer keeps a caller's plan alive
    // even if a later call replaces plan_. A failed plan is cached as well, with its status, so
    // callers check status before they use edited or layout.
    std::shared_ptr<const Plan> Planned() const {
        auto properties = metadata_.get()->Properties();
        auto packet = metadata_.get()->Packet();
        // Held through the build as well as the lookup, so two callers with the same properties do
        // not both build a plan.
        std::lock_guard<std::mutex> lock(planMutex_);
        if (plan_ && plan_->properties == properties && plan_->packet == packet) return plan_;
        auto plan = std::make_shared<Plan>();
        // Works on a copy because tree_ must keep the source offsets: LayOut needs them beside the
        // edited tree, and Verify reads the original chunks through them.
        plan->edited = tree_;
        plan->status = movie::ApplyMovieEdits(snapshot_, *metadata_.get(), format_, &plan->edited,
                                              &plan->notes, &plan->notStored);
        // Runs after the edits, since box sizes have to be final before chunk offsets can be
        // worked out.
        if (plan->status.ok()) plan->status = bmff::LayOut(tree_, &plan->edited, &plan->layout);
        plan->properties = std::move(properties);
        plan->packet = std::move(packet);
        plan_ = std::move(plan);
        return plan_;
    }

    std::string name_;
    std::optional<std::filesystem::path> path_;
    bmff::ByteSource source_;
    bmff::BoxTree tree_;
    bmff::MovieKind kind_ = bmff::MovieKind::QuickTime;
    std::uint32_t format_ = movie::kQuickTimeFormat;
    MetadataRef metadata_;
    // The baseline for Changed, DescribeChanges, ApplyMovieEdits and Verify; only Load sets it.
    Snapshot snapshot_;
    std::vector<std::string> notes_;
    std::vector<std::u16string> notStored_;
    bmff::LayoutResult layout_;
    // Guards plan_. Both are mutable because the const DescribeChanges fills the cache too.
    mutable std::mutex planMutex_;
    mutable std::shared_ptr<const Plan> plan_;
};

// Up to this many chunks of each table are compared byte for byte after a write.
constexpr std::size_t kVerifiedChunks = 32;
// How much is compared from the start of each sampled chunk; less when the box holding it ends
// sooner.
constexpr std::uint64_t kVerifiedBytes = 16;

// Loads the written file as a second MovieFile and stops at the first difference: kind, then
// properties in both directions, then the XMP packet, then samples of the media. It only reads,
// and it relies on source_ still giving the original bytes.
Status MovieFile::Verify(const std::filesystem::path& written) {
    SourceFile file;
    Status s = file.Open(written);
    if (!s.ok()) return s;
    bmff::ByteSource result(std::move(file));
    MovieFile reread(written.string(), written, std::move(result));
    s = reread.Load();
    if (!s.ok()) return Status::Error("the result does not read: " + s.message);
    if (reread.format_ != format_) return Status::Error("the result is another kind of movie");

    // Every property must be there with what was meant; paths noted as not stored are absent.
    auto meant = metadata_.get()->Properties();
    auto got = reread.metadata_.get()->Properties();
    const std::vector<std::u16string>& notStored = notStored_;
    // A thumbnail's dimensions follow from its bytes whatever was set; a new box's fixed
    // fields appear with it.
    // Whether properties below root+below changed: a thumbnail whose EXIF was edited holds the
    // rewritten segment, not the bytes loaded.
    auto exifEdited = [&](const std::u16string& root, std::u16string_view below) {
        const std::u16string app1 = root + std::u16string(below);
        auto differs = [&](const movie::Properties& a, const movie::Properties& b) {
            // The map is sorted, so paths sharing the prefix are adjacent: lower_bound finds the
            // first and the loop ends at the first path that does not start with app1.
            for (auto it = a.lower_bound(app1); it != a.end() && it->first.rfind(app1, 0) == 0;
                 ++it) {
                auto other = b.find(it->first);
                if (other == b.end() || !(other->second == it->second)) return true;
            }
            return false;
        };
        // Both directions are needed. The first call finds values added or changed since loading,
        // the second finds those removed, which meant no longer lists.
        return differs(meant, snapshot_.properties) || differs(snapshot_.properties, meant);
    };
    auto derived = [&](const std::u16string& path) {
        // The thumbnail's own bytes are exempt only when something below its /app1/ was edited;
        // otherwise they are compared like any other value.
        if (path.ends_with(u"/VKTH/VKDA")) return exifEdited(path, u"/app1/");
        return path.find(u"/VKTH/VKDA/sof/") != std::u16string::npos;
    };
    // First direction: what was set must be in the result. Derived and not-stored paths are passed
    // over before the lookup, since a missing path is an error.
    for (const auto& [path, value] : meant) {
        if (derived(path)) continue;
        if (std::find(notStored.begin(), notStored.end(), path) != notStored.end()) continue;
        auto it = got.find(path);
        if (it == got.end()) return Status::Error(movie::Utf8String(path) + " is missing");
        if (!movie::SameMeaning(value, it->second))
            return Status::Error(movie::Utf8String(path) + " reads " + it->second.describe() +
                                 ", not " + value.describe());
    }
    // Second direction: a path the result has but the object lacks is a removal that did not take
    // effect, unless ImpliedProperty says it comes with a box that was written.
    for (const auto& [path, value] : got)
        if (!meant.count(path) && !movie::ImpliedProperty(path, meant))
            return Status::Error(movie::Utf8String(path) + " is there but was removed");
    // A packet whose properties changed was encoded again: its properties are compared above.
    auto xmp = ipHostNs::CanonicalPath(u"/$(XMP)", format_);
    // Reuses exifEdited with "/" to ask whether anything below the XMP path changed. If not, the
    // packet must come back identical.
    if (xmp && !exifEdited(*xmp, u"/") &&
        reread.metadata_.get()->Packet() != metadata_.get()->Packet())
        return Status::Error("the XMP packet differs");

    // The media data must be where the chunk offsets say.
    std::vector<const bmff::Box*> before, after;
    if (const bmff::Box* m = tree_.Find(bmff::kMoov)) bmff::CollectChunkTables(*m, &before);
    if (const bmff::Box* m = reread.tree_.Find(bmff::kMoov)) bmff::CollectChunkTables(*m, &after);
    // Tables are paired by position, so the counts must match before after[t] is indexed.
    if (before.size() != after.size()) return Status::Error("the chunk offset tables differ");
    for (std::size_t t = 0; t < before.size(); ++t) {
        auto a = bmff::ChunkOffsets(*before[t]);
        auto b = bmff::ChunkOffsets(*after[t]);
        if (a.size() != b.size()) return Status::Error("a chunk offset table lost entries");
        // Spreads the samples over the table: 3200 chunks give step 100, so chunks 0, 100, up to
        // 3100 are read. The minimum of 1 keeps the loop moving for tables with fewer than 32
        // entries.
        const std::size_t step = std::max<std::size_t>(1, a.size() / kVerifiedChunks);
        for (std::size_t i = 0; i < a.size(); i += step) {
            // Compare within the box holding the chunk (a sample may end right before moov).
            std::uint64_t n = 0;
            // With a box at 1000 of size 500 and a chunk at 1494, 494 is below 500 and n becomes
            // min(16, 6) = 6. A chunk in no top-level box leaves n at 0, so no bytes are compared
            // for it.
            for (const auto& box : tree_.boxes)
                if (a[i] >= box.sourceOffset && a[i] - box.sourceOffset < box.sourceSize)
                    n = std::min(kVerifiedBytes, box.sourceOffset + box.sourceSize - a[i]);
            // Written as a subtraction after the size test, because b[i] + n could wrap for a very
            // large offset.
            if (b[i] > reread.source_.Size() || reread.source_.Size() - b[i] < n)
                return Status::Error("a chunk offset points past the end of the result");
            std::vector<std::uint8_t> x, y;
            if (!source_.Read(a[i], n, &x).ok() || !reread.source_.Read(b[i], n, &y).ok() || x != y)
                return Status::Error("chunk " + std::to_string(i + 1) + " of table " +
                                     std::to_string(t + 1) + " no longer points at its media");
        }
    }
    return Status::Ok();
}

// Passes name by copy because it is needed again for the error text. The error is written only on
// failure, and the half-loaded file is then destroyed.
std::unique_ptr<File> OpenMovieSource(bmff::ByteSource source,
                                      std::optional<std::filesystem::path> path, std::string name,
                                      Status* error) {
    auto file = std::make_unique<MovieFile>(name, std::move(path), std::move(source));
    Status s = file->Load();
    if (!s.ok()) {
        *error = s.About(name).Otherwise(ErrorCode::Damaged);
        return nullptr;
    }
    return file;
}

}  // namespace

// An open source file takes precedence; the bytes are used only without one, and the movie then
// has no path. Exceptions during loading become a status and a null result.
std::unique_ptr<File> OpenMovie(SourceFile source, std::vector<std::uint8_t> bytes,
                                std::string name, const OpenOptions&, Status* error) {
    try {
        if (source.IsOpen()) {
            // Copied out first, since source is moved from in the next statement.
            std::filesystem::path path = source.Path();
            return OpenMovieSource(bmff::ByteSource(std::move(source)), path, std::move(name),
                                   error);
        }
        return OpenMovieSource(bmff::ByteSource(std::move(bytes)), std::nullopt, std::move(name),
                               error);
    } catch (const std::bad_alloc&) {
        *error = Status::Of(ErrorCode::Damaged, name, "out of memory");
    } catch (...) {
        *error = Status::Of(ErrorCode::Damaged, name, "unexpected failure while reading");
    }
    return nullptr;
}

// Before any WriteTo of an edited movie this gives a default LayoutResult, not nullopt.
std::optional<bmff::LayoutResult> LastMovieLayout(const File& file) {
    if (auto* movie = dynamic_cast<const MovieFile*>(&file)) return movie->LastLayout();
    return std::nullopt;
}

}  // namespace ipFilesNs
