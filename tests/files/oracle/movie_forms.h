// exiftool's reading of the forms a movie stores its position and rating in, with the precision
// of each form: the ISO 6709 texts (the QuickTime location key and the udta ©xyz text) and the
// 3GPP loci box's 16.16 fixed-point numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "files/oracle/oracle_files.h"

namespace meridel_oracle {

struct MoviePosition {
    Position where;
    double degrees = 0;  // how far the record may lie from exiftool's reading
    double metres = 0;
    std::string form;  // "location key", "loci", "©xyz"
};

// The position the movie's GPS list reads for the format (the location key for QuickTime, the
// loci box for MP4 and 3GP), else the ©xyz text both fall back to.
std::optional<MoviePosition> ExpectedMoviePosition(const nlohmann::json& exiftool,
                                                   std::uint32_t format);

// The user rating in stars: the QuickTime rating key, else the udta urat box.
std::optional<double> ExpectedMovieRating(const nlohmann::json& exiftool);

}  // namespace meridel_oracle
