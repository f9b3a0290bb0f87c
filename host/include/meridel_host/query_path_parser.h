// The reference host's query-path parser (class cip::kClsidHostPathParser, interface
// cip::kIidQueryPathParser): splits a path into components after the host's own canonical
// rules, so that every spelling of a node the host accepts gives the same components.
//
// A component carries:
//   kind        one of the kComponent* values below
//   qualifiers  the element selectors after the last component ("[3]" in "/x/{uint=2}[3]")
//   index       the instance number written before the name ("[1]dqt"), -1 when none
//   identifier  a JPEG segment's marker code ("dqt" 0xFFDB, "sof" 0xFFC0, "app0" 0xFFE0), a
//               tag selector's number, 0 otherwise
//   name        the node's name: the local name of an XMP property, the canonical tag selector
//   prefix      the namespace prefix of an XMP property, else empty
//   text        the component as the canonical path writes it, without its index
// Aliases ("$(IFD)") are resolved for the format code given to ParsePath, so one alias may
// give several components. The flag argument is accepted and not looked at. A path the host
// refuses for the format fails with kHostInvalidPath.
#pragma once

#include <cstdint>

#include "meridel/host.h"

namespace ipHostNs {

inline constexpr std::uint32_t kComponentNode = 1;       // a box, directory or field
inline constexpr std::uint32_t kComponentSegment = 2;    // a JPEG segment, top of a JPEG path
inline constexpr std::uint32_t kComponentTag = 3;        // "{ushort=274}"
inline constexpr std::uint32_t kComponentXmp = 4;        // "<xmpbag>dc:subject", "dc:title"
inline constexpr std::uint32_t kComponentKeyedItem = 5;  // "ilst['key:...']"

// A new parser with one reference, answering iid (cip::kIidQueryPathParser or
// cip::kIidUnknown). Counted in LiveObjectCount(), as are the parsed paths it returns.
CipResult CreateQueryPathParser(const CipGuid& iid, void** out);

}  // namespace ipHostNs
