// The image regions an XMP packet holds where the policy's region record reads none: the MWG
// region list in either array form (a Bag or a Seq), else the Microsoft Photo regions.
#pragma once

#include "meridel_host/reference_host.h"
#include "meridel_report/report.h"

namespace ipReportNs {

// The regions as info reports them ({"name", "type", "x", "y", "w", "h"}, the area's centre and
// size normalised 0 to 1), in list order; an empty list when the packet has none.
Json XmpRegions(const ipHostNs::MetadataObject& metadata);

}  // namespace ipReportNs
