#include "tiff/maker_note_groups.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/checked.h"
#include "tiff/tiff_value.h"

namespace ipFilesNs::tiff {
namespace {

// The most entries a maker-note directory is read with (the largest seen hold a few hundred).
constexpr std::uint32_t kMaxNoteEntries = 1024;

struct Layout {
    std::string group;
    std::uint64_t ifd = 0;   // the directory's offset from the note's start
    bool fromNote = false;   // offsets count from the note's start (else from the TIFF header)
    std::uint64_t base = 0;  // or from this many bytes into the note (a header of its own)
    bool bigEndian = false;
};

bool StartsWith(std::span<const std::uint8_t> b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// "MM" or "II" at `at`; otherwise the main structure's order.
bool OrderAt(std::span<const std::uint8_t> b, std::size_t at, bool main) {
    if (b.size() < at + 2) return main;
    if (b[at] == 'M' && b[at + 1] == 'M') return true;
    if (b[at] == 'I' && b[at + 1] == 'I') return false;
    return main;
}

std::optional<Layout> LayoutOf(std::span<const std::uint8_t> note, std::string_view make,
                               bool main) {
    Layout l;
    l.bigEndian = main;
    if (StartsWith(note, std::string_view("Nikon\0\x02", 7)) && note.size() >= 18) {
        // A TIFF header of its own 10 bytes in; offsets count from it.
        l.group = "Nikon3";
        l.fromNote = true;
        l.base = 10;
        l.bigEndian = OrderAt(note, 10, main);
        l.ifd = ReadNumber(note, 14, 4, l.bigEndian);
        return l;
    }
    if (StartsWith(note, "FUJIFILM") && note.size() >= 12) {
        l.group = "Fujifilm";
        l.fromNote = true;
        l.bigEndian = false;
        l.ifd = ReadNumber(note, 8, 4, false);
        return l;
    }
    if (StartsWith(note, std::string_view("OLYMPUS\0", 8))) {
        l.group = "Olympus2";
        l.fromNote = true;
        l.bigEndian = OrderAt(note, 8, main);
        l.ifd = 12;
        return l;
    }
    if (StartsWith(note, std::string_view("OLYMP\0", 6))) {
        l.group = "Olympus";
        l.ifd = 8;
        return l;
    }
    if (StartsWith(note, std::string_view("AOC\0", 4))) {
        // The byte-order mark after it is not to be trusted (an "MM" note in little-endian
        // order is common): the directory is in the main structure's order.
        l.group = "Pentax";
        l.ifd = 6;
        return l;
    }
    if (StartsWith(note, std::string_view("PENTAX \0", 8))) {
        l.group = "PentaxDng";
        l.fromNote = true;
        l.bigEndian = OrderAt(note, 8, main);
        l.ifd = 10;
        return l;
    }
    if (StartsWith(note, std::string_view("Panasonic\0\0\0", 12))) {
        l.group = "Panasonic";
        l.ifd = 12;
        return l;
    }
    if (StartsWith(note, std::string_view("SONY DSC \0\0\0", 12)) ||
        StartsWith(note, std::string_view("SONY CAM \0\0\0", 12))) {
        l.group = "Sony1";
        l.ifd = 12;
        return l;
    }
    if (StartsWith(note, std::string_view("QVC\0\0\0", 6))) {
        l.group = "Casio2";
        l.ifd = 6;
        return l;
    }
    if (StartsWith(note, std::string_view("SIGMA\0\0\0", 8)) ||
        StartsWith(note, std::string_view("FOVEON\0\0", 8))) {
        l.group = "Sigma";
        l.ifd = 10;
        return l;
    }
    // Bare directories, known by the make.
    if (make.starts_with("NIKON") && !StartsWith(note, "Nikon")) {
        l.group = "Nikon1";
        return l;
    }
    if (make.starts_with("CASIO")) {
        l.group = "Casio";
        return l;
    }
    if (make.starts_with("KONICA MINOLTA") || make.starts_with("Minolta") ||
        make.starts_with("MINOLTA")) {
        l.group = "Minolta";
        return l;
    }
    if (make.starts_with("Canon")) {
        l.group = "Canon";
        return l;
    }
    if (make.starts_with("SAMSUNG") && note.size() >= 2 && note[0] != 'S') {
        l.group = "Samsung2";
        l.fromNote = true;
        return l;
    }
    if (make.starts_with("SONY") && note.size() >= 2 && note[0] != 'S') {
        l.group = "Sony2";
        return l;
    }
    return std::nullopt;
}

bool ReadInto(std::span<const std::uint8_t> space, std::uint64_t at, bool be,
              const std::string& group, ExifBlock* out) {
    Directory d;
    // A value past the note is damage read past (the directory is still given, that entry is
    // left out); a directory that cannot be read at all gives none.
    (void)ReadDirectoryAt(space, at, be, group, kMaxNoteEntries, &d);
    if (d.entries.empty()) return false;
    for (const Entry& e : d.entries) {
        if (!e.valueInStream || e.type > 13) continue;
        ExifEntry entry;
        entry.group = group;
        entry.tag = e.tag;
        entry.tiffType = e.type;
        entry.makerGroup = true;
        entry.value = DecodeValue(e.type, e.count, ValueBytes(space, e), be);
        out->entries.push_back(std::move(entry));
    }
    if (group == "Olympus2")
        // The equipment directory: its offsets count from the note's start as well.
        if (const Entry* eq = d.Find(0x2010);
            eq && eq->valueInStream && eq->count == 1 && (eq->type == 13 || eq->type == 4))
            (void)ReadInto(space, ReadNumber(space, eq->valueOffset, 4, be), be, "OlympusEq", out);
    return true;
}

}  // namespace

bool DecodeMakerNote(std::span<const std::uint8_t> stream, const Structure& structure,
                     std::string_view make, ExifBlock* out) {
    if (!structure.makerNote) return false;
    const Block& b = *structure.makerNote;
    if (!RangeFits(b.offset, b.size, stream.size())) return false;
    const auto note =
        stream.subspan(static_cast<std::size_t>(b.offset), static_cast<std::size_t>(b.size));
    auto layout = LayoutOf(note, make, structure.bigEndian);
    if (!layout) return false;
    std::span<const std::uint8_t> space = stream;
    std::uint64_t at = b.offset + layout->ifd;
    if (layout->fromNote) {
        // Offsets count from the note (or its own header): read in that window.
        if (layout->base > note.size()) return false;
        space = note.subspan(static_cast<std::size_t>(layout->base));
        at = layout->ifd;
    }
    const std::size_t before = out->entries.size();
    if (!ReadInto(space, at, layout->bigEndian, layout->group, out)) {
        out->entries.resize(before);
        return false;
    }
    out->makerNote.group = layout->group;
    out->makerNote.offset = b.offset;
    out->makerNote.bigEndian = layout->bigEndian;
    out->makerNote.present = true;
    return true;
}

}  // namespace ipFilesNs::tiff
