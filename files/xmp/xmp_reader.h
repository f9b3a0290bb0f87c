// The own reader of XMP packets (on expat): the records Exiv2's XMP toolkit gives a packet,
// without the toolkit's process-wide state, so that any number of threads read at once.
#pragma once

#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"
#include "xmp/xmp_records.h"

namespace ipFilesNs {

// Deepest element nesting read; a deeper packet is refused.
inline constexpr int kMaxXmpDepth = 200;

// The packet's records; fails on malformed XML, a document type declaration (entities are never
// expanded), RDF the toolkit refuses, or nesting deeper than kMaxXmpDepth. An empty packet, or one
// without rdf:RDF, has no records.
Status ReadXmpRecords(std::string_view packet, std::vector<XmpRecord>* records);

}  // namespace ipFilesNs
