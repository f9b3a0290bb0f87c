// The count of host objects alive, shared by every host class.
#pragma once

namespace ipHostNs {

// Adds delta to the count reported by LiveObjectCount().
void AdjustLiveObjectCount(int delta);

}  // namespace ipHostNs
