// XMP arrays as a metadata library presents them: an array property ("<xmpbag>dc:subject")
// holds its whole value and is also reachable item by item below it ("{uint=0x0001}", counted
// from 1). The items are kept in step with the array's value in both directions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "property_tree.h"

namespace ipHostNs {

enum class XmpArrayKind { kNone, kBag, kSeq, kAlt };

// The kind of array a node name declares by its container marker.
XmpArrayKind ArrayKindOf(std::u16string_view name);

// The item number of a child name ("{uint=0x0002}" is 2), or 0 for any other name.
std::uint32_t ItemNumber(std::u16string_view name);

// Rewrites the items of the array node from its value: one item per element of an array
// value, item 1 for a scalar, none for no value.
void RebuildItems(PropertyTree& tree, TreeNode& array);

// Recomputes the array node's value from its items: an array of the items' type when they are
// plain values of one type numbered 1..n (a single alternative stays a scalar), no value when
// an item is a structure.
void DeriveArrayValue(TreeNode& array, XmpArrayKind kind);

// After item `removed` of the array is gone, moves every later item down by one, as XMP
// arrays stay dense.
void CloseItemGap(PropertyTree& tree, TreeNode& array, std::uint32_t removed);

}  // namespace ipHostNs
