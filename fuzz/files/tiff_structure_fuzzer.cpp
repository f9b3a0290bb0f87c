// The TIFF structure layer: parse and read the EXIF entries (the maker notes of the known
// layouts included); then edits chosen by the last input byte (an in-place
// change, a new entry that moves IFD0, a new GPS directory, removals); the result must parse
// again, hold the edit and no directory it did not make, keep every other directory's entries
// where they were (checked here and by the host's read-back comparison), and keep the maker
// note where it was. Every stream that
// parses is also compacted: the result must parse again with the same directories and entries in
// the same order, pass the read-back comparison, keep the maker note's bytes, and compact to
// itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tiff/exif_reader.h"
#include "tiff/tag_edits.h"
#include "tiff/tiff_compactor.h"
#include "tiff/tiff_editor.h"

namespace {

using namespace ipFilesNs::tiff;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "tiff_structure_fuzzer: %s\n", what);
    std::abort();
}

void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

FieldValue Short(std::uint16_t v, bool be) {
    FieldValue f{3, 1, {}};
    f.bytes = be ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(v >> 8),
                                             static_cast<std::uint8_t>(v)}
                 : std::vector<std::uint8_t>{static_cast<std::uint8_t>(v),
                                             static_cast<std::uint8_t>(v >> 8)};
    return f;
}

FieldValue Text(std::size_t n) {
    FieldValue f{2, static_cast<std::uint32_t>(n + 1), std::vector<std::uint8_t>(n, 'x')};
    f.bytes.push_back(0);
    return f;
}

