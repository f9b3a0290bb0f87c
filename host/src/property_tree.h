// The nodes of one metadata object as a tree addressed by canonical keys. A node may hold a
// value, children, or both (an embedded image and its "sof" fields); every ancestor of a node
// exists as a node. Children are kept in insertion order, which is the document order that
// ListChildren reports.
//
// Each node holds only its own name and is linked to its parent; an index by a hash of the full
// key finds a node in one look-up, checked against the key by walking up the parents. So a path
// of any depth costs memory and time in proportion to its length, and no operation here
// recurses: a hostile path thousands of levels deep cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "meridel_host/value.h"

namespace ipHostNs {

struct TreeNode {
    std::optional<Value> value;
    std::u16string name;              // last component of the node's key; empty for the root
    TreeNode* parent = nullptr;       // null for the root
    std::vector<TreeNode*> children;  // document order; owned by the tree
    std::uint64_t hash = 0;           // of the node's full key
};

class PropertyTree {
  public:
    PropertyTree();
    PropertyTree(const PropertyTree&) = delete;
    PropertyTree& operator=(const PropertyTree&) = delete;

    TreeNode& Root() { return root_; }

    TreeNode* Find(std::u16string_view key);
    const TreeNode* Find(std::u16string_view key) const;
    TreeNode* Child(const TreeNode& parent, std::u16string_view name) const;

    // The node at key, created with its missing ancestors (as value-less containers).
    TreeNode& Ensure(std::u16string_view key);
    TreeNode& EnsureChild(TreeNode& parent, std::u16string_view name);

    // Removes the node and everything below it. Removing the root empties the tree but keeps
    // the root.
    void Erase(TreeNode& node);

    // Removes every child of the node (and their subtrees).
    void EraseChildren(TreeNode& node);

    // Gives a node another name (which must be free among its siblings), keeping its place
    // among them and its subtree.
    void Rename(TreeNode& node, std::u16string_view name);

    // Depth first, document order, the root ("/") first.
    void Visit(
        const std::function<void(const std::u16string& key, const TreeNode&)>& visitor) const;

  private:
    using Index = std::unordered_multimap<std::uint64_t, std::unique_ptr<TreeNode>>;
    using Removed = std::vector<std::unique_ptr<TreeNode>>;

    static std::uint64_t ChildHash(const TreeNode& parent, std::u16string_view name);
    Index::iterator Slot(const TreeNode& node);
    // Takes the children of node, with their subtrees, out of the index into removed.
    void DetachChildren(TreeNode& node, Removed& removed);

    TreeNode root_;
    Index nodes_;  // every node but the root, by hash
};

}  // namespace ipHostNs
