// Strict text-to-number readers for the rule callbacks: the whole text must be one number of
// the type, in range; anything else throws bad_num_cast.
#pragma once

#include <cstdint>
#include <typeinfo>

namespace ipValueNs {

class bad_num_cast : public std::bad_cast {
  public:
    const char* what() const noexcept override { return "bad cast"; }
};

// Leading white space is skipped; trailing characters, trailing white space included, are
// refused. The floating readers also refuse subnormal values (zero itself is accepted).
std::int32_t TextToInt32(const char16_t* text);
float TextToFloat(const char16_t* text);
double TextToDouble(const char16_t* text);

}  // namespace ipValueNs
