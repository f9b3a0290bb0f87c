// What an edit did to a metadata object, in one vocabulary for every host and tool: a property
// set (new), changed, or removed, and the XMP packet set, replaced or removed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "meridel_host/value.h"

namespace ipFilesNs {

struct PropertyChange {
    enum class Kind { Set, Changed, Removed };
    Kind kind = Kind::Set;
    std::u16string path;
    ipHostNs::Value before;  // Changed and Removed
    ipHostNs::Value after;   // Set and Changed
};

using PropertySnapshot = std::map<std::u16string, ipHostNs::Value>;

// The changes from before to after: the set and changed properties in path order, then the
// removed ones in path order.
std::vector<PropertyChange> CompareProperties(const PropertySnapshot& before,
                                              const PropertySnapshot& after);

// "set PATH = VALUE", "changed PATH: BEFORE -> AFTER" or "removed PATH", the path in UTF-8; a
// note (why the change is not written as such) follows in brackets.
std::string DescribeChange(const PropertyChange& change, const std::string& note = {});

// "set the XMP packet" (there was none), "replaced the XMP packet", "removed the XMP packet";
// empty when the packet is the same.
std::string DescribePacketChange(const std::optional<std::string>& before,
                                 const std::optional<std::string>& after);

}  // namespace ipFilesNs
