// The text and number helpers of the rule callbacks: strict text-to-number readers, formatted
// print into fixed buffers, and the ANSI / UTF-16 text holders.
#pragma once

#include "value/ansi_text.h"
#include "value/safe_format.h"
#include "value/strict_readers.h"
