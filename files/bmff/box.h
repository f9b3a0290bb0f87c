// One box of an ISO base media file (QuickTime, MP4, 3GP) as the box layer holds it: a container
// with its children, or a leaf whose payload is either loaded (the metadata boxes the movie host
// parses) or a reference into the source (media data, sample tables, everything else). An
// unchanged tree serialises back to the bytes it was read from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ipFilesNs::bmff {

using FourCC = std::uint32_t;

constexpr FourCC Fcc(const char (&s)[5]) {
    return (FourCC{static_cast<unsigned char>(s[0])} << 24) |
           (FourCC{static_cast<unsigned char>(s[1])} << 16) |
           (FourCC{static_cast<unsigned char>(s[2])} << 8) |
           FourCC{static_cast<unsigned char>(s[3])};
}
// The copyright-sign types (©xyz, ©nam, …) begin with the byte 0xA9.
constexpr FourCC FccA9(const char (&s)[4]) {
    return (FourCC{0xA9} << 24) | (FourCC{static_cast<unsigned char>(s[0])} << 16) |
           (FourCC{static_cast<unsigned char>(s[1])} << 8) |
           FourCC{static_cast<unsigned char>(s[2])};
}

// The type as text for messages and paths: printable bytes as they are, 0xA9 as U+00A9, any
// other byte as \xNN.
std::string FourCCText(FourCC type);

using UserType = std::array<std::uint8_t, 16>;

// How a box's size was written; kept when the box is written again.
enum class SizeForm : std::uint8_t {
    Compact,  // 32-bit size
    Large,    // size 1 and a 64-bit size
    ToEnd,    // size 0: the box runs to the end of the file (last top-level box only)
};

struct Box {
    FourCC type = 0;
    UserType userType{};  // for uuid boxes
    SizeForm sizeForm = SizeForm::Compact;

    // Where the box lay in the source (0 and 0 for a box made in memory).
    std::uint64_t sourceOffset = 0;
    std::uint64_t sourceSize = 0;

    bool container = false;
    // Container: bytes between the header and the first child (the version and flags of an ISO
    // full-box meta, the user type's content prefix of nothing else), the children, and bytes
    // after the last child that form no box (the udta zero terminator, stray bytes).
    std::vector<std::uint8_t> prefix;
    std::vector<Box> children;
    std::vector<std::uint8_t> tail;

    // Leaf: the payload (after the header and user type), loaded or referenced in the source.
    bool loaded = false;
    std::vector<std::uint8_t> payload;
    std::uint64_t payloadOffset = 0;
    std::uint64_t payloadSize = 0;

    bool IsUuid() const;
    std::uint64_t LeafPayloadSize() const { return loaded ? payload.size() : payloadSize; }

    // First child of a type (and, for uuid, of a user type), or nullptr.
    Box* Child(FourCC childType);
    const Box* Child(FourCC childType) const;
    Box* UuidChild(const UserType& user);
    const Box* UuidChild(const UserType& user) const;

    static Box Leaf(FourCC type, std::vector<std::uint8_t> payload);
    static Box Container(FourCC type);
};

// Well-known box types.
inline constexpr FourCC kFtyp = Fcc("ftyp");
inline constexpr FourCC kMoov = Fcc("moov");
inline constexpr FourCC kMdat = Fcc("mdat");
inline constexpr FourCC kMoof = Fcc("moof");
inline constexpr FourCC kFree = Fcc("free");
inline constexpr FourCC kSkip = Fcc("skip");
inline constexpr FourCC kWide = Fcc("wide");
inline constexpr FourCC kUuid = Fcc("uuid");
inline constexpr FourCC kMvhd = Fcc("mvhd");
inline constexpr FourCC kTrak = Fcc("trak");
inline constexpr FourCC kMdia = Fcc("mdia");
inline constexpr FourCC kMinf = Fcc("minf");
inline constexpr FourCC kStbl = Fcc("stbl");
inline constexpr FourCC kStco = Fcc("stco");
inline constexpr FourCC kCo64 = Fcc("co64");
inline constexpr FourCC kUdta = Fcc("udta");
inline constexpr FourCC kMeta = Fcc("meta");
inline constexpr FourCC kHdlr = Fcc("hdlr");
inline constexpr FourCC kKeys = Fcc("keys");
inline constexpr FourCC kIlst = Fcc("ilst");
inline constexpr FourCC kData = Fcc("data");
inline constexpr FourCC kLoci = Fcc("loci");
inline constexpr FourCC kAuth = Fcc("auth");
inline constexpr FourCC kUrat = Fcc("urat");
inline constexpr FourCC kXmpBox = Fcc("XMP_");
inline constexpr FourCC kXyz = FccA9("xyz");

// The XMP uuid box of MP4 files.
inline constexpr UserType kXmpUserType = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                          0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};

}  // namespace ipFilesNs::bmff
