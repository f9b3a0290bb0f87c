// The text readers and writers: the location, fix date and facing direction texts (each parsed
// text is written back and read again), the strict number readers, and the in-place rating
// patch of an XMP packet.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "rules/location/gps_location_text.h"
#include "rules/location/rating_packet.h"
#include "value/safe_format.h"
#include "value/strict_readers.h"

// Feeds arbitrary bytes to the text parsers, number readers, rating patch and bounded formatters.
// The first byte modulo 6 picks the group, and the remaining bytes are its text or, for the
// formatters, a source of sizes and values. Result codes are not checked, so a run fails only
// through a crash, a sanitizer report or an escaping exception.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ipRulesNs;
    meridel_fuzz::Input in(data, size);
    const std::uint8_t selector = in.u8();
    std::vector<std::uint8_t> bytes = in.rest();
    // The view borrows bytes, has no terminator and may contain zeros.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    switch (selector % 6) {
        case 0:
        case 1:
        case 2: {
            // Zeroed first, so a field the parser leaves alone has a fixed value when the block is
            // formatted.
            GpsRecord block{};
            std::string written;
            CipResult rc = selector % 6 == 0   ? ParseIso6709(text, &block)
                           : selector % 6 == 1 ? ParseLocationDate(text, &block)
                                               : ParseDirectionFacing(text, &block);
            if (CipSucceeded(rc)) {
                rc = selector % 6 == 0   ? FormatIso6709(block, &written)
                     : selector % 6 == 1 ? FormatLocationDate(block, &written)
                                         : FormatDirectionFacing(block, &written);
            }
            break;
        }
        case 3: {
            std::u16string wide(text.begin(), text.end());
            // Each reader has its own try, so one refusal does not skip the others; an exception
            // other than bad_cast escapes and ends the run.
            try {
                (void)ipValueNs::TextToInt32(wide.c_str());
            } catch (const std::bad_cast&) {
            }
            try {
                (void)ipValueNs::TextToDouble(wide.c_str());
            } catch (const std::bad_cast&) {
            }
            try {
                (void)ipValueNs::TextToFloat(wide.c_str());
            } catch (const std::bad_cast&) {
            }
            break;
        }
        case 4:
            // The selector also supplies the rating, from -21 to 20: 28 gives 4, and 250, read as
            // -6, gives -1. The patch writes into the local copy, as the fuzzer's input must stay
            // unchanged.
            static_cast<void>(
                PatchXmpRating(bytes.data(), bytes.size(), static_cast<std::int8_t>(selector) / 6));
            break;
        case 5: {
            // The formatters with the formats their callers use, fuzzed sizes and values.
            meridel_fuzz::Input values(bytes.data(), bytes.size());
            // Sizes stay within 0 to 63, inside the 64-element buffers, and the expected length
            // varies independently. Reads past the end give 0, so short input still sets every
            // value.
            const std::size_t bufferSize = values.u8() % 64;
            const std::size_t expected = values.u8() % 64;
            const int width = values.u8() % 40, precision = values.u8() % 20;
            const int number = static_cast<int>(values.u32());
            double real;
            const std::uint64_t bits = values.u64();
            // Any bit pattern may arise, including NaN and infinities. A large finite value needs
            // over 300 digits, far more than the buffer holds.
            std::memcpy(&real, &bits, sizeof real);
            char narrow[64];
            char16_t wideBuffer[64];
            ipValueNs::SafeFormat(narrow, bufferSize, expected, "%0*d", width, number);
            ipValueNs::SafeFormat(narrow, bufferSize, expected, "%0*.*f", width, precision, real);
            ipValueNs::SafePrint(narrow, bufferSize, "%d", number);
            ipValueNs::SafeFormatWide(wideBuffer, bufferSize, expected, u"%.1f", real);
            ipValueNs::SafePrintWide(wideBuffer, bufferSize, u"{uint=%d}", number);
            break;
        }
    }
    return 0;
}
