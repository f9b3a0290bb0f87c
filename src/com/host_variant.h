// A variant of the caller's class, made through the metadata object: every walk and callback
// that needs a scratch value gets it here.
#pragma once

#include "com/com_ptr.h"
#include "meridel/host.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"

namespace ipCOMNs {

// The host's code; nullResult (the caller's own code for it) when the host reports success
// without handing out an object, since every later step would need the value.
[[nodiscard]] inline CipResult MakeHostVariant(CipMetadataQuery_i* metadata,
                                               ComPtr<CipVariant_i>& out, CipResult nullResult) {
    const CipResult rc =
        metadata->CreateHostObject(cip::kClsidHostVariant, cip::kIidVariant, out.putVoid());
    if (CipSucceeded(rc) && !out) return nullResult;
    return rc;
}

}  // namespace ipCOMNs
