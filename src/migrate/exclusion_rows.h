// An exclusion table parsed once for a walk, answering for each node whether the copy leaves it
// out. Rows are indexed by their shape (component count and last identifier), which every
// matching row shares with the node, so a decision looks at a handful of rows, not the table.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "migrate/migration_table.h"
#include "migrate/path_snapshot.h"

namespace ipMigrateNs {

class ExclusionRows {
  public:
    // Parses every row's path. A row that fails to parse keeps its code, which Decide reports
    // when a scan in table order would reach that row, as a walk parsing rows per node would.
    void Prepare(CipQueryPathParser_i* parser, std::span<const MigrationItem> items,
                 std::uint32_t format);

    // The first matching row in table order decides: skip when its mode flags contain mode.
    // Repeatable segments (Huffman tables, quantisation tables, APP0) match by the
    // repeatable-segment rule, every other node by loose equality.
    [[nodiscard]] CipResult Decide(const PathSnapshot& node, std::uint32_t mode, bool* skip) const;

  private:
    struct Row {
        CipResult parsed;
        PathSnapshot path;
        std::uint32_t modeFlags;
    };

    std::vector<Row> rows_;
    std::vector<std::pair<std::uint64_t, std::size_t>> byShape_;  // sorted (shape, row)
    std::size_t firstFailed_ = 0;                                 // rows_.size() when none
};

}  // namespace ipMigrateNs
