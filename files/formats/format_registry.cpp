/*
 * Matches a file's name and leading bytes against the format rows and turns the row found into a
 * family, a still format or a refusal text. A SniffInput carries the lower-cased extension and the
 * bytes from test to test, and the search ends at the first row that accepts. The bytes are
 * viewed, not copied, so the buffer must outlive the SniffInput.
 */
#include "formats/format_registry.h"

#include <algorithm>
#include <cctype>

#include "meridel_files/formats.h"

namespace ipFilesNs {
namespace {

FileFamily FamilyOf(const FormatRow& row) {
    if (!row.Supported()) return FileFamily::None;
    return row.host == FormatHost::Movie ? FileFamily::Movie : FileFamily::Still;
}

}  // namespace

std::string LowerExtension(std::string_view name) {
    auto dot = name.rfind('.');
    auto slash = name.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "a.b/c" gives an empty extension,
    // "a.b/c.JPG" gives "jpg".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

SniffInput::SniffInput(std::string_view name, std::span<const std::uint8_t> bytes)
    : ext_(LowerExtension(name)), head_(bytes) {}

SniffInput::SniffInput(std::string_view name, std::span<const std::uint8_t> head,
                       std::function<std::span<const std::uint8_t>()> whole)
    : ext_(LowerExtension(name)), head_(head), whole_(std::move(whole)) {}

std::span<const std::uint8_t> SniffInput::Whole() const {
    return whole_ ? whole_() : head_;
}

const FormatRow* IdentifyFormat(const SniffInput& input) {
    for (const FormatRow& row : FormatRows())
        if (row.test(input)) return &row;
    return nullptr;
}

StillFormat StillFormatOf(const FormatRow& row) {
    return StillFormat{row.kind,        row.code, 0, row.name, row.codec ? &row.codec() : nullptr,
                       row.writeRefusal};
}

std::string UnsupportedText(const FormatRow& row) {
    return std::string(row.name) + ": not supported";
}

FormatGuess SniffFormat(std::string_view name, const std::uint8_t* head, std::size_t size) {
    // No reader is passed, so Whole() returns the head here. A DNG not named .dng whose DNGVersion
    // entry lies beyond size bytes is therefore told as a plain TIFF.
    const FormatRow* row = IdentifyFormat(SniffInput(name, {head, size}));
    if (row == nullptr) return {};
    return {FamilyOf(*row), std::string(row->name), row->Supported()};
}

FileFamily SniffFamily(std::string_view name, const std::uint8_t* head, std::size_t size) {
    return SniffFormat(name, head, size).family;
}

}  // namespace ipFilesNs
