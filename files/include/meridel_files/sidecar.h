// XMP sidecars of photos: NAME.xmp (or NAME.EXT.xmp) beside a photo holds its XMP where the
// photo itself is not written (read-only formats, workflows that keep originals untouched).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

// How a sidecar is named after its file: IMG_1.CR2 has IMG_1.xmp (Base) or IMG_1.CR2.xmp
// (WithExtension). Present: the form already beside the file (Base when both are), else Base.
enum class SidecarForm { Present, Base, WithExtension };

// "NAME.xmp" and "NAME.EXT.xmp" as the tool's options spell the forms; false for anything else.
bool ParseSidecarForm(std::string_view text, SidecarForm* form);

// Whether the name is itself a sidecar's (extension .xmp in any case), which has no sidecar.
bool IsSidecarName(const std::filesystem::path& file);

// The sidecar of file in that form (Present: the existing one, else the Base form).
std::filesystem::path SidecarPathOf(const std::filesystem::path& file, SidecarForm form);

// The sidecars that exist beside file as regular files, Base form first; none for a sidecar.
std::vector<std::filesystem::path> SidecarsBeside(const std::filesystem::path& file);

// The empty packet a new sidecar starts from.
std::string_view EmptySidecarPacket();

// A sidecar just made (saved without an original to take a mode from) gets the file's read and
// write permissions, writable by its owner, in place of the temporary file's private mode.
void GiveNewSidecarMode(const std::filesystem::path& file, const std::filesystem::path& sidecar);

// Writes the photo's XMP properties as they are now into a sidecar: target when given, else the
// sidecar the photo was opened with (OpenOptions::withSidecar), else NAME.xmp beside the photo.
// An existing sidecar keeps its other properties. The write goes through Save: verified by
// reading it back, replacing the sidecar atomically with its owner and mode kept. The photo
// itself is not written.
Status SaveSidecar(File& file, const std::optional<std::filesystem::path>& target = std::nullopt);

}  // namespace ipFilesNs
