// The edits without their change list, for callers that list changes another way (an opened
// file describes its own).
#pragma once

#include <string>

#include "meridel_report/report.h"

namespace ipReportNs {

EditResult SetMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                       const SetRequest& request);
EditResult StripMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                         const StripRequest& request);
EditResult CopyMetadataOnly(const Engine& engine, ipHostNs::MetadataObject* source,
                            ipHostNs::MetadataObject* destination);
EditResult ReconcileMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                             std::uint32_t flags);

}  // namespace ipReportNs