void CheckCompaction(std::span<const std::uint8_t> bytes, const Structure& s) {
    // Values several entries share are copied for each: the bound keeps that small.
    const std::uint64_t bound = 4 * std::uint64_t{bytes.size()} + 4096;
    CompactResult c;
    if (!Compact(bytes, &c, bound).ok()) return;
    Require(c.bytes.size() <= bound, "compaction passed its bound");
    Structure again;
    const auto reparsed = Parse(c.bytes, &again);
    if (!reparsed.ok()) {
        std::fprintf(stderr, "%s\n", reparsed.message.c_str());
        Fail("a compacted stream does not parse");
    }
    Require(again.directories.size() == s.directories.size(), "compaction lost a directory");
    for (std::size_t i = 0; i < s.directories.size(); ++i) {
        const Directory &a = s.directories[i], &b = again.directories[i];
        Require(a.path == b.path && a.entries.size() == b.entries.size(),
                "compaction changed a directory");
        for (std::size_t k = 0; k < a.entries.size(); ++k)
            Require(a.entries[k].tag == b.entries[k].tag &&
                        a.entries[k].type == b.entries[k].type &&
                        a.entries[k].count == b.entries[k].count,
                    "compaction changed or reordered an entry");
    }
    EditRecord record;
    record.compacted = true;
    const auto compared = CompareStructures(bytes, c.bytes, record);
    if (!compared.ok()) {
        std::fprintf(stderr, "%s\n", compared.message.c_str());
        Fail("the read-back comparison refuses a compacted stream");
    }
    Require(s.makerNote.has_value() == again.makerNote.has_value(), "compaction lost the note");
    CompactResult twice;
    Require(Compact(c.bytes, &twice, bound).ok() && twice.bytes == c.bytes,
            "compaction is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    Structure s;
    const auto parsed = Parse(bytes, &s);
    if (!parsed.ok()) {
        Require(!parsed.message.empty(), "a refusal without a message");
        return 0;
    }
    // The reader takes every stream the structure layer takes, and what it gives lies in it.
    ipFilesNs::ExifBlock block;
    Require(ReadExif(bytes, &block).ok(), "the reader refuses a stream that parses");
    for (const auto& e : block.entries) {
        Require(!e.group.empty(), "an entry without a group");
        Require(e.value.bytes().size() <= size || e.value.baseType() == CipVT_String,
                "a value larger than the stream");
    }
    if (block.makerNote.present)
        Require(!block.makerNote.group.empty() && block.makerNote.offset < size,
                "a maker note outside the stream");
    CheckCompaction(bytes, s);
    const bool be = s.bigEndian;
    const std::uint8_t choice = size ? data[size - 1] : 0;
    Editor editor(bytes, s);
    bool ok = true;
    switch (choice % 5) {
        case 0:
            ok = editor.Set("Image", 0x0112, Short(choice, be)).ok();
            break;
        case 1:
            ok = editor.Set("Image", 0x4746, Short(4, be)).ok();
            break;
        case 2:
            ok = editor.Set("GPSInfo", 0x0001, Text(1)).ok();
            break;
        case 3:
            ok = editor.Set("Photo", 0x9010, Text(choice % 40)).ok();
            break;
        case 4:
            ok = editor.RemoveDirectory("GPSInfo").ok() && editor.RemoveDirectory("Thumbnail").ok();
            break;
    }
    if (!ok) return 0;
    std::vector<std::uint8_t> out;
    EditRecord record;
    if (!editor.Finish(&out, &record).ok()) return 0;
    Require(out.size() >= size, "the stream shrank");
    Structure again;
    const auto reparsed = Parse(out, &again);
    if (!reparsed.ok()) {
        std::fprintf(stderr, "%s (edit %d)\n", reparsed.message.c_str(), choice % 5);
        Fail("an edited stream does not parse");
    }
    // No directory appears that the edit did not make (a damaged one the edit made readable).
    std::set<std::string> paths(record.newDirectories);
    for (const Directory& d : s.directories)
        paths.insert(d.path);
    for (const Directory& a : again.directories)
        if (!paths.count(a.path)) {
            std::fprintf(stderr, "%s (edit %d)\n", a.path.c_str(), choice % 5);
            Fail("an edited stream holds a directory the original did not");
        }
    Require(again.directories.size() + record.removedDirectories.size() <=
                s.directories.size() + record.newDirectories.size(),
            "an edited stream holds more directories than the edit left");
    if (choice % 5 == 1)
        Require(again.Group("Image")->Find(0x4746) != nullptr, "the new entry is missing");
    if (choice % 5 == 2) Require(again.Group("GPSInfo") != nullptr, "the new directory is missing");
    if (choice % 5 == 4) Require(again.Group("GPSInfo") == nullptr, "a removed directory remains");
    // Every entry of every directory not touched is where it was, with the same bytes.
    for (const Directory& d : s.directories) {
        // A path reached twice (a pointer tag stored twice): the same occurrence of it.
        std::size_t occurrence = 0;
        for (const Directory* p = s.directories.data(); p != &d; ++p)
            occurrence += p->path == d.path;
        const Directory* other = nullptr;
        for (const Directory& a : again.directories)
            if (a.path == d.path && occurrence-- == 0) {
                other = &a;
                break;
            }
        if (record.removedDirectories.count(d.path)) continue;
        if (choice % 5 == 4 && !d.path.starts_with("ifd0")) continue;  // the chain renumbers
        Require(other != nullptr, "a directory was lost");
        for (const Entry& e : d.entries) {
            if (record.entries.count({d.path, e.tag})) continue;
            const Entry* f = other->Find(e.tag);
            Require(f != nullptr, "an entry was lost");
            if (d.Find(e.tag) != &e) continue;  // duplicates: the first one is compared
            Require(f->type == e.type && f->count == e.count, "an entry changed");
            if (!e.inlineValue) Require(f->valueOffset == e.valueOffset, "a value moved");
            auto a = ValueBytes(bytes, e);
            auto b = ValueBytes(out, *f);
            if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) {
                std::fprintf(stderr, "%s tag 0x%04x (edit %d)\n", d.path.c_str(), e.tag,
                             choice % 5);
                Fail("a value changed");
            }
        }
    }
    // The read-back comparison the host runs agrees.
    const auto compared = CompareStructures(bytes, out, record);
    if (!compared.ok()) {
        std::fprintf(stderr, "%s (edit %d)\n", compared.message.c_str(), choice % 5);
        Fail("the read-back comparison refuses a sound edit");
    }
    if (s.makerNote && !record.makerNoteRemoved) {
        Require(again.makerNote && again.makerNote->offset == s.makerNote->offset,
                "the maker note moved");
    }
    return 0;
}
