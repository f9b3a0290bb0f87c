// Picks a dispatch entry and a format it names from the input, and makes the policy object.
#pragma once

#include <cstdint>

#include "fuzz_input.h"
#include "meridel/com_ptr.h"
#include "meridel/meridel.h"

namespace meridel_fuzz {

struct Target {
    std::uint32_t operation;
    std::uint32_t format;
    std::uint32_t subKey;
};

// An entry of the dispatch table, with a format and sub-key that select it or a neighbour.
Target ReadTarget(Input& in);

// One policy object for the whole fuzzing run.
CipPolicy_i* Policy();

}  // namespace meridel_fuzz
