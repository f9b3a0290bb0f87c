#include "migrate/tree_copy.h"

#include <string>
#include <string_view>
#include <vector>

#include "com/com_ptr.h"
#include "com/host_variant.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "migrate/exclusion_rows.h"
#include "migrate/path_snapshot.h"
#include "migrate/walk_guard.h"
#include "value/conversions.h"

namespace ipMigrateNs {
namespace {

using ipCOMNs::ComPtr;

constexpr std::uint32_t kReasonMask = 0xFFFF;
constexpr std::uint32_t kReasonUnusableType = 0x0085;

// One component of a path's text without what may stand before its name: a "@[...]," prefix
// and a "[n]" index.
std::u16string_view BareComponent(std::u16string_view c) {
    if (c.size() > 1 && c[0] == u'@' && c[1] == u'[') {
        const std::size_t end = c.find(u"],");
        if (end != std::u16string_view::npos) c.remove_prefix(end + 2);
    }
    if (!c.empty() && c[0] == u'[') {
        std::size_t end = 1;
        while (end < c.size() && c[end] >= u'0' && c[end] <= u'9')
            ++end;
        if (end > 1 && end < c.size() && c[end] == u']') c.remove_prefix(end + 1);
    }
    return c;
}

class TreeWalk {
  public:
    TreeWalk(CipMetadataTree_i* destinationTree, CipMetadataTree_i* sourceTree,
             CipMetadataQuery_i* source, std::span<const MigrationItem> exclusions,
             std::uint32_t mode)
        : destinationTree_(destinationTree),
          sourceTree_(sourceTree),
          source_(source),
          exclusions_(exclusions),
          mode_(mode),
          format_(source->GetFormat()) {}

    [[nodiscard]] CipResult Run(const char16_t* root) {
        path_ = root;
        // The root "/" has no components; any other starting path is parsed like a child, so a
        // path the host's parser refuses fails the walk before anything is copied.
        if (path_ != u"/") {
            CipResult rc = PrepareExclusions();
            if (CipSucceeded(rc)) rc = SnapshotPath(parser_.get(), root, format_, &child_);
            if (CipFailed(rc)) return rc;
        }
        CipResult rc = VisitNode();
        while (CipSucceeded(rc) && !levels_.empty()) {
            rc = NextChild();
        }
        return CipFailed(rc) ? rc : cip::kOk;
    }

  private:
    // A container whose children are being copied: its listing stays alive until the last child
    // is done, because the child names are borrowed from it.
    struct Level {
        ComPtr<CipVariant_i> listing;
        const char16_t* const* names = nullptr;
        std::uint32_t count = 0;
        std::uint32_t next = 0;
        std::size_t pathLength = 0;
        bool isRoot = false;
    };

    [[nodiscard]] CipResult NextChild() {
        Level& level = levels_.back();
        if (level.next == level.count) {
            levels_.pop_back();
            return cip::kOk;
        }
        const char16_t* name = level.names[level.next++];
        // An empty name would give the parent's own path again and walk it without end.
        if (name == nullptr || name[0] == u'\0') return cip::kOk;
        path_.resize(level.pathLength);
        if (!level.isRoot) path_ += u'/';
        path_ += name;
        // level is not used past this point: visiting the child may grow levels_.

        CipResult rc = PrepareExclusions();
        if (CipFailed(rc)) return rc;
        rc = SnapshotPath(parser_.get(), path_.c_str(), format_, &child_);
        if (CipFailed(rc)) return rc;
        bool skip = false;
        rc = rows_.Decide(child_, mode_, &skip);
        if (CipFailed(rc) || skip) return rc;
        return VisitNode();
    }

    // Lists the node at path_: a container with children becomes a new level, a leaf is copied.
    [[nodiscard]] CipResult VisitNode() {
        CipResult rc = EnsureVariant(&probe_);
        if (CipFailed(rc)) return rc;
        if (CipFailed(sourceTree_->ListChildren(path_.c_str(), probe_.get()))) {
            return CopyLeaf();
        }
        std::uint32_t count = 0;
        rc = probe_->GetCount(&count);
        if (CipFailed(rc) || count == 0) return rc;
        Level level;
        rc = probe_->GetStringArray(&level.names, &level.count);
        if (CipFailed(rc)) return rc;
        if (level.names == nullptr) level.count = 0;
        level.pathLength = path_.size();
        level.isRoot = path_ == u"/";
        level.listing = std::move(probe_);  // the next node gets a fresh variant
        levels_.push_back(std::move(level));
        return cip::kOk;
    }

