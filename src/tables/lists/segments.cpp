// Raw segment and packet bytes.
#include "rules/image/image_data.h"
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// APP1 segment bytes.
// List 73: app1-segment (operation 0x8000000C), format 0x2xx.
constexpr RuleRecord kApp1Segment[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/app1", kTypeBytes),
    endGroup(),
    endList(),
};

// APP1 segment bytes after a 6-byte gap.
// List 74: app1-segment-padded (operation 0x80000058), format 0x2xx.
constexpr RuleRecord kApp1SegmentPadded[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(16),
    lengthField(),
    group(14, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/app1", kTypeBytes),
    endGroup(),
    endList(),
};

// XMP packet bytes, saved by the packet object.
// List 86: xmp-packet (operation 0x80000054), any format.
constexpr RuleRecord kXmpPacket[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode),
        source(u"@[1:1],/$(XMP)", kTypeBytes | kTypeInterface, ipRulesNs::RuleImageDataEncode),
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
