// The nodes of one metadata object, keyed by canonical path. A node may hold a value, children,
// or both (an embedded image and its "sof" fields); every ancestor of a node exists as a node.
// Children are kept in insertion order, which is the document order that ListChildren reports.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "meridel_host/value.h"

namespace ipHostNs {

struct TreeNode {
    std::optional<Value> value;
    std::vector<std::u16string> children;  // last components of the child keys
};

class PropertyTree {
  public:
    PropertyTree();

    TreeNode* Find(const std::u16string& key);
    const TreeNode* Find(const std::u16string& key) const;

    // The node at key, created with its missing ancestors (as value-less containers).
    TreeNode& Ensure(const std::u16string& key);

    // Removes the node and everything below it; false when there is no such node. Removing
    // the root empties the tree but keeps the root.
    bool Erase(const std::u16string& key);

    // Removes every child of the node (and their subtrees).
    void EraseChildren(const std::u16string& key);

    // Moves the child oldName of parent, with its subtree, to newName (which must be free),
    // keeping its place among its siblings.
    void Rename(const std::u16string& parent, std::u16string_view oldName,
                std::u16string_view newName);

    // Depth first, document order, the root first.
    void Visit(
        const std::function<void(const std::u16string& key, const TreeNode&)>& visitor) const;

  private:
    void EraseSubtree(const std::u16string& key);
    void CollectSubtree(const std::u16string& key, std::vector<std::u16string>& keys) const;

    std::unordered_map<std::u16string, TreeNode> nodes_;
};

}  // namespace ipHostNs
