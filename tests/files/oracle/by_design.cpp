/*
 * Tells the oracle comparison whether a mismatch on one file and field is a known, intended one,
 * by scanning a fixed table of such pairs and handing back the matching row with its reason.
 */
#include "files/oracle/by_design.h"

namespace meridel_oracle {
namespace {

// clang-format off
constexpr ByDesign kByDesign[] = {
    {"jpeg-fujifilm-x-t3-makernote-rating4-stripped.jpg", "rotation",
     "Orientation is stored as SLONG; the orientation list accepts a 16-bit value only"},
    {"jpeg-phone-apple-iphone5s-mwg-face-regions.jpg", "regions",
     "mwg-rs:RegionList is an rdf:Seq; the region list reads the rdf:Bag the MWG layout names"},
    {"jpeg-phone-sony-xperia-d5803-mwg-face-region.jpg", "regions",
     "mwg-rs:RegionList is an rdf:Seq; the region list reads the rdf:Bag the MWG layout names"},
    {"arw-sony-a7iii-stripped.arw", "image",
     "exiftool cannot read this stand-in's ExifIFD entry 21 and shows no size; Exiv2 reads "
     "PixelXDimension/PixelYDimension 6000x4000, the camera's size"},
    {"rw2-panasonic-dmc-lx3-stripped.rw2", "image",
     "exiftool's 1920x1440 is the ExifIFD of the preview JPEG embedded in the raw IFD "
     "(JpgFromRaw); Exiv2 reads 21 of that ExifIFD's 34 entries and gives no "
     "PixelXDimension/PixelYDimension; the raw IFD (Exiv2's PanasonicRaw group) holds "
     "SensorWidth/SensorHeight but no ImageWidth/ImageLength the list reads"},
};
// clang-format on

}  // namespace

// The first matching row wins, and it points into the static table, so the caller must not free
// it. Null means that the difference is not excused.
const ByDesign* ByDesignDifference(std::string_view file, std::string_view field) {
    // Both names must match in full, including case. The file name is wrapped in a string_view
    // because comparing two char pointers would compare addresses, not text.
    for (const ByDesign& row : kByDesign)
        if ((std::string_view(row.file) == "*" || file == row.file) && field == row.field)
            return &row;
    return nullptr;
}

}  // namespace meridel_oracle
