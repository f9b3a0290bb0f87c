// Which kind of movie a box tree is, told by the ftyp brands: a QuickTime movie (brand "qt  ",
// or no ftyp at all), a 3GP movie (brands 3gp*, 3g2*) or an MP4 movie (any other ISO brand).
#pragma once

#include "bmff/box_reader.h"

namespace ipFilesNs::bmff {

enum class MovieKind { QuickTime, Mp4, ThreeGp };

MovieKind KindOf(const BoxTree& tree);

}  // namespace ipFilesNs::bmff
