/*
 * Presents a metadata object through the tree interface while storing no node data itself. Node
 * calls go straight to the owner, so a change made through the view acts on the owner's own
 * properties. Only the child listing and the existence check reshape the owner's answer, into a
 * string array and a 0 or 1 byte. Views come from the factory at the end and keep the owner
 * referenced until they are destroyed.
 */
#include "tree_view.h"

#include <new>
#include <vector>

#include "guarded.h"
#include "host_object.h"
#include "meridel/identifiers.h"
#include "metadata_object.h"

namespace ipHostNs {

namespace {

class TreeView final : public HostObject<CipMetadataTree_i> {
  public:
    // The owner is dereferenced at once, so it must not be null. This AddRef is paired with the
    // Release in the destructor.
    explicit TreeView(MetadataObjectImpl* owner) : owner_(owner) { owner_->AddRef(); }
    ~TreeView() override { owner_->Release(); }

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return AnswerInterface(iid, out);
    }

    CipResult GetNodeValue(const char16_t* path, CipVariant_i* value) override {
        return owner_->GetValue(path, value);
    }
    CipResult SetNodeValue(const char16_t* path, CipVariant_i* value) override {
        return owner_->SetValue(path, value);
    }
    CipResult RemoveNode(const char16_t* path) override { return owner_->RemoveValue(path); }

    CipResult ListChildren(const char16_t* path, CipVariant_i* names) override {
        if (path == nullptr || names == nullptr) return kHostNullArgument;
        return Guarded([&] {
            std::vector<std::u16string> children;
            const CipResult rc = owner_->List(path, children);
            if (CipFailed(rc)) return rc;
            std::vector<const char16_t*> items;
            items.reserve(children.size());
            // The pointers borrow from the strings in children, so that vector must be complete
            // before this loop and stay unchanged until SetStringArray returns.
            for (const std::u16string& name : children)
                items.push_back(name.c_str());
            return names->SetStringArray(items.data(), static_cast<std::uint32_t>(items.size()));
        });
    }

    CipResult HasNode(const char16_t* path, std::uint8_t* exists) override {
        if (path == nullptr || exists == nullptr) return kHostNullArgument;
        // Starting from false makes a lookup that fails before setting found report 0, since the
        // output is written whatever rc says.
        bool found = false;
        const CipResult rc = Guarded([&] { return owner_->Has(path, found); });
        *exists = found ? 1 : 0;
        return rc;
    }

    // The slot returns a 16-bit code, too narrow for a host code: -1 stands for the failure.
    std::int16_t GetContainerFormat(std::uint32_t* format) override {
        if (format == nullptr) return -1;
        *format = owner_->ContainerFormat();
        return 0;
    }
    std::uint32_t GetContainerKind() override { return owner_->ContainerKind(); }

    HOST_UNUSED_SLOT(3)
    HOST_UNUSED_SLOT(5)
    HOST_UNUSED_SLOT(7)
    HOST_UNUSED_SLOT(9)
    HOST_UNUSED_SLOT(11)
    HOST_UNUSED_SLOT(12)
    HOST_UNUSED_SLOT(13)
    HOST_UNUSED_SLOT(15)
    HOST_UNUSED_SLOT(16)
    HOST_UNUSED_SLOT(17)
    HOST_UNUSED_SLOT(18)
    HOST_UNUSED_SLOT(19)
    HOST_UNUSED_SLOT(20)
    HOST_UNUSED_SLOT(21)
    HOST_UNUSED_SLOT(22)
    HOST_UNUSED_SLOT(24)
    HOST_UNUSED_SLOT(25)

  private:
    MetadataObjectImpl* owner_;  // one reference held
};

}  // namespace

CipMetadataTree_i* CreateTreeView(MetadataObjectImpl* owner) {
    return new (std::nothrow) TreeView(owner);
}

}  // namespace ipHostNs
