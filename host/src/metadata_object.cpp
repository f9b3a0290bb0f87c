#include "metadata_object.h"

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

bool IsByteArray(const Value& value) {
    return value.type() == (CipVT_Undefined | CipVT_Array) ||
           value.type() == (CipVT_UInt8 | CipVT_Array);
}

}  // namespace

MetadataObjectImpl::MetadataObjectImpl(std::uint32_t format, std::uint32_t subKey)
    : format_(format), subKey_(subKey) {
    ParsedPath xmp;
    if (ParseQueryPath(u"/$(XMP)", format, xmp)) xmpRoot_ = std::move(xmp.key);
}

MetadataObject* CreateMetadataObject(std::uint32_t format, std::uint32_t subKey) {
    return new MetadataObjectImpl(format, subKey);
}

CipResult MetadataObjectImpl::QueryInterface(const CipGuid& iid, void** out) {
    if (out == nullptr) return kHostNullArgument;
    if (iid == cip::kIidUnknown) return Answer(static_cast<CipMetadataQuery_i*>(this), out);
    *out = nullptr;
    return kHostNoInterface;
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
        Value made;
        const Value* found = nullptr;
        const CipResult rc = Resolve(path, made, found);
        return CipFailed(rc) ? rc : WriteVariant(value, *found);
    });
}

