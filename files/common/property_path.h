// Paths of the metadata object's properties: containment and the canonical tag selector.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ipFilesNs {

// True when path lies strictly below prefix: "/a/b" is below "/a", "/ab" and "/a" are not.
inline bool Below(std::u16string_view path, std::u16string_view prefix) {
    return path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == u'/';
}

// True when path is prefix itself or lies below it.
inline bool Under(std::u16string_view path, std::u16string_view prefix) {
    return path == prefix || Below(path, prefix);
}

// The canonical tag or item selector: "{uint=0x" and at least four lower-case digits.
inline std::u16string TagSelector(std::uint32_t number) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "{uint=0x%04x}", number);
    return {buf, buf + std::char_traits<char>::length(buf)};
}

}  // namespace ipFilesNs
