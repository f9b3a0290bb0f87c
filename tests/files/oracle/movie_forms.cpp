#include "files/oracle/movie_forms.h"

#include <sstream>

#include "support/oracle.h"

namespace meridel_oracle {
namespace {

using meridel_test::JsonNumber;
using meridel_test::JsonText;

// "lat lon [alt]", as exiftool -n prints an ISO 6709 text.
std::optional<Position> CoordinatesText(const std::string& text) {
    std::istringstream in(text);
    Position p;
    if (!(in >> p.latitude >> p.longitude)) return std::nullopt;
    double alt = 0;
    if (in >> alt) p.altitude = alt;
    return p;
}

// "NAME Role=... Lat=.. Lon=.. Alt=.. Body=.. Notes=..", as exiftool prints a loci box.
std::optional<Position> LociText(const std::string& text) {
    const auto field = [&](const char* key) -> std::optional<double> {
        const std::size_t at = text.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtod(text.c_str() + at + std::char_traits<char>::length(key), nullptr);
    };
    const auto lat = field(" Lat="), lon = field(" Lon=");
    if (!lat || !lon) return std::nullopt;
    Position p{*lat, *lon, field(" Alt=")};
    return p;
}

}  // namespace

std::optional<MoviePosition> ExpectedMoviePosition(const nlohmann::json& j, std::uint32_t format) {
    // The ISO 6709 texts are exact to their last digit (4 decimals of a degree in the corpus);
    // exiftool prints loci numbers to 5 decimals and altitude to 2.
    if (format == 0x614) {
        if (const auto t = JsonText(j, "Keys:GPSCoordinates"))
            if (const auto p = CoordinatesText(*t))
                return MoviePosition{*p, 5e-5, 5e-3, "location key"};
    } else if (const auto t = JsonText(j, "UserData:LocationInformation")) {
        if (const auto p = LociText(*t)) return MoviePosition{*p, 2e-5, 6e-3, "loci"};
    }
    if (const auto t = JsonText(j, "UserData:GPSCoordinates"))
        if (const auto p = CoordinatesText(*t)) return MoviePosition{*p, 5e-5, 5e-3, "©xyz"};
    return std::nullopt;
}

std::optional<double> ExpectedMovieRating(const nlohmann::json& j) {
    if (auto key = JsonNumber(j, "Keys:UserRating")) return key;
    // exiftool shows urat's raw byte; the box counts tenths of a star (50 is five stars).
    if (auto urat = JsonNumber(j, "UserData:UserRating")) return *urat / 10;
    return std::nullopt;
}

}  // namespace meridel_oracle
