// The owning interface pointer is public (include/meridel/com_ptr.h); the library's own code
// keeps including it by this name.
#pragma once

#include "meridel/com_ptr.h"
