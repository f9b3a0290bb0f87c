// The one table of path aliases: where "$(EXIF)", "$(GPS)", ... point in each format family.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ipHostNs {

// The canonical location of an alias (its name without "$(" and ")") for a format, or nullopt
// when the alias names nothing in that format's family.
std::optional<std::u16string_view> AliasLocation(std::u16string_view name, std::uint32_t format);

}  // namespace ipHostNs
