// The choice between the two layouts of the maker note. Newer cameras mark their maker note with
// a selector tag of 1, or are known by their sub-key; the rotation, colour space and other
// maker-note values sit at different items in the two layouts.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipRulesNs {

enum class MakerNoteLayout { kFirst, kSecond };

// Whether a sub-key alone selects the second layout.
bool SubKeySelectsSecondLayout(std::uint32_t subKey) noexcept;

// The layout of the metadata object's maker note: the second when the selector tag reads 1 or
// the sub-key selects it. Reads the selector into a value of its own, so the caller's scratch
// value is untouched; a selector that cannot be read counts as 0.
MakerNoteLayout SelectMakerNoteLayout(CipMetadataQuery_i* metadata) noexcept;

}  // namespace ipRulesNs
