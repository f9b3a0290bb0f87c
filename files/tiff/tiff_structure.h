// The structure of a TIFF stream (a TIFF-family file, or a JPEG's EXIF block): the header,
// every directory reachable from it (the IFD chain, SubIFDs, the EXIF, GPS and
// interoperability directories), every entry with where its value lies, and the blocks the
// entries point at (strips, tiles, the JPEG thumbnail, the maker note). Nothing the stream
// claims is trusted: each offset and count is checked before use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs::tiff {

inline constexpr std::uint16_t kTagExifPointer = 0x8769;
inline constexpr std::uint16_t kTagGpsPointer = 0x8825;
inline constexpr std::uint16_t kTagInteropPointer = 0xA005;
inline constexpr std::uint16_t kTagSubIfds = 0x014A;
inline constexpr std::uint16_t kTagMakerNote = 0x927C;

// Bytes of one element of a field type; 0 for a type TIFF does not define.
unsigned TypeSize(std::uint16_t type);

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t entryOffset = 0;  // where its 12 bytes lie
    // Where its value lies: inside the entry's last four bytes when it fits there, else at the
    // offset the entry holds. valueSize is 0 for a type TIFF does not define (kept as stored).
    std::uint64_t valueOffset = 0;
    std::uint64_t valueSize = 0;
    bool inlineValue = true;
    bool valueInStream = true;  // false: the value claims bytes past the stream (kept, unread)
};

struct Directory {
    // "ifd0", "ifd1", "ifd0/exif", "ifd0/exif/interop", "ifd0/gps", "ifd0/subifd1", ...
    std::string path;
    // The group the metadata library names it by ("Image", "Thumbnail", "Photo", "GPSInfo",
    // "Iop", "Image2", "SubImage1", "SubThumb1", ...).
    std::string group;
    std::uint64_t offset = 0;
    std::vector<Entry> entries;
    std::uint64_t nextPointerOffset = 0;  // the 4-byte link to the next directory of its chain
    std::uint32_t next = 0;
    // Who points here: the directory whose entry (parentEntry) holds the pointer, or, for a
    // chain, the directory whose next link it is; -1 for the header.
    int parent = -1;
    int parentEntry = -1;            // -1: reached through the parent's next link (or the header)
    std::uint32_t pointerIndex = 0;  // which of the parent entry's pointers (SubIFDs hold several)

    std::uint64_t Size() const { return 2 + 12 * static_cast<std::uint64_t>(entries.size()) + 4; }
    const Entry* Find(std::uint16_t tag) const;
};

struct Block {
    std::string what;  // "ifd0 strip 3", "ifd1 thumbnail", "ifd0/exif maker note"
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct Structure {
    bool bigEndian = false;
    std::uint16_t magic = 42;  // 42, or another a raw format uses (0x55 "IIU", 0x4F52 "IIRO")
    std::uint64_t streamSize = 0;
    std::vector<Directory> directories;  // in the order they were reached
    std::vector<Block> blocks;
    // The maker note: the MakerNote entry of the EXIF directory, when its bytes lie in the stream.
    std::optional<Block> makerNote;
    // Damage read past: a sub-directory or value that cannot be read, named by entry path. What
    // is damaged is kept as stored; an edit that needs to change it is refused.
    std::vector<std::string> damage;
    // What entries claim past the end of the stream (a truncated file's strips, a damaged
    // offset): an edit must not append where a reader would take new bytes for them.
    std::vector<Block> pastEnd;
    // Directories a pointer or link names that could not be read (offset; size 0): an edit that
    // frees or changes bytes there could make a reader take them for a directory.
    std::vector<Block> unread;

    int Find(std::string_view group) const;
    const Directory* Group(std::string_view group) const;
};

// Parses the stream. Fails (naming the entry) for what makes the whole structure untrustworthy:
// no TIFF header, BigTIFF, IFD0 unreadable, a directory reached twice (a loop), directories that
// overlap each other or the header. A sub-directory or value past the stream is noted in damage.
Status Parse(std::span<const std::uint8_t> bytes, Structure* out);

// Reads one directory at offset (a maker note's bare IFD, whose offsets count from the stream's
// header) with every entry checked as Parse checks them; fails past maxEntries, past the stream
// or over the header.
Status ReadDirectoryAt(std::span<const std::uint8_t> bytes, std::uint64_t offset, bool bigEndian,
                       const std::string& path, std::uint32_t maxEntries, Directory* out);

// Whether bytes start with a TIFF header (either byte order, classic TIFF or a raw variant).
bool IsTiffHeader(std::span<const std::uint8_t> bytes);

// Whether IFD0 of the stream holds the tag (false for anything that does not parse).
bool Ifd0Holds(std::span<const std::uint8_t> bytes, std::uint16_t tag);

// Reads an unsigned number of n (1, 2, 4 or 8) bytes at offset in the stream's byte order.
std::uint64_t ReadNumber(std::span<const std::uint8_t> bytes, std::uint64_t offset, unsigned n,
                         bool bigEndian);

// The bytes of an entry's value (empty when it lies outside the stream or has no known size).
std::span<const std::uint8_t> ValueBytes(std::span<const std::uint8_t> bytes, const Entry& e);

// A tag as entry paths and messages name it: "0x927c".
std::string TagHex(std::uint16_t tag);

}  // namespace ipFilesNs::tiff
