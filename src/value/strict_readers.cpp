/*
 * Turns UTF-16 text into an int32, float or double through one template, ReadStrict, which runs
 * ReadNumber and throws bad_num_cast for each kind of result it will not accept.
 */
#include "value/strict_readers.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "value/number_reading.h"

namespace ipValueNs {
namespace {

template <class T>
T ReadStrict(const char16_t* text) {
    if (text == nullptr) throw bad_num_cast();
    const NumberReading<T> r = ReadNumber<T>(text);
    if (r.failed) throw bad_num_cast();
    if constexpr (std::is_floating_point_v<T>) {
        const T magnitude = std::fabs(r.value);
        // Written as a negated range test so that NaN, whose comparisons are all false, is thrown
        // out along with infinities and subnormals.
        if (r.value != 0 && !(magnitude >= std::numeric_limits<T>::min() &&
                              magnitude <= std::numeric_limits<T>::max())) {
            throw bad_num_cast();
        }
    }
    if (!r.reachedEnd) throw bad_num_cast();
    return r.value;
}

}  // namespace

std::int32_t TextToInt32(const char16_t* text) {
    return ReadStrict<std::int32_t>(text);
}

float TextToFloat(const char16_t* text) {
    return ReadStrict<float>(text);
}

double TextToDouble(const char16_t* text) {
    return ReadStrict<double>(text);
}

}  // namespace ipValueNs
