/*
 * Parses an exclusion table once, then tells for each node whether a copy skips it. Prepare must
 * run before Decide: it fills the rows and a sorted index of shape and row number, which Decide
 * searches. Because row numbers break ties, candidates of one shape come up in table order and the
 * first match decides.
 */
#include "migrate/exclusion_rows.h"

#include <algorithm>

#include "meridel/result_codes.h"

namespace ipMigrateNs {
namespace {

// Segments that a JPEG file may carry more than once.
constexpr std::uint32_t kHuffmanTables = 0xFFC4;
constexpr std::uint32_t kQuantisationTables = 0xFFDB;
constexpr std::uint32_t kApp0 = 0xFFE0;

bool isRepeatableSegment(const PathSnapshot& path) {
    if (path.empty()) return false;
    const std::uint32_t id = path.back().id;
    return id == kHuffmanTables || id == kQuantisationTables || id == kApp0;
}

// The component count fills the upper 32 bits and the last identifier the lower ones: two
// components ending in 256 give 0x200000100.
std::uint64_t shapeOf(const PathSnapshot& path) {
    if (path.empty()) return 0;
    return static_cast<std::uint64_t>(path.size()) << 32 | path.back().id;
}

}  // namespace

void ExclusionRows::Prepare(CipQueryPathParser_i* parser, std::span<const MigrationItem> items,
                            std::uint32_t format) {
    rows_.clear();
    byShape_.clear();
    rows_.resize(items.size());
    firstFailed_ = rows_.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        Row& row = rows_[i];
        row.modeFlags = items[i].modeFlags;
        row.parsed = items[i].path == nullptr
                         ? cip::kMigrateNullArgument
                         : SnapshotPath(parser, items[i].path, format, &row.path);
        if (CipFailed(row.parsed)) {
            firstFailed_ = std::min(firstFailed_, i);
        } else {
            // Only parsed rows are indexed; a failed row is remembered through firstFailed_ alone.
            byShape_.emplace_back(shapeOf(row.path), i);
        }
    }
    std::sort(byShape_.begin(), byShape_.end());
}

CipResult ExclusionRows::Decide(const PathSnapshot& node, std::uint32_t mode, bool* skip) const {
    *skip = false;
    const bool repeatable = isRepeatableSegment(node);
    const std::uint64_t shape = shapeOf(node);
    // Row 0 is the smallest possible second member, so the search lands on the first row of this
    // shape.
    auto candidate = std::lower_bound(byShape_.begin(), byShape_.end(),
                                      std::pair<std::uint64_t, std::size_t>(shape, 0));
    for (; candidate != byShape_.end() && candidate->first == shape; ++candidate) {
        const std::size_t index = candidate->second;
        if (index > firstFailed_) break;  // the scan meets the unparsable row first
        const Row& row = rows_[index];
        if (repeatable ? MatchesRepeatableSegment(node, row.path) : MatchesNode(node, row.path)) {
            *skip = (row.modeFlags & mode) != 0;
            return cip::kOk;
        }
    }
    // Without a match, the earliest failed row supplies the result; otherwise the node is kept.
    return firstFailed_ < rows_.size() ? rows_[firstFailed_].parsed : cip::kOk;
}

}  // namespace ipMigrateNs
