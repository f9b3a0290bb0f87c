// Sizes of the TIFF field types, for the hosts that walk a TIFF directory themselves (the maker
// note test and a movie thumbnail's EXIF).
#pragma once

#include <cstdint>

namespace ipFilesNs {

// Bytes of one element of a TIFF field type; 0 for a type TIFF does not define.
inline unsigned TiffTypeSize(std::uint16_t type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

}  // namespace ipFilesNs
