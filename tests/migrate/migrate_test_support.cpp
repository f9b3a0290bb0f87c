/*
 * Gives tests the property rows for a JPEG destination; the frame segment takes two rows, its
 * width and height.
 */
#include "migrate_test_support.h"

namespace meridel_test {

std::vector<Property> JpegImageStructure() {
    return {
        {u"/dqt", Value::Bytes({0xD1, 0xD1})}, {u"/sof/width", Value::UInt16(640)},
        {u"/sof/height", Value::UInt16(480)},  {u"/dht", Value::Bytes({0xD2, 0xD2})},
        {u"/sos", Value::Bytes({0xD3, 0xD3})},
    };
}

}  // namespace meridel_test
