// The metadata object's tree view and its node tests, in the two readings the callbacks need: a
// failing query as an absent node, or as a failure that ends the callback.
#pragma once

#include <cstdint>

#include "com/com_ptr.h"
#include "meridel/host.h"
#include "rules/common/guard.h"

namespace ipRulesNs {

// The tree view; a failing GetTree throws its code, a missing view kRuleNullPointer.
inline ipCOMNs::ComPtr<CipMetadataTree_i> OpenTree(CipMetadataQuery_i* metadata) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree;
    Check(metadata->GetTree(tree.put()));
    if (!tree) Fail(cip::kRuleNullPointer);
    return tree;
}

// Whether the node exists; a failing query throws its code.
inline bool NodeExists(CipMetadataTree_i* tree, const char16_t* path) {
    std::uint8_t exists = 0;
    Check(tree->HasNode(path, &exists));
    return exists != 0;
}

// Whether the node exists; a failing query counts as absent.
inline bool HasTreeNode(CipMetadataTree_i* tree, const char16_t* path) {
    std::uint8_t exists = 0;
    return CipSucceeded(tree->HasNode(path, &exists)) && exists != 0;
}

}  // namespace ipRulesNs
