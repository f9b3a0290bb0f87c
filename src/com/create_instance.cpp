/*
 * Creates an object from its class id: the id is compared with three known classes, and the
 * matching creator receives the interface id and the output slot, while another id gives
 * kClassNotAvailable.
 */
#include "com/create_instance.h"

#include "com/factory.h"
#include "com/object_base.h"
#include "policy/reconciler.h"
#include "value/memory_stream.h"

namespace ipCOMNs {

[[nodiscard]] CipResult CreateInstanceByClass(const CipGuid& classId, const CipGuid& interfaceId,
                                              void** out) noexcept {
    if (out == nullptr) return cip::kNullPointer;
    if (classId == cip::kClsidPolicy) {
        return CreateInstance<ipPolicyNs::CipMeridelReconciler>(interfaceId, out);
    }
    if (classId == cip::kClsidMemoryStream) return ipValueNs::CreateMemoryStream(interfaceId, out);
    if (classId == cip::kClsidFactory) return CreateInstance<CipMeridelFactory>(interfaceId, out);
    return cip::kClassNotAvailable;
}

}  // namespace ipCOMNs
