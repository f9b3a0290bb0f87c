// The two exported functions; everything else of the shared library is hidden.
#include "com/create_instance.h"
#include "com/living_count.h"
#include "meridel/meridel.h"

extern "C" {

MERIDEL_EXPORT CipResult CreateObject(const CipGuid* classId, const CipGuid* interfaceId,
                                      void** out) {
    if (out == nullptr) return cip::kNullPointer;
    // A null identifier is answered like a null out pointer rather than dereferenced.
    if (classId == nullptr || interfaceId == nullptr) return cip::kNullPointer;
    if (!(*classId == cip::kClsidFactory)) return cip::kClassNotAvailable;
    return ipCOMNs::CreateInstanceByClass(*classId, *interfaceId, out);
}

MERIDEL_EXPORT std::int32_t GetLivingObjectCount(void) {
    return ipCOMNs::LivingObjectCounter().load();
}
}
