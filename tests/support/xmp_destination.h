// What XMP decoders look at before they write into a file: its format, and for a TIFF file its
// maker note, its maker name and whether it holds XMP already. Cases of that decision.
#pragma once

#include <cstdint>
#include <vector>

#include "meridel_host/value.h"
#include "support/builders.h"

namespace meridel_test {

// A file of the format holding the extra properties (and, where packet is set, an XMP packet)
// is or is not decoded into: rc is the decoder's answer.
struct XmpFormatCase {
    const char* name;
    std::uint32_t format;
    std::vector<Property> extra;
    CipResult rc;
    bool packet = false;
};

// Some maker-note tag: the file has a maker note.
inline const Property kMakerNoteTag{u"/$(MAKERNOTE)/{ushort=0x0001}", ipHostNs::Value::UInt16(1)};
// Some XMP property: the file holds XMP already.
inline const Property kXmpPresent{u"/$(XMP)/xmp:Rating", ipHostNs::Value::String(u"1")};

// The maker name of the IFD.
inline Property MakerName(const char16_t* name) {
    return {u"/$(IFD)/{ushort=0x010f}", ipHostNs::Value::String(name)};
}

}  // namespace meridel_test
