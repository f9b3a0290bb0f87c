/*
 * Scans the text after a path's last slash for a braced hexadecimal number and accumulates its
 * digits.
 */
#include "tag_path.h"

namespace ipReportNs {

std::optional<unsigned> LastTagNumber(std::u16string_view path) {
    const std::size_t slash = path.rfind(u'/');
    const std::u16string_view last =
        path.substr(slash == std::u16string_view::npos ? 0 : slash + 1);
    const std::size_t hex = last.find(u"=0x");
    // The size test rejects "{uint=0x}", which has no digits.
    if (last.empty() || last.front() != u'{' || last.back() != u'}' ||
        hex == std::u16string_view::npos || hex + 4 >= last.size())
        return std::nullopt;
    unsigned tag = 0;
    // In "{uint=0x0007}" hex is 5, so this takes 4 characters from index 8.
    for (char16_t c : last.substr(hex + 3, last.size() - hex - 4)) {
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        // Tested before multiplying, so a ninth significant digit gives nullopt instead of
        // overflowing 32 bits; leading zeros pass.
        if (digit < 0 || tag > 0xFFFFFFF) return std::nullopt;
        tag = tag * 16 + static_cast<unsigned>(digit);
    }
    return tag;
}

}  // namespace ipReportNs
