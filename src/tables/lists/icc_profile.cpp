// ICC profiles (operation 0x80000015).
#include "tables/lists/lists.h"

namespace ipPolicyNs {

// One record per line, in the order of the tables they transcribe; a group's sources are
// indented under it.
// clang-format off

// ICC profile of a JPEG file.
// List 47: icc-profile (operation 0x80000015), format 0x2xx.
constexpr RuleRecord kIccProfileJpeg[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode | kDecode | kRemove),
        source(u"@[1:1],/app2/icc", kTypeBytes),
    endGroup(),
    endList(),
};

// ICC profile of a TIFF file.
// List 48: icc-profile (operation 0x80000015), format 0x3xx.
constexpr RuleRecord kIccProfileTiff[] = {
    // group(offset, size, type, phases[, callback]), its sources below: (path, types[, callback])
    header(9),
    lengthField(),
    group(8, 0, kTypeBytes, kEncode | kDecode | kRemove),
        source(u"@[1:1],/[0]ifd/icc", kTypeBytes),
    endGroup(),
    endList(),
};
// clang-format on

}  // namespace ipPolicyNs
