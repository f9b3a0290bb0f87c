// A metadata object that forwards to another one (a reference-host object, say) and lets a test
// replace single operations (to inject failures) and observe the calls the library makes. Its
// tree views and parsers forward the same way. Wrappers count themselves in LiveWrappers(), so a
// test can show that the library released each one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "support/counted_object.h"

namespace meridel_test {

// Each hook answers a result to replace the call, or nullopt to let it through.
struct Interposition {
    std::function<std::optional<CipResult>(const CipGuid& classId)> createHostObject;
    std::function<std::optional<CipResult>()> getTree;
    std::function<std::optional<CipResult>(const std::u16string& path, CipVariant_i* value)>
        getValue;
    std::function<std::optional<CipResult>(const std::u16string& path, CipVariant_i* names)>
        listChildren;
    std::function<std::optional<CipResult>(const std::u16string& path, CipVariant_i* value)>
        getNodeValue;
    std::function<std::optional<CipResult>(const std::u16string& path, CipVariant_i* value)>
        setNodeValue;
    std::function<std::optional<CipResult>(const std::u16string& path)> parsePath;
    std::function<std::optional<CipResult>(const std::u16string& path)> removeValue;

    // Filled by the wrappers.
    std::vector<std::u16string> parsedPaths;
    std::vector<std::u16string> removedValues;  // every RemoveValue asked for, in order
    int parsersCreated = 0;
    int variantsCreated = 0;
};

// Wraps inner (one reference taken); the interposition must outlive the wrapper.
ipCOMNs::ComPtr<CipMetadataQuery_i> Interpose(CipMetadataQuery_i* inner,
                                              Interposition* interposition);

// A host that answers success when asked for a scratch variant (or for the tree view) but hands
// out no object.
enum class WithheldObject { kVariant, kTree };
Interposition WithholdingHost(WithheldObject withheld);

}  // namespace meridel_test
