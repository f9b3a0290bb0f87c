/*
 * Keeps an XMP array node and its numbered child nodes in step, in both directions. RebuildItems
 * goes from the value to the children and discards the old ones; DeriveArrayValue goes from the
 * children back to the value and reads the node's previous value to choose between scalar and
 * array. After an item is removed, CloseItemGap has to run before DeriveArrayValue, because a hole
 * in the numbering leaves the array without a value. The state lives in the tree nodes passed in.
 */
#include "xmp_arrays.h"

#include <algorithm>
#include <vector>

#include "element_access.h"
#include "query_path.h"

namespace ipHostNs {

XmpArrayKind ArrayKindOf(std::u16string_view name) {
    if (name.starts_with(u"<xmpbag>")) return XmpArrayKind::kBag;
    if (name.starts_with(u"<xmpseq>")) return XmpArrayKind::kSeq;
    if (name.starts_with(u"<xmpalt>")) return XmpArrayKind::kAlt;
    return XmpArrayKind::kNone;
}

std::uint32_t ItemNumber(std::u16string_view name) {
    std::uint32_t number = 0;
    return TagNumber(name, number) ? number : 0;
}

void RebuildItems(PropertyTree& tree, TreeNode& array) {
    tree.EraseChildren(array);
    if (!array.value || array.value->type() == CipVT_Empty) return;
    // A copy, so the loop reads the same elements while nodes are added to the tree.
    const Value value = *array.value;
    for (std::uint32_t i = 0; i < value.count(); ++i) {
        tree.EnsureChild(array, TagComponent(i + 1)).value = value.element(i);
    }
}

void DeriveArrayValue(TreeNode& array, XmpArrayKind kind) {
    std::vector<const Value*> items;
    std::uint16_t type = CipVT_Empty;
    bool plain = true;
    for (const TreeNode* item : array.children) {
        const std::uint32_t number = ItemNumber(item->name);
        // n children can only number 1..n densely; a larger number leaves a gap.
        const bool inRange = number != 0 && number <= array.children.size();
        if (!inRange || !item->value || !item->children.empty() || item->value->isArray() ||
            item->value->type() == CipVT_Empty ||
            (type != CipVT_Empty && item->value->type() != type)) {
            plain = false;
            break;
        }
        type = item->value->type();
        if (items.size() < number) items.resize(number, nullptr);
        // Placed by number, not by child order, so children 2, 1 still give elements 1, 2.
        items[number - 1] = &*item->value;
    }
    if (!plain || std::find(items.begin(), items.end(), nullptr) != items.end()) {
        array.value.reset();  // a structure (or a gap): the array reads as a container
        return;
    }
    const std::optional<Value>& previous = array.value;
    const bool wasScalar = previous && !previous->isArray() && previous->type() != CipVT_Empty;
    if (items.empty()) {
        if (previous && previous->isArray()) {
            array.value = ArrayOfScalars(previous->baseType(), {});
        } else {
            array.value.reset();
        }
        return;
    }
    // A lone item keeps the scalar form the array had; without a previous value an alternative
    // becomes a scalar, while a bag or sequence gets a one-element array.
    if (items.size() == 1 && (wasScalar || (!previous && kind == XmpArrayKind::kAlt))) {
        array.value = *items.front();
        return;
    }
    array.value = ArrayOfScalars(type, items);
}

void CloseItemGap(PropertyTree& tree, TreeNode& array, std::uint32_t removed) {
    std::vector<std::uint32_t> later;
    for (const TreeNode* item : array.children) {
        const std::uint32_t number = ItemNumber(item->name);
        if (number > removed) later.push_back(number);
    }
    std::sort(later.begin(), later.end());
    // Ascending order frees each target name first: with item 2 removed, 3 becomes 2 before 4
    // becomes 3.
    for (std::uint32_t number : later) {
        if (TreeNode* item = tree.Child(array, TagComponent(number))) {
            tree.Rename(*item, TagComponent(number - 1));
        }
    }
}

}  // namespace ipHostNs
