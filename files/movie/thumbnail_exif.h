// The EXIF block inside a movie's thumbnail JPEG (the VKDA box): its APP1 "Exif" segment read
// into properties below the thumbnail's path (app1/ifd, app1/ifd/exif, …/exif/interop,
// …/exif/makernote when the maker note is a plain directory, app1/ifd/gps, app1/[1]ifd), and
// written back by serialising the whole block again from the properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"
#include "meridel_host/reference_host.h"
#include "movie/movie_model.h"

namespace ipFilesNs::movie {

// base: the thumbnail's path ("/moov/udta/VKTH/VKDA").
void LoadThumbnailExif(const std::vector<std::uint8_t>& jpeg, const std::u16string& base,
                       ipHostNs::MetadataObject* metadata);

// The JPEG with its EXIF segment rebuilt from the properties below base/app1 (removed when
// none is left, added after SOI when there was none).
Status RewriteThumbnailExif(const std::vector<std::uint8_t>& jpeg, const std::u16string& base,
                            const Properties& properties, std::vector<std::uint8_t>* out);

}  // namespace ipFilesNs::movie
