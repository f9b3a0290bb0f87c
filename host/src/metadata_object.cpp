/*
 * Reads and writes the properties of a file by query path, on top of a property tree and a
 * separately kept XMP packet. The interface slots check their arguments and call Resolve, Write or
 * Remove inside Guarded; Put, Store, Find and Erase reach the same operations with host values. A
 * path is first parsed into a canonical key plus element indexes, and the key then decides between
 * packet and tree. A change below the XMP root is followed by a recomputation of the arrays above
 * it, so that array values and item nodes stay in step.
 */
#include "metadata_object.h"

#include <utility>

#include "element_access.h"
#include "guarded.h"
#include "meridel/identifiers.h"
#include "meridel_host/query_path_parser.h"
#include "packet_object.h"
#include "tree_view.h"
#include "variant_transfer.h"
#include "xmp_arrays.h"

namespace ipHostNs {

namespace {

// Parse storage of the read operations, which run no code outside the host while they use it;
// kept per thread so that a path that is not canonical does not allocate on every read.
ParsedPath& ReadScratch() {
    // A second parse on the same thread overwrites the first, so a key taken from here is good
    // only until the next read operation.
    thread_local ParsedPath scratch;
    return scratch;
}

// WritePacket takes either array type as the raw bytes of a packet.
bool IsByteArray(const Value& value) {
    return value.type() == (CipVT_Undefined | CipVT_Array) ||
           value.type() == (CipVT_UInt8 | CipVT_Array);
}

}  // namespace

// xmpRoot_ stays empty when the format does not accept the path; IsXmpRoot and IsBelowXmp are then
// false for every key, which switches the XMP handling off.
MetadataObjectImpl::MetadataObjectImpl(std::uint32_t format, std::uint32_t subKey)
    : format_(format), subKey_(subKey) {
    ParsedPath xmp;
    if (ParseQueryPath(u"/$(XMP)", format, xmp)) xmpRoot_ = std::u16string(xmp.key());
}

MetadataObject* CreateMetadataObject(std::uint32_t format, std::uint32_t subKey) {
    return new MetadataObjectImpl(format, subKey);
}

CipResult MetadataObjectImpl::QueryInterface(const CipGuid& iid, void** out) {
    return AnswerInterface(iid, out);
}

CipResult MetadataObjectImpl::CreateHostObject(const CipGuid& classId, const CipGuid& interfaceId,
                                               void** out) {
    if (out == nullptr) return kHostNullArgument;
    *out = nullptr;
    if (classId == cip::kClsidHostPathParser) return CreateQueryPathParser(interfaceId, out);
    if (!(classId == cip::kClsidHostVariant)) return kHostNoClass;
    CipVariant_i* variant = CreateHostVariant();
    if (variant == nullptr) return kHostOutOfMemory;
    const CipResult rc = variant->QueryInterface(interfaceId, out);
    // Dropping the reference from creation in both cases leaves the caller with just the one
    // QueryInterface gave, and frees the variant when it gave none.
    variant->Release();
    return rc;
}

CipResult MetadataObjectImpl::GetTree(CipMetadataTree_i** out) {
    if (out == nullptr) return kHostNullArgument;
    *out = CreateTreeView(this);
    return *out == nullptr ? kHostOutOfMemory : 0;
}

CipResult MetadataObjectImpl::GetValue(const char16_t* path, CipVariant_i* value) {
    if (path == nullptr || value == nullptr) return kHostNullArgument;
    return Guarded([&] {
        // made has to live as long as found, which may point at it.
        Value made;
        const Value* found = nullptr;
        const CipResult rc = Resolve(path, made, found);
        return CipFailed(rc) ? rc : WriteVariant(value, *found);
    });
}

CipResult MetadataObjectImpl::SetValue(const char16_t* path, CipVariant_i* value) {
    if (path == nullptr || value == nullptr) return kHostNullArgument;
    return Guarded([&] {
        // The variant is read completely before Write starts, so a failed read leaves the tree as
        // it was.
        Value given;
        const CipResult rc = ReadVariant(value, given);
        return CipFailed(rc) ? rc : Write(path, std::move(given));
    });
}

CipResult MetadataObjectImpl::RemoveValue(const char16_t* path) {
    if (path == nullptr) return kHostNullArgument;
    return Guarded([&] { return Remove(path); });
}

CipResult MetadataObjectImpl::Read(std::u16string_view path, Value& out) const {
    Value made;
    const Value* found = nullptr;
    const CipResult rc = Resolve(path, made, found);
    if (CipSucceeded(rc)) out = *found;
    return rc;
}

CipResult MetadataObjectImpl::Resolve(std::u16string_view path, Value& made,
                                      const Value*& found) const {
    ParsedPath& p = ReadScratch();
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    const std::u16string_view key = p.key();
    // The default for the branches that make a value; only the branch for a whole stored value
    // redirects it.
    found = &made;
    // The packet is not a tree value, so the XMP root is answered before the lookup.
    if (IsXmpRoot(key)) {
        if (!p.elements.empty()) return kHostInvalidPath;
        if (!packet_) return kHostAbsent;
        CipPacketWriter_i* packet = CreatePacketObject(*packet_);
        if (packet == nullptr) return kHostOutOfMemory;
        made = Value::Interface(packet);
        // made holds its own reference by now, so the one from creation is given up.
        packet->Release();
        return 0;
    }
    const TreeNode* node = tree_.Find(key);
    if (node == nullptr) return kHostAbsent;
    if (!node->value) {
        // As an XMP toolkit reports a structure or an array of structures: present, with an
        // empty text as its value.
        if (p.elements.empty() && IsBelowXmp(key)) {
            made = Value::String(u"");
            return 0;
        }
        return kHostAbsent;
    }
    if (p.elements.empty()) {
        found = &*node->value;
        return 0;
    }
    return SelectElements(*node->value, p.elements, made);
}

CipResult MetadataObjectImpl::Write(std::u16string_view path, Value value) {
    // key is a view into p, so p is local here and stays intact whatever runs during the write.
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    const std::u16string_view key = p.key();
    if (IsXmpRoot(key)) return p.elements.empty() ? WritePacket(value) : kHostInvalidPath;
    TreeNode* node = tree_.Find(key);
    if (!p.elements.empty()) {
        if (node == nullptr || !node->value) return kHostAbsent;
        // Works on a copy, so a failed replacement leaves the stored value untouched.
        Value updated = *node->value;
        const CipResult rc = ReplaceElements(updated, p.elements, value);
        if (CipFailed(rc)) return rc;
        node->value = std::move(updated);
    } else {
        // Strict typing protects the type of a value that exists; a new node or one without a
        // value takes any type.
        if (strict_ && node != nullptr && node->value && node->value->type() != value.type()) {
            return kHostTypeRefused;
        }
        if (node == nullptr) node = &tree_.Ensure(key);
        node->value = std::move(value);
    }
    if (IsBelowXmp(key)) AfterXmpValueSet(*node);
    return 0;
}

CipResult MetadataObjectImpl::Remove(std::u16string_view path) {
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    // An element cannot be removed from an array without moving the others.
    if (!p.elements.empty()) return kHostInvalidPath;
    const std::u16string_view key = p.key();
    TreeNode* node = tree_.Find(key);
    if (key == u"/") {
        // The packet is kept outside the tree, so erasing the root does not reach it.
        packet_.reset();
        tree_.Erase(tree_.Root());
        return 0;
    }
    if (IsXmpRoot(key)) {
        // Worked out before the two removals, which would change the answer.
        const bool existed = packet_.has_value() || node != nullptr;
        packet_.reset();
        if (node != nullptr) tree_.Erase(*node);
        return existed ? 0 : kHostAbsent;
    }
    if (node == nullptr) return kHostAbsent;
    // The name belongs to the node and is gone after Erase, so the item number is taken now.
    const std::uint32_t item = ItemNumber(node->name);
    // The key less its last component: the parent is found again after the removal, which
    // releases the values of the subtree.
    const std::size_t parentLength = key.size() - node->name.size() - 1;
    // For "/a/b" the length is 4 - 1 - 1 = 2 and the parent is "/a"; for "/a" it is 0, and the
    // leading slash alone stands for the root.
    const std::u16string_view parentKey =
        parentLength == 0 ? key.substr(0, 1) : key.substr(0, parentLength);
    tree_.Erase(*node);
    if (IsBelowXmp(key)) {
        TreeNode* parent = tree_.Find(parentKey);
        if (parent == nullptr) return 0;
        // Only a numbered child of an array leaves a gap. It is closed first, so that the array
        // value is derived from the final items.
        if (item != 0 && ArrayKindOf(parent->name) != XmpArrayKind::kNone) {
            CloseItemGap(tree_, *parent, item);
        }
        RecomputeXmpArrays(parent);
    }
    return 0;
}

CipResult MetadataObjectImpl::Has(std::u16string_view path, bool& exists) const {
    exists = false;
    ParsedPath& p = ReadScratch();
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    const TreeNode* node = tree_.Find(p.key());
    if (IsXmpRoot(p.key())) {
        // A packet or a bare node is enough here, whereas Resolve needs the packet.
        exists = p.elements.empty() && (packet_.has_value() || node != nullptr);
        return 0;
    }
    if (node == nullptr) return 0;
    if (p.elements.empty()) {
        exists = true;
        return 0;
    }
    // exists is tested before the value is touched, since a node may have none. With 3 elements,
    // index 2 exists and index 3 does not; one index out of range makes the answer false.
    exists = node->value.has_value();
    for (std::uint32_t index : p.elements) {
        if (exists && index >= node->value->count()) exists = false;
    }
    return 0;
}

// names is left alone on an error and replaced on success. A node without children answers
// kHostNotContainer, not an empty list.
CipResult MetadataObjectImpl::List(std::u16string_view path,
                                   std::vector<std::u16string>& names) const {
    ParsedPath& p = ReadScratch();
    if (!ParseQueryPath(path, format_, p) || !p.elements.empty()) return kHostInvalidPath;
    const TreeNode* node = tree_.Find(p.key());
    if (node == nullptr) return kHostAbsent;
    if (node->children.empty()) return kHostNotContainer;
    names.clear();
    names.reserve(node->children.size());
    for (const TreeNode* child : node->children)
        names.push_back(child->name);
    return 0;
}

CipResult MetadataObjectImpl::AddNode(std::u16string_view path) {
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p) || !p.elements.empty()) return kHostInvalidPath;
    TreeNode& node = tree_.Ensure(p.key());
    if (IsBelowXmp(p.key())) RecomputeXmpArrays(node.parent);
    return 0;
}

