// The tag number a property path ends in.
#pragma once

#include <optional>
#include <string_view>

namespace ipReportNs {

// The number of a path's last component: "/app1/ifd/gps/{uint=0x0007}" gives 7; nullopt when
// the last component is not a tag ("{TYPE=0xHEX}").
std::optional<unsigned> LastTagNumber(std::u16string_view path);

}  // namespace ipReportNs
