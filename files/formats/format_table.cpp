// The documentation's table of formats, made from the registry's rows.
#include <cstdio>

#include "formats/format_registry.h"
#include "meridel_files/formats.h"

namespace ipFilesNs {
namespace {

std::string Hex(std::uint32_t code) {
    // The longest result, 0xFFFFFFFF, takes 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", code);
    return text;
}

std::string FamilyText(std::uint32_t code) {
    // The family follows the code and not the container, so PNG, WebP and HEIC, which carry a
    // TIFF-family code, are listed under TIFF.
    switch (cip::familyOf(code)) {
        case cip::Format::RawFamily:
            return "raw (0x1xx)";
        case cip::Format::JpegFamily:
            return "JPEG (0x2xx)";
        case cip::Format::TiffFamily:
            return "TIFF (0x3xx)";
        case cip::Format::QuickTimeFamily:
            return "QuickTime (0x6xx)";
        case cip::Format::Mp4Family:
            return "MP4 (0x8xx)";
        default:
            return Hex(code & cip::kFormatFamilyMask);
    }
}

// The container answers: kind 1 for a still image, 10 for a QuickTime movie, 11 for an ISO base
// media movie.
std::string ContainerText(const FormatRow& row) {
    if (row.host == FormatHost::Still) return Hex(row.code) + ", 1";
    // Whatever is not QuickTime ends up as 11, even a row that is not read, so callers check
    // Supported() first.
    return Hex(row.code) + (row.code == cip::code(cip::Format::QuickTimeMovie) ? ", 10" : ", 11");
}

std::string HostText(const FormatRow& row) {
    switch (row.host) {
        case FormatHost::Still:
            return "still";
        case FormatHost::Movie:
            return "movie";
        case FormatHost::None:
            break;
    }
    return "none";
}

std::string WritesText(const FormatRow& row) {
    // The host is tested before the refusal, because unread rows have an empty refusal too and
    // would otherwise answer "yes".
    if (row.host == FormatHost::None) return "not supported";
    if (!row.Supported()) return "not supported yet";
    return row.writeRefusal.empty() ? "yes" : "read-only";
}

std::string Extensions(std::string_view list) {
    std::string out;
    while (!list.empty()) {
        auto space = list.find(' ');
        std::string_view one = list.substr(0, space);
        out += (out.empty() ? "`." : ", `.") + std::string(one) + "`";
        // The last word has no space after it and must empty the list explicitly: npos + 1 wraps
        // to 0, so substr would return the same list and the loop would not end. For "jpg jpeg"
        // the list becomes "jpeg", then empty.
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
    }
    return out;
}

}  // namespace

std::string FormatTableMarkdown() {
    std::string out =
        "| File | Told by | Extensions | Host | Format | Container (format, kind) | Alias family "
        "| Writes | Note |\n|---|---|---|---|---|---|---|---|---|\n";
    for (const FormatRow& row : FormatRows()) {
        const bool read = row.Supported();
        // The nine cells must keep the order of the header above. Row texts go in unescaped, so a
        // pipe character in a name or note would split its cell.
        out += "| " + std::string(row.name) + " | " + std::string(row.toldBy) + " | " +
               Extensions(row.extensions) + " | " + HostText(row) + " | " +
               (read ? Hex(row.code) : "—") + " | " + (read ? ContainerText(row) : "—") + " | " +
               (read ? FamilyText(row.code) : "—") + " | " + WritesText(row) + " | " +
               std::string(row.note) + " |\n";
    }
    return out;
}

}  // namespace ipFilesNs
