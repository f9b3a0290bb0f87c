// The metadata object: properties of one file in a property tree, addressed by query paths,
// with the file's format, sub-key, container description and XMP packet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_object.h"
#include "meridel_host/reference_host.h"
#include "property_tree.h"
#include "query_path.h"

namespace ipHostNs {

class MetadataObjectImpl final : public HostObject<MetadataObject> {
  public:
    MetadataObjectImpl(std::uint32_t format, std::uint32_t subKey);

    // CipUnknown_i
    CipResult QueryInterface(const CipGuid& iid, void** out) override;

    // CipMetadataQuery_i
    std::uint32_t GetSubKey() override { return subKey_; }
    std::uint32_t GetFormat() override { return format_; }
    HOST_UNUSED_SLOT(5)
    HOST_UNUSED_SLOT(6)
    CipResult CreateHostObject(const CipGuid& classId, const CipGuid& interfaceId,
                               void** out) override;
    CipResult GetTree(CipMetadataTree_i** out) override;
    CipResult GetValue(const char16_t* path, CipVariant_i* value) override;
    CipResult SetValue(const char16_t* path, CipVariant_i* value) override;
    CipResult RemoveValue(const char16_t* path) override;

    // MetadataObject
    bool Put(std::u16string_view path, Value value) override;
    CipResult Store(std::u16string_view path, Value value) override;
    std::optional<Value> Find(std::u16string_view path) const override;
    bool Contains(std::u16string_view path) const override;
    bool Erase(std::u16string_view path) override;
    std::map<std::u16string, Value> Properties() const override;
    std::vector<NodeEntry> Nodes() const override;
    std::vector<std::u16string> ChildNames(std::u16string_view path) const override;
    std::uint32_t Format() const override { return format_; }
    std::uint32_t SubKey() const override { return subKey_; }
    void SetStrictTyping(bool on) override { strict_ = on; }
    bool StrictTyping() const override { return strict_; }
    void SetContainer(std::uint32_t format, std::uint32_t kind) override;
    std::uint32_t ContainerFormat() const override { return containerFormat_; }
    std::uint32_t ContainerKind() const override { return containerKind_; }
    void SetSubKeyValue(std::uint32_t subKey) override { subKey_ = subKey; }
    void SetPacket(std::string bytes) override;
    std::optional<std::string> Packet() const override { return packet_; }

    // The operations behind both the metadata object's and the tree view's slots.
    CipResult Read(std::u16string_view path, Value& out) const;
    // As Read without a copy: found points at the stored value, or at made when the value is
    // made for the call (the packet object, selected elements, an XMP structure's text).
    CipResult Resolve(std::u16string_view path, Value& made, const Value*& found) const;
    CipResult Write(std::u16string_view path, Value value);
    CipResult Remove(std::u16string_view path);
    CipResult Has(std::u16string_view path, bool& exists) const;
    CipResult List(std::u16string_view path, std::vector<std::u16string>& names) const;
    // Creates the node (and its ancestors) without giving it a value.
    CipResult AddNode(std::u16string_view path);

  private:
    bool IsXmpRoot(std::u16string_view key) const { return xmpRoot_ && key == *xmpRoot_; }
    bool IsBelowXmp(std::u16string_view key) const;
    CipResult WritePacket(const Value& value);
    // Keeps XMP arrays in step after the value of node (below "$(XMP)") was set: rebuilds its
    // items when it is an array, and recomputes every array above it.
    void AfterXmpValueSet(TreeNode& node);
    // Recomputes the value of every XMP array from node up to "$(XMP)" (exclusive).
    void RecomputeXmpArrays(TreeNode* node);
    bool IsDerivedItem(std::u16string_view key, const TreeNode& node) const;

    std::uint32_t format_;
    std::uint32_t subKey_;
    std::uint32_t containerFormat_ = 0;
    std::uint32_t containerKind_ = 0;
    bool strict_ = false;
    std::optional<std::u16string> xmpRoot_;  // canonical "$(XMP)" of the format, if it has one
    std::optional<std::string> packet_;
    PropertyTree tree_;
};

}  // namespace ipHostNs
