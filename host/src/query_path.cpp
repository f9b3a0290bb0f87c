#include "query_path.h"

#include <cstring>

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
    if (i >= text.size() || text[i] != u'[') return false;
    std::size_t k = i + 1;
    std::uint64_t value = 0;
    for (; k < text.size() && IsDigit(text[k]); ++k) {
        value = value * 10 + (text[k] - u'0');
        if (value > 0x7FFFFFFF) return false;
    }
    if (k == i + 1 || k >= text.size() || text[k] != u']') return false;
    index = static_cast<std::uint32_t>(value);
    i = k + 1;
    return true;
}

// Writes the canonical key, comparing it with the path as written until they first differ:
// only then is the key copied into the buffer, so an already canonical path costs no copy.
class KeyWriter {
  public:
    explicit KeyWriter(ParsedPath& out) : out_(out) {}

    void Put(char16_t c) {
        if (!out_.copied) {
            if (out_.length < out_.source.size() && out_.source[out_.length] == c) {
                ++out_.length;
                return;
            }
            Copy();
        }
        out_.buffer.push_back(c);
    }

    void Put(std::u16string_view text) {
        if (!out_.copied) {
            const std::u16string_view rest = out_.source.substr(out_.length);
            if (text.size() <= rest.size() &&
                std::memcmp(rest.data(), text.data(), text.size() * sizeof(char16_t)) == 0) {
                out_.length += text.size();
                return;
            }
            Copy();
        }
        out_.buffer.append(text);
    }

  private:
    void Copy() {
        out_.buffer.reserve(out_.source.size() + 32);
        out_.buffer.assign(out_.source.substr(0, out_.length));
        out_.copied = true;
    }

    ParsedPath& out_;
};

void AppendDecimal(KeyWriter& out, std::uint32_t value) {
    char16_t digits[10];
    std::size_t start = sizeof digits / sizeof digits[0];
    do {
        digits[--start] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.Put(std::u16string_view(digits + start, sizeof digits / sizeof digits[0] - start));
}

// "{uint=0x" + at least four lower-case hexadecimal digits + "}".
void AppendTag(KeyWriter& out, std::uint32_t number) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    constexpr std::u16string_view kOpen = u"{uint=0x";
    char16_t text[kOpen.size() + 9];
    std::size_t n = kOpen.copy(text, kOpen.size());
    int digits = 4;
    while (digits < 8 && (number >> (4 * digits)) != 0)
        ++digits;
    for (int d = digits - 1; d >= 0; --d)
        text[n++] = kHex[(number >> (4 * d)) & 0xF];
    text[n++] = u'}';
    out.Put(std::u16string_view(text, n));
}

// "{word=number}" at text[i], the type word being any name; advances i past the "}".
bool ParseTag(std::u16string_view text, std::size_t& i, std::uint32_t& number) {
    std::size_t k = i + 1;
    if (k >= text.size() || !IsLetter(text[k])) return false;
    while (k < text.size() && (IsLetter(text[k]) || IsDigit(text[k])))
        ++k;
    if (k >= text.size() || text[k] != u'=') return false;
    const std::size_t start = ++k;
    while (k < text.size() && text[k] != u'}' && text[k] != u'/')
        ++k;
    if (k >= text.size() || text[k] != u'}' ||
        !ParseNumber(text.substr(start, k - start), number)) {
        return false;
    }
    i = k + 1;
    return true;
}

// Units that end or refuse a name; every other unit is part of it.
constexpr bool IsNameStop(char16_t c) {
    return c == u'/' || c == u'[' || c == u'{' || c == u'}' || c == u']' || c == u'$' || c == 0;
}

