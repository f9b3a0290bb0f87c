/*
 * Names, searches and builds boxes of the in-memory tree. The searches look at direct children
 * only, in file order, and return a pointer into the children vector, which adding or removing
 * children can invalidate.
 */
#include "bmff/box.h"

#include <cstdio>

namespace ipFilesNs::bmff {

std::string FourCCText(FourCC type) {
    std::string text;
    // Goes from the highest byte down: 0x6D6F6F76 gives moov, and a zero byte gives \x00.
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto c = static_cast<unsigned char>(type >> shift);
        if (c == 0xA9) {
            // U+00A9 as its two UTF-8 bytes.
            text += "\xC2\xA9";
        } else if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}

bool Box::IsUuid() const {
    return type == kUuid;
}

Box* Box::Child(FourCC childType) {
    for (auto& c : children)
        if (c.type == childType) return &c;
    return nullptr;
}
const Box* Box::Child(FourCC childType) const {
    // The non-const overload only reads, so the cast changes nothing.
    return const_cast<Box*>(this)->Child(childType);
}
Box* Box::UuidChild(const UserType& user) {
    for (auto& c : children)
        if (c.type == kUuid && c.userType == user) return &c;
    return nullptr;
}
const Box* Box::UuidChild(const UserType& user) const {
    return const_cast<Box*>(this)->UuidChild(user);
}

Box Box::Leaf(FourCC boxType, std::vector<std::uint8_t> bytes) {
    Box box;
    box.type = boxType;
    // Without this flag LeafPayloadSize would return payloadSize, which is 0 here.
    box.loaded = true;
    box.payload = std::move(bytes);
    return box;
}

Box Box::Container(FourCC boxType) {
    Box box;
    box.type = boxType;
    box.container = true;
    return box;
}

}  // namespace ipFilesNs::bmff