// Accepts raw bytes or an object that can save itself as a packet. An object's bytes are collected
// completely before packet_ is replaced, so a failed save keeps the old packet.
CipResult MetadataObjectImpl::WritePacket(const Value& value) {
    if (!xmpRoot_) return kHostInvalidPath;
    if (IsByteArray(value)) {
        const std::vector<std::uint8_t> bytes = value.bytes();
        packet_.emplace(bytes.begin(), bytes.end());
    } else if (value.type() == CipVT_Interface) {
        // Another file's packet object (the migration walker copies "/$(XMP)" as it reads it).
        std::string bytes;
        const CipResult rc = CollectObjectBytes(value.object(), bytes);
        if (rc == kHostNoInterface) return kHostTypeRefused;
        if (CipFailed(rc)) return rc;
        packet_ = std::move(bytes);
    } else {
        return kHostTypeRefused;
    }
    // The node gets no value; it makes the XMP root show up in List and Nodes.
    tree_.Ensure(*xmpRoot_);
    return 0;
}

// The slash test keeps out siblings that share the prefix: with the root "/r", the key "/r/x" is
// below it, while "/rx/y" and "/r" itself are not.
bool MetadataObjectImpl::IsBelowXmp(std::u16string_view key) const {
    return xmpRoot_ && key.size() > xmpRoot_->size() + 1 && key.starts_with(*xmpRoot_) &&
           key[xmpRoot_->size()] == u'/';
}