// A property name runs to the end of its component or to its element selectors; a keyed item
// "ilst['key:...']" keeps its quoted key (which may hold "/" and "[") as it stands.
bool ScanName(std::u16string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (!IsNameStop(c)) {
            ++i;
            continue;
        }
        if (c == u'[' && i + 1 < text.size() && text[i + 1] == u'\'') {
            const std::size_t close = text.find(u"']", i + 2);
            if (close == std::u16string_view::npos) return false;
            i = close + 2;
            continue;
        }
        if (c == u'$') {
            if (i + 1 < text.size() && text[i + 1] == u'(') return false;
            ++i;
            continue;
        }
        if (c == u'/' || c == u'[') break;
        return false;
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

bool AtComponentEnd(std::u16string_view path, std::size_t i) {
    return i == path.size() || path[i] == u'/';
}

// "$(name)", the whole component at pos, replaced by the alias's location; advances pos to the
// end of the component.
bool AppendAlias(std::u16string_view path, std::size_t& pos, std::uint32_t format, KeyWriter& key) {
    std::size_t end = pos;
    while (!AtComponentEnd(path, end))
        ++end;
    if (path[end - 1] != u')') return false;
    const auto location = AliasLocation(path.substr(pos + 2, end - pos - 3), format);
    if (!location) return false;
    key.Put(*location);
    pos = end;
    return true;
}

// One component at pos: an optional instance index, a tag selector or a name, and element
// selectors (only in the last component); advances pos to the end of the component.
bool AppendComponent(std::u16string_view path, std::size_t& pos, KeyWriter& key,
                     std::vector<std::uint32_t>& elements) {
    std::size_t i = pos;
    std::uint32_t index = 0;
    if (path[i] == u'[' && !(i + 1 < path.size() && path[i + 1] == u'\'')) {
        if (!ParseIndex(path, i, index) || AtComponentEnd(path, i)) return false;
    }
    key.Put(u'/');
    // "[0]name" is the first instance, the same node as "name".
    if (index != 0) {
        key.Put(u'[');
        AppendDecimal(key, index);
        key.Put(u']');
    }
    if (path[i] == u'{') {
        std::uint32_t number = 0;
        if (!ParseTag(path, i, number)) return false;
        AppendTag(key, number);
    } else {
        const std::size_t start = i;
        if (!ScanName(path, i)) return false;
        key.Put(path.substr(start, i - start));
    }
    if (!AtComponentEnd(path, i)) {
        while (!AtComponentEnd(path, i)) {
            std::uint32_t element = 0;
            if (!ParseIndex(path, i, element)) return false;
            elements.push_back(element);
        }
        // Only a trailing "/" may follow the element selectors.
        if (i + 1 < path.size()) return false;
    }
    pos = i;
    return true;
}

}  // namespace

bool ParseQueryPath(std::u16string_view path, std::uint32_t format, ParsedPath& out) {
    out.elements.clear();
    out.buffer.clear();
    out.copied = false;
    out.length = 0;
    if (path.starts_with(kRuleSelector)) path.remove_prefix(kRuleSelector.size());
    out.source = path;
    if (path.empty()) return false;
    KeyWriter key(out);
    std::size_t pos = path[0] == u'/' ? 1 : 0;
    bool first = true;
    while (pos < path.size()) {
        if (path[pos] == u'/') return false;  // an empty component
        const bool alias = path[pos] == u'$' && pos + 1 < path.size() && path[pos + 1] == u'(';
        if (alias ? !first || !AppendAlias(path, pos, format, key)
                  : !AppendComponent(path, pos, key, out.elements)) {
            return false;
        }
        first = false;
        ++pos;  // past the "/"
    }
    if (out.key().empty()) key.Put(u'/');
    return true;
}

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

std::u16string TagComponent(std::uint32_t number) {
    ParsedPath out;
    out.copied = true;  // written straight into the buffer
    KeyWriter key(out);
    AppendTag(key, number);
    return std::move(out.buffer);
}

bool TagNumber(std::u16string_view component, std::uint32_t& number) {
    std::size_t i = 0;
    return !component.empty() && component[0] == u'{' && ParseTag(component, i, number) &&
           i == component.size();
}

std::optional<std::u16string> CanonicalPath(std::u16string_view path, std::uint32_t format) {
    ParsedPath parsed;
    if (!ParseQueryPath(path, format, parsed)) return std::nullopt;
    // The element selectors follow the key, in canonical form.
    ParsedPath full;
    full.copied = true;
    full.buffer.assign(parsed.key());
    KeyWriter key(full);
    for (std::uint32_t element : parsed.elements) {
        key.Put(u'[');
        AppendDecimal(key, element);
        key.Put(u']');
    }
    return std::move(full.buffer);
}

}  // namespace ipHostNs