    [[nodiscard]] CipResult CopyLeaf() {
        CipVariant_i* value = probe_.get();
        static_cast<void>(value->Clear());
        const char16_t* path = path_.c_str();
        if (IsImageBoundary(path_)) return destinationTree_->SetNodeValue(path, value);
        if (sourceTree_->GetNodeValue(path, value) != cip::kOk) return cip::kOk;
        const CipResult rc = destinationTree_->SetNodeValue(path, value);
        if (CipFailed(rc) &&
            (static_cast<std::uint32_t>(rc) & kReasonMask) == kReasonUnusableType) {
            return RetryWithDestinationType(path, value);
        }
        return cip::kOk;  // any other failure of the first set is ignored
    }

    // The destination holds the property with another type: convert to that type and set again.
    [[nodiscard]] CipResult RetryWithDestinationType(const char16_t* path, CipVariant_i* value) {
        ComPtr<CipVariant_i> existing;
        CipResult rc = EnsureVariant(&existing);
        if (CipFailed(rc)) return rc;
        rc = destinationTree_->GetNodeValue(path, existing.get());
        if (CipFailed(rc)) return rc;
        std::uint16_t type = CipVT_Empty;
        rc = existing->GetType(&type);
        if (CipFailed(rc)) return rc;
        rc = ipValueNs::ChangeVariantType(value, type);
        if (CipFailed(rc)) return rc;
        rc = destinationTree_->SetNodeValue(path, value);
        return CipFailed(rc) ? rc : cip::kOk;
    }

    // The parser and the parsed exclusion rows are made once per walk, at the first child.
    [[nodiscard]] CipResult PrepareExclusions() {
        if (parser_) return cip::kOk;
        ComPtr<CipQueryPathParser_i> parser;
        CipResult rc = source_->CreateHostObject(cip::kClsidHostPathParser,
                                                 cip::kIidQueryPathParser, parser.putVoid());
        if (CipFailed(rc)) return rc;
        if (!parser) return cip::kMigrateNullArgument;
        rows_.Prepare(parser.get(), exclusions_, format_);
        parser_ = std::move(parser);
        return cip::kOk;
    }

    [[nodiscard]] CipResult EnsureVariant(ComPtr<CipVariant_i>* variant) {
        if (*variant) return cip::kOk;
        return ipCOMNs::MakeHostVariant(source_, *variant, cip::kMigrateNullArgument);
    }

    CipMetadataTree_i* destinationTree_;
    CipMetadataTree_i* sourceTree_;
    CipMetadataQuery_i* source_;
    std::span<const MigrationItem> exclusions_;
    std::uint32_t mode_;
    std::uint32_t format_;

    std::u16string path_;  // the node being visited; levels share its prefix
    std::vector<Level> levels_;
    ComPtr<CipVariant_i> probe_;  // lists the next node, and holds a leaf's value
    ComPtr<CipQueryPathParser_i> parser_;
    ExclusionRows rows_;
    PathSnapshot child_;
};

}  // namespace

[[nodiscard]] CipResult TreeCopy(CipMetadataTree_i* destinationTree, CipMetadataTree_i* sourceTree,
                                 CipMetadataQuery_i* source, const char16_t* path,
                                 std::span<const MigrationItem> exclusions, std::uint32_t mode) {
    if (destinationTree == nullptr || sourceTree == nullptr || source == nullptr ||
        path == nullptr || exclusions.data() == nullptr) {
        return cip::kMigrateNullArgument;
    }
    return GuardedWalk([&] {
        TreeWalk walk(destinationTree, sourceTree, source, exclusions, mode);
        return walk.Run(path);
    });
}

bool IsImageBoundary(std::u16string_view path) {
    while (true) {
        const std::size_t slash = path.find(u'/');
        const std::u16string_view c = BareComponent(path.substr(0, slash));
        if (c == u"soi" || c == u"eoi") return true;
        if (slash == std::u16string_view::npos) return false;
        path.remove_prefix(slash + 1);
    }
}

}  // namespace ipMigrateNs
