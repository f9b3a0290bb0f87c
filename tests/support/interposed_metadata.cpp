/*
 * Stands between the library and a host metadata object, passing calls on unless a test's hook
 * supplies a result first. Interpose wraps the metadata object, which in turn wraps the tree views
 * and path parsers it hands out. All these wrappers share one Interposition by pointer, consulting
 * its hooks and recording calls in it. When a hook returns a result the inner object is not
 * reached, so outputs hold only what the hook itself wrote.
 */
#include "support/interposed_metadata.h"

namespace meridel_test {
namespace {

// The fixed answer of the placeholder methods, which are neither forwarded nor recorded.
constexpr CipResult kWrapperPlaceholder = static_cast<CipResult>(0x80004001);

class InterposedParser final : public CountedObject<CipQueryPathParser_i> {
  public:
    // Takes over the caller's reference to inner without adding one; how is borrowed.
    InterposedParser(CipQueryPathParser_i* inner, Interposition* how)
        : inner_(ipCOMNs::ComPtr<CipQueryPathParser_i>::Adopt(inner)), how_(how) {}

    CipResult ParsePath(const char16_t* path, CipParsedPath_i** out, std::uint32_t format,
                        std::uint32_t flag) override {
        // A null path is recorded and shown to the hook as an empty string, but the inner parser
        // still receives the null. Recording comes first, so parses that a hook replaces are
        // listed too.
        const std::u16string p = path == nullptr ? std::u16string() : std::u16string(path);
        how_->parsedPaths.push_back(p);
        if (how_->parsePath) {
            if (auto rc = how_->parsePath(p)) return *rc;
        }
        return inner_->ParsePath(path, out, format, flag);
    }
    CipResult Placeholder3() override { return kWrapperPlaceholder; }
    CipResult Placeholder4() override { return kWrapperPlaceholder; }

  protected:
    // CreateHostObject relies on this: without it, the wrapper would refuse a request for the
    // parser interface.
    bool Answers(const CipGuid& iid) const override { return iid == cip::kIidQueryPathParser; }

  private:
    ipCOMNs::ComPtr<CipQueryPathParser_i> inner_;  // adopted
    Interposition* how_;
};

class InterposedTree final : public CountedObject<CipMetadataTree_i> {
  public:
    InterposedTree(CipMetadataTree_i* inner, Interposition* how)
        : inner_(ipCOMNs::ComPtr<CipMetadataTree_i>::Adopt(inner)), how_(how) {}

    CipResult GetNodeValue(const char16_t* path, CipVariant_i* value) override {
        // The hook gets the caller's variant, so it can fill in a value and return success in
        // place of the host.
        if (how_->getNodeValue) {
            if (auto rc = how_->getNodeValue(path, value)) return *rc;
        }
        return inner_->GetNodeValue(path, value);
    }
    CipResult SetNodeValue(const char16_t* path, CipVariant_i* value) override {
        if (how_->setNodeValue) {
            if (auto rc = how_->setNodeValue(path, value)) return *rc;
        }
        return inner_->SetNodeValue(path, value);
    }
    CipResult RemoveNode(const char16_t* path) override { return inner_->RemoveNode(path); }
    CipResult ListChildren(const char16_t* path, CipVariant_i* names) override {
        if (how_->listChildren) {
            if (auto rc = how_->listChildren(path, names)) return *rc;
        }
        return inner_->ListChildren(path, names);
    }
    CipResult HasNode(const char16_t* path, std::uint8_t* exists) override {
        return inner_->HasNode(path, exists);
    }
    std::int16_t GetContainerFormat(std::uint32_t* format) override {
        return inner_->GetContainerFormat(format);
    }
    std::uint32_t GetContainerKind() override { return inner_->GetContainerKind(); }

// Pastes the number into the method name. The metadata wrapper below uses it too, so it is
// undefined only after that class.
#define WRAPPER_PLACEHOLDER(n)            \
    CipResult Placeholder##n() override { \
        return kWrapperPlaceholder;       \
    }
    WRAPPER_PLACEHOLDER(3)
    WRAPPER_PLACEHOLDER(5)
    WRAPPER_PLACEHOLDER(7)
    WRAPPER_PLACEHOLDER(9)
    WRAPPER_PLACEHOLDER(11)
    WRAPPER_PLACEHOLDER(12)
    WRAPPER_PLACEHOLDER(13)
    WRAPPER_PLACEHOLDER(15)
    WRAPPER_PLACEHOLDER(16)
    WRAPPER_PLACEHOLDER(17)
    WRAPPER_PLACEHOLDER(18)
    WRAPPER_PLACEHOLDER(19)
    WRAPPER_PLACEHOLDER(20)
    WRAPPER_PLACEHOLDER(21)
    WRAPPER_PLACEHOLDER(22)
    WRAPPER_PLACEHOLDER(24)
    WRAPPER_PLACEHOLDER(25)

