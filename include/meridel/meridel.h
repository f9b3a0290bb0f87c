// Everything a caller needs: the interfaces, identifiers, result codes and the two exports.
#pragma once

#include "meridel/host.h"
#include "meridel/identifiers.h"
#include "meridel/policy.h"
#include "meridel/result_codes.h"
#include "meridel/stream.h"
#include "meridel/types.h"
#include "meridel/variant.h"

#if defined(MERIDEL_BUILDING_LIBRARY)
#define MERIDEL_EXPORT __attribute__((visibility("default")))
#else
#define MERIDEL_EXPORT
#endif

extern "C" {
// Creates the class factory (the only class reachable from outside).
[[nodiscard]] MERIDEL_EXPORT CipResult CreateObject(const CipGuid* classId,
                                                    const CipGuid* interfaceId, void** out);
// Objects of the library still alive.
MERIDEL_EXPORT std::int32_t GetLivingObjectCount(void);
}
