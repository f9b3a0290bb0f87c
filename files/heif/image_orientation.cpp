#include "heif/image_orientation.h"

#include <array>

namespace ipFilesNs::heif {
namespace {

// x' = a x + b y, y' = c x + d y with y pointing down: how each orientation value maps the
// stored image onto what is shown.
using Matrix = std::array<int, 4>;
constexpr Matrix kOrientations[8] = {
    {1, 0, 0, 1},    // 1 as stored
    {-1, 0, 0, 1},   // 2 mirrored left to right
    {-1, 0, 0, -1},  // 3 turned 180°
    {1, 0, 0, -1},   // 4 mirrored top to bottom
    {0, 1, 1, 0},    // 5 transposed
    {0, -1, 1, 0},   // 6 turned 90° clockwise
    {0, -1, -1, 0},  // 7 transversed
    {0, 1, -1, 0},   // 8 turned 90° anticlockwise
};

Matrix Multiply(const Matrix& m, const Matrix& n) {
    return {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
            m[2] * n[1] + m[3] * n[3]};
}

}  // namespace

unsigned OrientationOf(const std::vector<Transform>& transforms) {
    Matrix total = kOrientations[0];
    for (const auto& t : transforms) {
        Matrix step = kOrientations[0];
        if (t.kind == Transform::Rotate) {
            for (unsigned i = 0; i < (t.value & 3u); ++i)
                step = Multiply(kOrientations[7], step);
        } else {
            // Mirroring about the vertical axis swaps left and right.
            step = t.value == 0 ? kOrientations[1] : kOrientations[3];
        }
        total = Multiply(step, total);
    }
    for (unsigned i = 0; i < 8; ++i)
        if (kOrientations[i] == total) return i + 1;
    return 1;
}

}  // namespace ipFilesNs::heif
