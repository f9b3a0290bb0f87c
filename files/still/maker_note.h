// The maker note the policy's maker-note rules read. Those rules name tags of one maker-note
// layout: a bare IFD (no header) at the note's start whose offsets count from the TIFF header,
// with tag 0x0001 an array of at least four 16-bit items and, where present, 0x0004, 0x0005,
// 0x0011, 0x0012, 0x0013 16-bit arrays, 0x0010 and 0x000c one 32-bit number, 0x0034 32-bit
// items, 0x0028 bytes and 0x0009, 0x0095 text. Only a note of that layout answers the
// maker-note aliases; another make's tag 0x0011 is not the number the rules take it for.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "meridel_host/value.h"

namespace ipFilesNs {

struct MakerNoteTag {
    std::uint16_t tag = 0;
    std::uint16_t tiffType = 0;
    ipHostNs::Value value;
};

// Reads the note at offset of the TIFF block; true (with its tags in file order) when it is a
// well-formed IFD of the layout above, false otherwise (nothing is trusted: every count and
// offset is checked against the block).
bool ReadRuleLayoutMakerNote(std::span<const std::uint8_t> tiff, std::uint64_t offset,
                             bool bigEndian, std::vector<MakerNoteTag>* tags);

// A TIFF value of `count` items of `type` from raw bytes, as the variant type the host uses.
ipHostNs::Value TiffValue(std::uint16_t type, std::uint32_t count,
                          std::span<const std::uint8_t> raw, bool bigEndian);

}  // namespace ipFilesNs
