// At exit every fuzz target checks that the library and the host released every object: the
// shared policy object is released first, then both counts must be zero.
#include <cstdio>
#include <cstdlib>

#include "meridel/meridel.h"
#include "meridel_host/reference_host.h"
#include "policy_call.h"

namespace {

void CheckCounts() {
    meridel_fuzz::Policy()->Release();
    const int library = GetLivingObjectCount();
    const int host = ipHostNs::LiveObjectCount();
    if (library != 0 || host != 0) {
        std::fprintf(stderr, "living objects at exit: library %d, host %d\n", library, host);
        std::_Exit(3);
    }
}

const bool kRegistered = [] {
    meridel_fuzz::Policy();  // made before the handler, so it is released after the run
    return std::atexit(CheckCounts) == 0;
}();

}  // namespace
