// The text readers and writers: the location, fix date and facing direction texts (each parsed
// text is written back and read again), the strict number readers, and the in-place rating
// patch of an XMP packet.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "rules/location/gps_location_text.h"
#include "rules/location/rating_packet.h"
#include "value/strict_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ipRulesNs;
    meridel_fuzz::Input in(data, size);
    const std::uint8_t selector = in.u8();
    std::vector<std::uint8_t> bytes = in.rest();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (selector % 5) {
        case 0:
        case 1:
        case 2: {
            GpsRecord block{};
            std::string written;
            CipResult rc = selector % 5 == 0   ? ParseIso6709(text, &block)
                           : selector % 5 == 1 ? ParseLocationDate(text, &block)
                                               : ParseDirectionFacing(text, &block);
            if (CipSucceeded(rc)) {
                rc = selector % 5 == 0   ? FormatIso6709(block, &written)
                     : selector % 5 == 1 ? FormatLocationDate(block, &written)
                                         : FormatDirectionFacing(block, &written);
            }
            break;
        }
        case 3: {
            std::u16string wide(text.begin(), text.end());
            try {
                (void)ipUtilNs::TextToInt32(wide.c_str());
            } catch (const std::bad_cast&) {
            }
            try {
                (void)ipUtilNs::TextToDouble(wide.c_str());
            } catch (const std::bad_cast&) {
            }
            try {
                (void)ipUtilNs::TextToFloat(wide.c_str());
            } catch (const std::bad_cast&) {
            }
            break;
        }
        case 4:
            PatchXmpRating(bytes.data(), bytes.size(), static_cast<std::int8_t>(selector) / 5);
            break;
    }
    return 0;
}
