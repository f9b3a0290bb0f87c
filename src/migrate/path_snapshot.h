// A parsed query path copied out of the host's parser, and the three ways the tree copy compares
// components. Copying lets a walk parse the exclusion table once and keep the results while the
// host's parsed-path objects are released at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meridel/host.h"

namespace ipMigrateNs {

struct ComponentSnapshot {
    std::uint32_t kind = 0;
    std::vector<std::uint32_t> qualifiers;        // in path order
    std::vector<std::uint32_t> sortedQualifiers;  // the same, as a multiset
    std::int32_t index = -1;                      // -1 when the path gives none
    std::uint32_t id = 0;
    std::u16string name;
    std::u16string prefix;
    std::u16string text;
};

using PathSnapshot = std::vector<ComponentSnapshot>;

// More element qualifiers than any query path carries; of a component that reports more, only
// this many are read.
inline constexpr std::uint32_t kMaxPathQualifiers = 64;

// Parses path with the host's parser (flag 1) and copies its components into out, reusing out's
// storage. Components are taken while the parser hands them out, up to its count and at most
// one per character of the path. The parsed path is released before returning. A parser that
// reports success without a parsed path gives 0x80020012.
[[nodiscard]] CipResult SnapshotPath(CipQueryPathParser_i* parser, const char16_t* path,
                                     std::uint32_t format, PathSnapshot* out);

// Index -1 and 0 count as equal; the kind is not compared.
bool LooseEqual(const ComponentSnapshot& a, const ComponentSnapshot& b);
// Every field equal.
bool StrictEqual(const ComponentSnapshot& a, const ComponentSnapshot& b);
// Qualifiers as multisets; the index is ignored.
bool IndexBlindEqual(const ComponentSnapshot& a, const ComponentSnapshot& b);

// An exclusion item matches a general node when both lists have the same length and every
// component is loosely equal.
bool MatchesNode(const PathSnapshot& node, const PathSnapshot& item);
// An exclusion item matches a repeatable segment when the lists are strictly equal, or differ
// only in the last component while being index-blind equal throughout and the item's last
// component has no index: an item without an index covers every instance of the segment.
bool MatchesRepeatableSegment(const PathSnapshot& node, const PathSnapshot& item);

}  // namespace ipMigrateNs
