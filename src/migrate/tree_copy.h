// The same-family strategy: the source tree is walked from a path down and copied node by node
// into the destination, leaving out the nodes an exclusion table names for the current
// image-data mode.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "meridel/host.h"
#include "migrate/migration_table.h"

namespace ipMigrateNs {

// Copies the subtree at path. Working objects (variants, the path parser) come from the source
// reader's CreateHostObject and paths are parsed with the source's format code. The walk keeps
// its own stack, so a deeply nested source cannot overflow the thread's stack.
//
// Returns 0, 0x80020012 for a null argument, or the first failure the walk does not ignore:
// creating a working object, parsing a path, listing or naming children, writing an empty
// start-of-image or end-of-image node, any step of the type retry. Nodes copied before a failure
// stay in the destination.
[[nodiscard]] CipResult TreeCopy(CipMetadataTree_i* destinationTree, CipMetadataTree_i* sourceTree,
                                 CipMetadataQuery_i* source, const char16_t* path,
                                 std::span<const MigrationItem> exclusions, std::uint32_t mode);

// Whether the path names a start-of-image or end-of-image marker, which the copy writes empty.
// Told from the path's own text, so whatever names the host's parser gives: some component,
// less a leading "@[...]," prefix and "[n]" index, is exactly "soi" or "eoi" (a property whose
// name merely contains these letters keeps its value).
bool IsImageBoundary(std::u16string_view path);

}  // namespace ipMigrateNs
