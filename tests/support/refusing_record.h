// A binary record that refuses WriteBytes with a chosen code and passes every other call on to
// a reference-host record: shows which callbacks report a write that did not happen.
#pragma once

#include "meridel/meridel.h"

namespace meridel_test {

// One reference; every call but WriteBytes goes to a new host record.
CipBinaryRecord_i* CreateRefusingRecord(CipResult writeBytesResult);

}  // namespace meridel_test