// Works downwards first, then upwards: an array's items are rebuilt from its new value before the
// arrays above are derived again.
void MetadataObjectImpl::AfterXmpValueSet(TreeNode& node) {
    if (ArrayKindOf(node.name) != XmpArrayKind::kNone) RebuildItems(tree_, node);
    RecomputeXmpArrays(node.parent);
}

// Runs from the inside out, so an outer array is derived after the inner ones it contains. It
// dereferences xmpRoot_, so callers check IsBelowXmp first. A null node ends the loop.
void MetadataObjectImpl::RecomputeXmpArrays(TreeNode* node) {
    const TreeNode* xmp = tree_.Find(*xmpRoot_);
    for (; node != nullptr && node != xmp; node = node->parent) {
        const XmpArrayKind kind = ArrayKindOf(node->name);
        if (kind != XmpArrayKind::kNone) DeriveArrayValue(*node, kind);
    }
}

// True for a numbered child of an XMP array that has a value. The IsBelowXmp test comes first
// because it also ensures that the node has a parent.
bool MetadataObjectImpl::IsDerivedItem(std::u16string_view key, const TreeNode& node) const {
    if (!IsBelowXmp(key) || ItemNumber(node.name) == 0) return false;
    const TreeNode* array = node.parent;
    return ArrayKindOf(array->name) != XmpArrayKind::kNone && array->value.has_value();
}