CipResult MetadataObjectImpl::SetValue(const char16_t* path, CipVariant_i* value) {
    if (path == nullptr || value == nullptr) return kHostNullArgument;
    return Guarded([&] {
        Value given;
        const CipResult rc = ReadVariant(value, given);
        return CipFailed(rc) ? rc : Write(path, given);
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
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    found = &made;
    if (IsXmpRoot(p.key)) {
        if (!p.elements.empty()) return kHostInvalidPath;
        if (!packet_) return kHostAbsent;
        CipPacketWriter_i* packet = CreatePacketObject(*packet_);
        if (packet == nullptr) return kHostOutOfMemory;
        made = Value::Interface(packet);
        packet->Release();
        return 0;
    }
    const TreeNode* node = tree_.Find(p.key);
    if (node == nullptr) return kHostAbsent;
    if (!node->value) {
        // As an XMP toolkit reports a structure or an array of structures: present, with an
        // empty text as its value.
        if (p.elements.empty() && IsBelowXmp(p.key)) {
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

CipResult MetadataObjectImpl::Write(std::u16string_view path, const Value& value) {
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    if (IsXmpRoot(p.key)) return p.elements.empty() ? WritePacket(value) : kHostInvalidPath;
    if (!p.elements.empty()) {
        TreeNode* node = tree_.Find(p.key);
        if (node == nullptr || !node->value) return kHostAbsent;
        Value updated = *node->value;
        const CipResult rc = ReplaceElements(updated, p.elements, value);
        if (CipFailed(rc)) return rc;
        node->value = std::move(updated);
    } else {
        const TreeNode* existing = tree_.Find(p.key);
        if (strict_ && existing != nullptr && existing->value &&
            existing->value->type() != value.type()) {
            return kHostTypeRefused;
        }
        tree_.Ensure(p.key).value = value;
    }
    if (IsBelowXmp(p.key)) AfterXmpChange(p.key, true);
    return 0;
}

CipResult MetadataObjectImpl::Remove(std::u16string_view path) {
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    // An element cannot be removed from an array without moving the others.
    if (!p.elements.empty()) return kHostInvalidPath;
    if (p.key == u"/") {
        packet_.reset();
        tree_.Erase(p.key);
        return 0;
    }
    if (IsXmpRoot(p.key)) {
        const bool existed = packet_.has_value() || tree_.Find(p.key) != nullptr;
        packet_.reset();
        tree_.Erase(p.key);
        return existed ? 0 : kHostAbsent;
    }
    if (!tree_.Erase(p.key)) return kHostAbsent;
    if (IsBelowXmp(p.key)) {
        const std::u16string parent(ParentKey(p.key));
        const std::uint32_t item = ItemNumber(LastComponent(p.key));
        if (item != 0 && ArrayKindOf(LastComponent(parent)) != XmpArrayKind::kNone) {
            CloseItemGap(tree_, parent, item);
        }
        AfterXmpChange(p.key, false);
    }
    return 0;
}

CipResult MetadataObjectImpl::Has(std::u16string_view path, bool& exists) const {
    exists = false;
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p)) return kHostInvalidPath;
    const TreeNode* node = tree_.Find(p.key);
    if (IsXmpRoot(p.key)) {
        exists = p.elements.empty() && (packet_.has_value() || node != nullptr);
        return 0;
    }
    if (node == nullptr) return 0;
    if (p.elements.empty()) {
        exists = true;
        return 0;
    }
    exists = node->value.has_value();
    for (std::uint32_t index : p.elements) {
        if (exists && index >= node->value->count()) exists = false;
    }
    return 0;
}

CipResult MetadataObjectImpl::List(std::u16string_view path,
                                   std::vector<std::u16string>& names) const {
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p) || !p.elements.empty()) return kHostInvalidPath;
    const TreeNode* node = tree_.Find(p.key);
    if (node == nullptr) return kHostAbsent;
    if (node->children.empty()) return kHostNotContainer;
    names = node->children;
    return 0;
}

CipResult MetadataObjectImpl::AddNode(std::u16string_view path) {
    ParsedPath p;
    if (!ParseQueryPath(path, format_, p) || !p.elements.empty()) return kHostInvalidPath;
    tree_.Ensure(p.key);
    if (IsBelowXmp(p.key)) AfterXmpChange(p.key, false);
    return 0;
}

CipResult MetadataObjectImpl::WritePacket(const Value& value) {
    if (!xmpRoot_) return kHostInvalidPath;
    if (IsByteArray(value)) {
        const std::vector<std::uint8_t> bytes = value.bytes();
        packet_.emplace(bytes.begin(), bytes.end());
    } else if (value.type() == CipVT_Interface) {
        // Another file's packet object (the migration walker copies "/$(XMP)" as it reads it).
        CipPacketWriter_i* writer = nullptr;
        if (CipFailed(value.object()->QueryInterface(cip::kIidPacketWriter,
                                                     reinterpret_cast<void**>(&writer)))) {
            return kHostTypeRefused;
        }
        std::string bytes;
        const CipResult rc = CollectPacket(writer, bytes);
        writer->Release();
        if (CipFailed(rc)) return rc;
        packet_ = std::move(bytes);
    } else {
        return kHostTypeRefused;
    }
    tree_.Ensure(*xmpRoot_);
    return 0;
}

bool MetadataObjectImpl::IsBelowXmp(const std::u16string& key) const {
    return xmpRoot_ && key.size() > xmpRoot_->size() + 1 && key.starts_with(*xmpRoot_) &&
           key[xmpRoot_->size()] == u'/';
}

void MetadataObjectImpl::AfterXmpChange(const std::u16string& key, bool valueSet) {
    if (valueSet && ArrayKindOf(LastComponent(key)) != XmpArrayKind::kNone) {
        RebuildItems(tree_, key);
    }
    std::u16string ancestor(ParentKey(key));
    while (IsBelowXmp(ancestor)) {
        const XmpArrayKind kind = ArrayKindOf(LastComponent(ancestor));
        if (kind != XmpArrayKind::kNone) DeriveArrayValue(tree_, ancestor, kind);
        ancestor = std::u16string(ParentKey(ancestor));
    }
}

bool MetadataObjectImpl::IsDerivedItem(const std::u16string& key) const {
    if (!IsBelowXmp(key) || ItemNumber(LastComponent(key)) == 0) return false;
    const std::u16string parent(ParentKey(key));
    const TreeNode* array = tree_.Find(parent);
    return ArrayKindOf(LastComponent(parent)) != XmpArrayKind::kNone && array != nullptr &&
           array->value.has_value();
}

bool MetadataObjectImpl::Put(std::u16string_view path, const Value& value) {
    return CipSucceeded(Store(path, value));
}

CipResult MetadataObjectImpl::Store(std::u16string_view path, const Value& value) {
    return Guarded([&] { return Write(path, value); });
}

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
        nodes.push_back({key, node.value, !node.children.empty(), IsDerivedItem(key)});
    });
    return nodes;
}

std::vector<std::u16string> MetadataObjectImpl::ChildNames(std::u16string_view path) const {
    std::vector<std::u16string> names;
    List(path, names);
    return names;
}

void MetadataObjectImpl::SetContainer(std::uint32_t format, std::uint32_t kind) {
    containerFormat_ = format;
    containerKind_ = kind;
}

void MetadataObjectImpl::SetPacket(std::string bytes) {
    packet_ = std::move(bytes);
    if (xmpRoot_) tree_.Ensure(*xmpRoot_);
}

}  // namespace ipHostNs
