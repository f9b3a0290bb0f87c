#include "property_tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "query_path.h"

namespace ipHostNs {

namespace {

// FNV-1a over UTF-16 units. It extends unit by unit, so a child's hash follows from its
// parent's and its own name.
constexpr std::uint64_t kHashSeed = 0xCBF29CE484222325u;
constexpr std::uint64_t kHashPrime = 0x100000001B3u;

std::uint64_t Extend(std::uint64_t hash, std::u16string_view text) {
    for (char16_t unit : text)
        hash = (hash ^ unit) * kHashPrime;
    return hash;
}

// The node's key is key: its name ends key, and its parent's key is what precedes the "/".
bool HasKey(const TreeNode* node, std::u16string_view key) {
    for (; node->parent != nullptr; node = node->parent) {
        const std::u16string& name = node->name;
        if (key.size() <= name.size()) return false;
        const std::size_t start = key.size() - name.size();
        if (key[start - 1] != u'/' ||
            std::memcmp(key.data() + start, name.data(), name.size() * sizeof(char16_t)) != 0) {
            return false;
        }
        key.remove_suffix(name.size() + (node->parent->parent != nullptr ? 1 : 0));
    }
    return key.size() == 1;
}

}  // namespace

PropertyTree::PropertyTree() {
    root_.hash = Extend(kHashSeed, u"/");
}

std::uint64_t PropertyTree::ChildHash(const TreeNode& parent, std::u16string_view name) {
    const std::uint64_t prefix = parent.parent == nullptr ? parent.hash : Extend(parent.hash, u"/");
    return Extend(prefix, name);
}

PropertyTree::Index::iterator PropertyTree::Slot(const TreeNode& node) {
    auto [it, end] = nodes_.equal_range(node.hash);
    while (it != end && it->second.get() != &node)
        ++it;
    return it == end ? nodes_.end() : it;
}

TreeNode* PropertyTree::Find(std::u16string_view key) {
    return const_cast<TreeNode*>(std::as_const(*this).Find(key));
}

const TreeNode* PropertyTree::Find(std::u16string_view key) const {
    if (key.empty() || key[0] != u'/') return nullptr;
    if (key.size() == 1) return &root_;
    auto [it, end] = nodes_.equal_range(Extend(kHashSeed, key));
    for (; it != end; ++it) {
        if (HasKey(it->second.get(), key)) return it->second.get();
    }
    return nullptr;
}

TreeNode* PropertyTree::Child(const TreeNode& parent, std::u16string_view name) const {
    auto [it, end] = nodes_.equal_range(ChildHash(parent, name));
    for (; it != end; ++it) {
        TreeNode* node = it->second.get();
        if (node->parent == &parent && node->name == name) return node;
    }
    return nullptr;
}

TreeNode& PropertyTree::Ensure(std::u16string_view key) {
    if (TreeNode* node = Find(key)) return *node;
    TreeNode* node = &root_;
    std::size_t pos = !key.empty() && key[0] == u'/' ? 1 : 0;
    while (pos < key.size()) {
        std::size_t end = ComponentEnd(key, pos);
        if (end == std::u16string_view::npos) end = key.size();
        node = &EnsureChild(*node, key.substr(pos, end - pos));
        pos = end + 1;
    }
    return *node;
}

TreeNode& PropertyTree::EnsureChild(TreeNode& parent, std::u16string_view name) {
    if (TreeNode* child = Child(parent, name)) return *child;
    auto made = std::make_unique<TreeNode>();
    made->name.assign(name);
    made->parent = &parent;
    made->hash = ChildHash(parent, name);
    TreeNode& node = *made;
    parent.children.push_back(&node);
    try {
        nodes_.emplace(node.hash, std::move(made));
    } catch (...) {
        parent.children.pop_back();
        throw;
    }
    return node;
}

void PropertyTree::DetachChildren(TreeNode& node, Removed& removed) {
    std::vector<TreeNode*> pending;
    pending.swap(node.children);
    while (!pending.empty()) {
        TreeNode* current = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), current->children.begin(), current->children.end());
        const auto slot = Slot(*current);
        if (slot == nodes_.end()) continue;
        removed.push_back(std::move(slot->second));
        nodes_.erase(slot);
    }
}

// Values are destroyed (and the objects they hold released) only when the tree is consistent
// again, in case a released object calls back into its metadata object.
void PropertyTree::Erase(TreeNode& node) {
    Removed removed;
    if (&node == &root_) {
        DetachChildren(root_, removed);
        const std::optional<Value> value = std::exchange(root_.value, std::nullopt);
        return;
    }
    DetachChildren(node, removed);
    auto& siblings = node.parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), &node));
    const auto slot = Slot(node);
    if (slot == nodes_.end()) return;
    removed.push_back(std::move(slot->second));
    nodes_.erase(slot);
}

void PropertyTree::EraseChildren(TreeNode& node) {
    Removed removed;
    DetachChildren(node, removed);
}

// Every hash below the node depends on its name, so the whole subtree is indexed again.
void PropertyTree::Rename(TreeNode& node, std::u16string_view name) {
    if (node.parent == nullptr || Child(*node.parent, name) != nullptr) return;
    std::vector<TreeNode*> pending{&node};
    std::vector<Index::node_type> moved;
    while (!pending.empty()) {
        TreeNode* current = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), current->children.begin(), current->children.end());
        const auto slot = Slot(*current);
        if (slot != nodes_.end()) moved.push_back(nodes_.extract(slot));
    }
    node.name.assign(name);
    // Parents come before their children in moved, so each parent's hash is new in time.
    for (Index::node_type& entry : moved) {
        TreeNode& current = *entry.mapped();
        current.hash = ChildHash(*current.parent, current.name);
        entry.key() = current.hash;
        nodes_.insert(std::move(entry));
    }
}

void PropertyTree::Visit(
    const std::function<void(const std::u16string& key, const TreeNode&)>& visitor) const {
    // One key, extended and cut back as the walk goes down and up.
    std::u16string key = u"/";
    visitor(key, root_);
    struct Frame {
        const TreeNode* node;
        std::size_t next;       // index of the next child to visit
        std::size_t keyLength;  // length of the node's key
    };
    std::vector<Frame> stack{{&root_, 0, key.size()}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.node->children.size()) {
            stack.pop_back();
            continue;
        }
        const TreeNode* child = top.node->children[top.next++];
        key.resize(top.keyLength);
        if (key.size() > 1) key.push_back(u'/');
        key.append(child->name);
        visitor(key, *child);
        stack.push_back({child, 0, key.size()});
    }
}

}  // namespace ipHostNs
