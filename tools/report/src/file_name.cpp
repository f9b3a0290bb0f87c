// A file's name in a JSON line: JSON text is UTF-8, a POSIX name is any bytes but '/' and NUL.
#include "meridel_report/report.h"

namespace ipReportNs {
namespace {

// How many bytes at text[at] form a well-formed UTF-8 sequence (complete is true), or else the
// maximal subpart of one (at least 1 byte) that a single U+FFFD replaces, as Unicode recommends
// and Python's "replace" does. Overlong forms, surrogates and values above U+10FFFF are not
// well-formed.
std::size_t Sequence(std::string_view text, std::size_t at, bool* complete) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    *complete = true;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        *complete = false;
        return 1;
    }
    std::size_t n = 1;
    for (; n < length && at + n < text.size(); ++n) {
        const unsigned char b = byte(at + n);
        if (n == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) break;
    }
    *complete = n == length;
    return n;
}

}  // namespace

std::string ValidUtf8(std::string_view text, bool* changed) {
    std::string out;
    out.reserve(text.size());
    bool replaced = false;
    for (std::size_t at = 0; at < text.size();) {
        bool complete = false;
        const std::size_t n = Sequence(text, at, &complete);
        if (complete) {
            out.append(text, at, n);
        } else {
            out += "\xEF\xBF\xBD";
            replaced = true;
        }
        at += n;
    }
    if (changed != nullptr) *changed = replaced;
    return out;
}

std::string Base64(std::string_view bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

void SetFileName(Json& line, const std::string& name) {
    bool changed = false;
    line["file"] = ValidUtf8(name, &changed);
    if (changed) {
        line["file_bytes"] = Base64(name);
    } else if (line.contains("file_bytes")) {
        line.erase("file_bytes");
    }
}

}  // namespace ipReportNs
