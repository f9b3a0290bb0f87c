// Writing JSON text: strings from UTF-16 (lone surrogates as \u escapes, so that they read
// back unchanged).
#pragma once

#include <string>
#include <string_view>

namespace ipHostNs {

void AppendJsonString(std::string& out, std::u16string_view text);

}  // namespace ipHostNs
