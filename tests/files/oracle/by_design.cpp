#include "files/oracle/by_design.h"

namespace meridel_oracle {
namespace {

// clang-format off
constexpr ByDesign kByDesign[] = {
    {"jpeg-orientation5-no-exif-camera.jpg", "rotation",
     "mirrored orientation codes (2, 4, 5, 7) have no angle in the orientation record"},
};
// clang-format on

}  // namespace

const ByDesign* ByDesignDifference(std::string_view file, std::string_view field) {
    for (const ByDesign& row : kByDesign)
        if ((std::string_view(row.file) == "*" || file == row.file) && field == row.field)
            return &row;
    return nullptr;
}

}  // namespace meridel_oracle
