// Numbers as UTF-16 text, the form XMP properties and value records carry them in.
#pragma once

#include <cstdint>
#include <string>

namespace ipRulesNs {

// "%lld" and "%f" as UTF-16 text.
std::u16string DecimalText(std::int64_t value);
std::u16string FixedText(double value);

}  // namespace ipRulesNs
