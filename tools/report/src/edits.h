// The edits without their change list, for callers that list changes another way (an opened
// file describes its own).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "meridel_files/edit_lock.h"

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

// The edits of opened files, as the file commands share them.
using FileEdit = std::function<EditResult(ipFilesNs::File&)>;
using WrittenCheck =
    std::function<ipFilesNs::Status(ipFilesNs::File&, const ipFilesNs::WrittenResult&)>;
// Opens path (under its edit lock when in place), edits it and commits the result.
EditResult EditFile(const std::filesystem::path& path, const WriteOptions& write,
                    const FileEdit& edit, const WrittenCheck& check = {});
// Commit with a check of the complete, verified result before it replaces the target.
EditResult CommitChecked(ipFilesNs::File& file, EditResult edit, const WriteOptions& write,
                         const WrittenCheck& check, const ipFilesNs::EditLock* lock);
// strip's check: the written result read back holds nothing of the asked private classes.
ipFilesNs::Status CheckStripped(ipFilesNs::File& file, const ipFilesNs::WrittenResult& written,
                                const StripRequest& request);
// The same over a result already opened.
ipFilesNs::Status NothingPrivateLeft(ipFilesNs::File& result, const StripRequest& request);

// The sidecar edits: the edit goes to file's sidecar (write.sidecarForm), an existing one edited
// in place, else a new one made from an empty packet; a sidecar given itself is edited in place.
EditResult EditSidecarOf(const std::filesystem::path& file, const WriteOptions& write,
                         const FileEdit& edit, const WrittenCheck& check = {});
// A sidecar holds XMP alone: what a copy brought into it elsewhere (EXIF, IPTC) is left out.
void KeepSidecarXmp(ipFilesNs::File& file);
EditResult SetSidecar(const Engine& engine, const std::filesystem::path& path,
                      const SetRequest& request, const WriteOptions& write);
// strip --sidecar: every sidecar beside the file (or the one of the form asked) is stripped.
EditResult StripSidecars(const Engine& engine, const std::filesystem::path& path,
                         const StripRequest& request, const WriteOptions& write);
// After a strip of the file itself: its sidecars are stripped the same way (in place, or beside
// write.target.output in their own form); each result goes into result->sidecars, a failure fails
// it.
void StripSidecarsBeside(const Engine& engine, const std::filesystem::path& path,
                         const StripRequest& request, const WriteOptions& write,
                         EditResult* result);

}  // namespace ipReportNs
