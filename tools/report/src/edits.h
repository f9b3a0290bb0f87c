// The edits without their change list, for callers that list changes another way (an opened
// file describes its own).
#pragma once

#include <string>
#include <vector>

#include "meridel_report/report.h"

namespace ipReportNs {

EditResult SetMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                       const SetRequest& request);
EditResult StripMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                         const StripRequest& request);
EditResult CopyMetadataOnly(const Engine& engine, ipHostNs::MetadataObject* source,
                            ipHostNs::MetadataObject* destination);
// Erases every property of the asked private classes that the scan's table names.
void ErasePrivate(ipHostNs::MetadataObject* metadata, const StripRequest& request);
// "private data would remain: ..." for PrivateLeft's lines, the first few of them.
std::string PrivateLeftText(const std::vector<std::string>& left);
// copy-metadata's facts across families (camera, exposure, dates, GPS, IPTC, XMP), after the
// migration; a thumbnail directory the migration brought gets its required tags or goes.
void CopyFacts(const Engine& engine, ipHostNs::MetadataObject* source,
               ipHostNs::MetadataObject* destination, bool destinationHadThumbnail);
bool HasThumbnail(const ipHostNs::MetadataObject& metadata);
EditResult ReconcileMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                             std::uint32_t flags);

}  // namespace ipReportNs
