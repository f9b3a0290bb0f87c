#include "query_path.h"

#include "alias_table.h"
#include "meridel_host/reference_host.h"

namespace ipHostNs {

namespace {

constexpr std::u16string_view kRuleSelector = u"@[1:1],";
constexpr std::u16string_view kXmpMarkers[] = {u"<xmpbag>", u"<xmpseq>", u"<xmpalt>",
                                               u"<xmpstruct>"};

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int HexDigit(char16_t c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A decimal or "0x" hexadecimal number of at most 32 bits, the whole of text.
bool ParseNumber(std::u16string_view text, std::uint32_t& number) {
    std::uint64_t value = 0;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        for (char16_t c : text.substr(2)) {
            const int digit = HexDigit(c);
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
            if (value > 0xFFFFFFFFu) return false;
        }
    } else {
        if (text.empty()) return false;
        for (char16_t c : text) {
            if (!IsDigit(c)) return false;
            value = value * 10 + (c - u'0');
            if (value > 0xFFFFFFFFu) return false;
        }
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

// "[digits]" at text[i]; advances i past the "]".
bool ParseIndex(std::u16string_view text, std::size_t& i, std::uint32_t& index) {
    const std::size_t close = text.find(u']', i);
    if (text[i] != u'[' || close == std::u16string_view::npos || close == i + 1) return false;
    std::uint64_t value = 0;
    for (std::size_t k = i + 1; k < close; ++k) {
        if (!IsDigit(text[k])) return false;
        value = value * 10 + (text[k] - u'0');
        if (value > 0x7FFFFFFF) return false;
    }
    index = static_cast<std::uint32_t>(value);
    i = close + 1;
    return true;
}

void AppendDecimal(std::u16string& out, std::uint32_t value) {
    char16_t digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

void AppendTag(std::u16string& out, std::uint32_t number) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out += u"{uint=0x";
    int digits = 4;
    while (digits < 8 && (number >> (4 * digits)) != 0)
        ++digits;
    for (int d = digits - 1; d >= 0; --d)
        out.push_back(kHex[(number >> (4 * d)) & 0xF]);
    out.push_back(u'}');
}

// "{word=number}" at text[i], the type word being any name; advances i past the "}".
bool ParseTag(std::u16string_view text, std::size_t& i, std::uint32_t& number) {
    std::size_t k = i + 1;
    if (k >= text.size() || !IsLetter(text[k])) return false;
    while (k < text.size() && (IsLetter(text[k]) || IsDigit(text[k])))
        ++k;
    if (k >= text.size() || text[k] != u'=') return false;
    const std::size_t start = ++k;
    while (k < text.size() && text[k] != u'}')
        ++k;
    if (k >= text.size() || !ParseNumber(text.substr(start, k - start), number)) return false;
    i = k + 1;
    return true;
}

// A property name runs to the end of the component or to its element selectors; a keyed item
// "ilst['key:...']" keeps its quoted key (which may hold "/" and "[") as it stands.
bool ScanName(std::u16string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'[') {
            if (i + 1 < text.size() && text[i + 1] == u'\'') {
                const std::size_t close = text.find(u"']", i + 2);
                if (close == std::u16string_view::npos) return false;
                i = close + 2;
                continue;
            }
            break;
        }
        if (c == u'{' || c == u'}' || c == u']' || c == u'\0' ||
            (c == u'$' && i + 1 < text.size() && text[i + 1] == u'(')) {
            return false;
        }
        ++i;
    }
    std::u16string_view name = text.substr(start, i - start);
    if (name.empty()) return false;
    if (name.front() == u'<') {
        for (std::u16string_view marker : kXmpMarkers) {
            if (name.starts_with(marker)) return name.size() > marker.size();
        }
        return false;
    }
    return true;
}

// The end of the component that starts at pos: the next "/" outside a quoted key.
std::size_t ComponentEnd(std::u16string_view path, std::size_t pos) {
    while (pos < path.size()) {
        if (path[pos] == u'/') return pos;
        if (path[pos] == u'[' && pos + 1 < path.size() && path[pos + 1] == u'\'') {
            const std::size_t close = path.find(u"']", pos + 2);
            if (close == std::u16string_view::npos) return std::u16string_view::npos;
            pos = close + 2;
        } else {
            ++pos;
        }
    }
    return pos;
}

bool AppendComponent(std::u16string_view text, bool last, ParsedPath& out) {
    std::size_t i = 0;
    std::uint32_t index = 0;
    if (text[0] == u'[' && !(text.size() > 1 && text[1] == u'\'')) {
        if (!ParseIndex(text, i, index) || i == text.size()) return false;
    }
    out.key.push_back(u'/');
    // "[0]name" is the first instance, the same node as "name".
    if (index != 0) {
        out.key.push_back(u'[');
        AppendDecimal(out.key, index);
        out.key.push_back(u']');
    }
    if (text[i] == u'{') {
        std::uint32_t number = 0;
        if (!ParseTag(text, i, number)) return false;
        AppendTag(out.key, number);
    } else {
        const std::size_t start = i;
        if (!ScanName(text, i)) return false;
        out.key.append(text.substr(start, i - start));
    }
    while (i < text.size()) {
        std::uint32_t element = 0;
        if (!last || !ParseIndex(text, i, element)) return false;
        out.elements.push_back(element);
    }
    return true;
}

}  // namespace

bool ParseQueryPath(std::u16string_view path, std::uint32_t format, ParsedPath& out) {
    out.key.clear();
    out.elements.clear();
    if (path.starts_with(kRuleSelector)) path.remove_prefix(kRuleSelector.size());
    if (path.empty()) return false;
    out.key.reserve(path.size() + 32);
    std::size_t pos = path[0] == u'/' ? 1 : 0;
    bool first = true;
    while (pos < path.size()) {
        const std::size_t end = ComponentEnd(path, pos);
        if (end == std::u16string_view::npos || end == pos) return false;  // quote or "//"
        const std::u16string_view text = path.substr(pos, end - pos);
        const bool last = end + 1 >= path.size();  // only a trailing "/" may follow
        if (text.starts_with(u"$(")) {
            if (!first || text.back() != u')') return false;
            const auto location = AliasLocation(text.substr(2, text.size() - 3), format);
            if (!location) return false;
            out.key.append(*location);
        } else if (!AppendComponent(text, last, out)) {
            return false;
        }
        first = false;
        pos = end + 1;
    }
    if (out.key.empty()) out.key = u"/";
    return true;
}

std::u16string TagComponent(std::uint32_t number) {
    std::u16string out;
    AppendTag(out, number);
    return out;
}

bool TagNumber(std::u16string_view component, std::uint32_t& number) {
    std::size_t i = 0;
    return !component.empty() && component[0] == u'{' && ParseTag(component, i, number) &&
           i == component.size();
}

std::size_t LastSeparator(std::u16string_view key) {
    if (key.size() <= 1) return std::u16string_view::npos;
    std::size_t last = 0;
    std::size_t pos = 0;
    while (pos < key.size()) {
        const std::size_t end = ComponentEnd(key, pos + 1);
        last = pos;
        if (end == std::u16string_view::npos) break;
        pos = end;
    }
    return last;
}

std::u16string_view LastComponent(std::u16string_view key) {
    const std::size_t separator = LastSeparator(key);
    return separator == std::u16string_view::npos ? std::u16string_view{}
                                                  : key.substr(separator + 1);
}

std::u16string_view ParentKey(std::u16string_view key) {
    const std::size_t separator = LastSeparator(key);
    if (separator == std::u16string_view::npos) return {};
    return separator == 0 ? key.substr(0, 1) : key.substr(0, separator);
}

std::u16string ChildKey(std::u16string_view parent, std::u16string_view name) {
    std::u16string key;
    key.reserve(parent.size() + name.size() + 1);
    key.append(parent);
    if (key != u"/") key.push_back(u'/');
    key.append(name);
    return key;
}

std::optional<std::u16string> CanonicalPath(std::u16string_view path, std::uint32_t format) {
    ParsedPath parsed;
    if (!ParseQueryPath(path, format, parsed)) return std::nullopt;
    for (std::uint32_t element : parsed.elements) {
        parsed.key.push_back(u'[');
        AppendDecimal(parsed.key, element);
        parsed.key.push_back(u']');
    }
    return std::move(parsed.key);
}

}  // namespace ipHostNs