  private:
    ipCOMNs::ComPtr<CipMetadataTree_i> inner_;  // adopted
    Interposition* how_;
};

class InterposedMetadata final : public CountedObject<CipMetadataQuery_i> {
  public:
    // Adds its own reference, unlike the tree and parser wrappers, because the caller keeps the
    // one it holds. The destructor gives it back.
    InterposedMetadata(CipMetadataQuery_i* inner, Interposition* how) : inner_(inner), how_(how) {
        inner_->AddRef();
    }
    ~InterposedMetadata() override { inner_->Release(); }

    std::uint32_t GetSubKey() override { return inner_->GetSubKey(); }
    std::uint32_t GetFormat() override { return inner_->GetFormat(); }
    WRAPPER_PLACEHOLDER(5)
    WRAPPER_PLACEHOLDER(6)

    CipResult CreateHostObject(const CipGuid& classId, const CipGuid& iid, void** out) override {
        // The hook runs before the counters, so a creation it replaces is not counted. One passed
        // on counts even if the host then fails it.
        if (how_->createHostObject) {
            if (auto rc = how_->createHostObject(classId)) return *rc;
        }
        if (classId == cip::kClsidHostVariant) ++how_->variantsCreated;
        // Objects other than parsers, variants included, are the host's own and go out unwrapped.
        if (!(classId == cip::kClsidHostPathParser)) {
            return inner_->CreateHostObject(classId, iid, out);
        }
        ++how_->parsersCreated;
        CipQueryPathParser_i* parser = nullptr;
        // Asks for the parser interface whatever iid says, since the wrapper needs it for
        // forwarding. The caller's iid is then put to the wrapper.
        const CipResult rc = inner_->CreateHostObject(classId, cip::kIidQueryPathParser,
                                                      reinterpret_cast<void**>(&parser));
        if (CipFailed(rc)) return rc;
        auto* wrapper = new InterposedParser(parser, how_);
        const CipResult qi = wrapper->QueryInterface(iid, out);
        // Drops the creator's reference. After a successful query the caller's is left, so the
        // count goes 1, 2, 1; after a refused one it reaches 0, and the wrapper is deleted
        // together with its hold on the inner parser.
        wrapper->Release();
        return qi;
    }
    CipResult GetTree(CipMetadataTree_i** out) override {
        if (how_->getTree) {
            if (auto rc = how_->getTree()) return *rc;
        }
        CipMetadataTree_i* tree = nullptr;
        const CipResult rc = inner_->GetTree(&tree);
        // On failure the caller's pointer is left untouched. On success each call makes a new
        // wrapper, whose starting reference passes to the caller.
        if (CipFailed(rc)) return rc;
        *out = new InterposedTree(tree, how_);
        return cip::kOk;
    }
    CipResult GetValue(const char16_t* path, CipVariant_i* value) override {
        // The hook takes a std::u16string, which can't be built from null, so a null path goes
        // straight to the host.
        if (how_->getValue && path != nullptr) {
            if (auto rc = how_->getValue(path, value)) return *rc;
        }
        return inner_->GetValue(path, value);
    }
    CipResult SetValue(const char16_t* path, CipVariant_i* value) override {
        return inner_->SetValue(path, value);
    }
    CipResult RemoveValue(const char16_t* path) override {
        const std::u16string p = path == nullptr ? std::u16string() : std::u16string(path);
        // Recorded before the hook and the host are asked, so failed removals are listed as well.
        how_->removedValues.push_back(p);
        if (how_->removeValue) {
            if (auto rc = how_->removeValue(p)) return *rc;
        }
        return inner_->RemoveValue(path);
    }

  private:
    CipMetadataQuery_i* inner_;
    Interposition* how_;
};

#undef WRAPPER_PLACEHOLDER

}  // namespace

ipCOMNs::ComPtr<CipMetadataQuery_i> Interpose(CipMetadataQuery_i* inner,
                                              Interposition* interposition) {
    // Adopts the reference the new wrapper starts with, so releasing the returned pointer can
    // delete it.
    return ipCOMNs::ComPtr<CipMetadataQuery_i>::Adopt(new InterposedMetadata(inner, interposition));
}

Interposition WithholdingHost(WithheldObject withheld) {
    Interposition how;
    if (withheld == WithheldObject::kVariant) {
        how.createHostObject = [](const CipGuid& classId) -> std::optional<CipResult> {
            // Success is returned without writing the out pointer, so the caller's variable keeps
            // its earlier value. Other class ids still reach the host.
            if (classId == cip::kClsidHostVariant) return cip::kOk;
            return std::nullopt;
        };
    } else {
        how.getTree = []() -> std::optional<CipResult> { return cip::kOk; };
    }
    return how;
}

}  // namespace meridel_test
