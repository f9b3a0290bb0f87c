// The owning interface pointer lives with the public headers.
#pragma once

#include "meridel/com_ptr.h"
