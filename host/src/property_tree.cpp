#include "property_tree.h"

#include <algorithm>

#include "query_path.h"

namespace ipHostNs {

namespace {
const std::u16string kRoot = u"/";
}  // namespace

PropertyTree::PropertyTree() {
    nodes_.emplace(kRoot, TreeNode{});
}

TreeNode* PropertyTree::Find(const std::u16string& key) {
    const auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : &it->second;
}

const TreeNode* PropertyTree::Find(const std::u16string& key) const {
    const auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : &it->second;
}

TreeNode& PropertyTree::Ensure(const std::u16string& key) {
    if (TreeNode* node = Find(key)) return *node;
    const std::u16string parent(ParentKey(key));
    TreeNode& parentNode = Ensure(parent);
    parentNode.children.emplace_back(LastComponent(key));
    return nodes_[key];
}

bool PropertyTree::Erase(const std::u16string& key) {
    TreeNode* node = Find(key);
    if (node == nullptr) return false;
    if (key == kRoot) {
        EraseChildren(key);
        node->value.reset();
        return true;
    }
    const std::u16string parent(ParentKey(key));
    const std::u16string_view name = LastComponent(key);
    if (TreeNode* parentNode = Find(parent)) {
        auto& siblings = parentNode->children;
        const auto slot = std::find(siblings.begin(), siblings.end(), name);
        if (slot != siblings.end()) siblings.erase(slot);
    }
    EraseSubtree(key);
    return true;
}

void PropertyTree::EraseChildren(const std::u16string& key) {
    TreeNode* node = Find(key);
    if (node == nullptr) return;
    std::vector<std::u16string> children;
    children.swap(node->children);
    for (const std::u16string& name : children)
        EraseSubtree(ChildKey(key, name));
}

void PropertyTree::EraseSubtree(const std::u16string& key) {
    std::vector<std::u16string> keys;
    CollectSubtree(key, keys);
    // Values are destroyed (and the objects they hold released) only after the tree is
    // consistent again, in case a released object calls back into its metadata object.
    std::vector<TreeNode> removed;
    removed.reserve(keys.size());
    for (const std::u16string& k : keys) {
        auto handle = nodes_.extract(k);
        if (!handle.empty()) removed.push_back(std::move(handle.mapped()));
    }
}

void PropertyTree::CollectSubtree(const std::u16string& key,
                                  std::vector<std::u16string>& keys) const {
    const TreeNode* node = Find(key);
    if (node == nullptr) return;
    keys.push_back(key);
    for (const std::u16string& name : node->children)
        CollectSubtree(ChildKey(key, name), keys);
}

void PropertyTree::Rename(const std::u16string& parent, std::u16string_view oldName,
                          std::u16string_view newName) {
    TreeNode* parentNode = Find(parent);
    if (parentNode == nullptr) return;
    const auto slot = std::find(parentNode->children.begin(), parentNode->children.end(), oldName);
    if (slot == parentNode->children.end()) return;
    *slot = std::u16string(newName);
    const std::u16string oldKey = ChildKey(parent, oldName);
    const std::u16string newKey = ChildKey(parent, newName);
    std::vector<std::u16string> keys;
    CollectSubtree(oldKey, keys);
    for (const std::u16string& k : keys) {
        auto handle = nodes_.extract(k);
        handle.key() = newKey + k.substr(oldKey.size());
        nodes_.insert(std::move(handle));
    }
}

void PropertyTree::Visit(
    const std::function<void(const std::u16string& key, const TreeNode&)>& visitor) const {
    std::vector<std::u16string> pending{kRoot};
    while (!pending.empty()) {
        const std::u16string key = std::move(pending.back());
        pending.pop_back();
        const TreeNode* node = Find(key);
        if (node == nullptr) continue;
        visitor(key, *node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            pending.push_back(ChildKey(key, *it));
        }
    }
}

}  // namespace ipHostNs