bool MetadataObjectImpl::Put(std::u16string_view path, Value value) {
    return CipSucceeded(Store(path, std::move(value)));
}

CipResult MetadataObjectImpl::Store(std::u16string_view path, Value value) {
    return Guarded([&] { return Write(path, std::move(value)); });
}

// Any failure, be it an absent path or an invalid one, becomes nullopt.
std::optional<Value> MetadataObjectImpl::Find(std::u16string_view path) const {
    Value found;
    if (CipFailed(Guarded([&] { return Read(path, found); }))) return std::nullopt;
    return found;
}

bool MetadataObjectImpl::Contains(std::u16string_view path) const {
    bool exists = false;
    return CipSucceeded(Has(path, exists)) && exists;
}

bool MetadataObjectImpl::Erase(std::u16string_view path) {
    return CipSucceeded(Guarded([&] { return Remove(path); }));
}

// Nodes without a value are left out, and so is the packet, which is not in the tree.
std::map<std::u16string, Value> MetadataObjectImpl::Properties() const {
    std::map<std::u16string, Value> properties;
    tree_.Visit([&](const std::u16string& key, const TreeNode& node) {
        if (node.value) properties.emplace(key, *node.value);
    });
    return properties;
}

std::vector<NodeEntry> MetadataObjectImpl::Nodes() const {
    std::vector<NodeEntry> nodes;
    tree_.Visit([&](const std::u16string& key, const TreeNode& node) {
        nodes.push_back({key, node.value, !node.children.empty(), IsDerivedItem(key, node)});
    });
    return nodes;
}

// An error from List leaves names empty, so an absent path and a node without children look the
// same here.
std::vector<std::u16string> MetadataObjectImpl::ChildNames(std::u16string_view path) const {
    std::vector<std::u16string> names;
    List(path, names);
    return names;
}

void MetadataObjectImpl::SetContainer(std::uint32_t format, std::uint32_t kind) {
    containerFormat_ = format;
    containerKind_ = kind;
}

// Stores the packet even when the format has no XMP path; Packet() then returns it, but no query
// path reaches it.
void MetadataObjectImpl::SetPacket(std::string bytes) {
    packet_ = std::move(bytes);
    if (xmpRoot_) tree_.Ensure(*xmpRoot_);
}

}  // namespace ipHostNs
