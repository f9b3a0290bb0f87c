/*
 * Builds small classic TIFF streams in either byte order from a tree of directories, for tests
 * that need exact bytes. The entry helpers encode their values at once, so entries must come from
 * a builder of the same byte order as the one that writes them. Build lays down the header and
 * hands the tree to Write, which appends a directory, its long values and its child directories,
 * and then patches the offsets that were unknown when the table was written. Find locates a run of
 * bytes in a finished stream.
 */
#include "tiff_bytes.h"

#include <algorithm>

namespace meridel_test::tiffbytes {

void Builder::Put(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint64_t v,
                  unsigned n) const {
    // Grows the buffer with zeros when the field passes its end, so callers can write into an
    // empty vector. The value 42 in two bytes gives 00 2A big-endian and 2A 00 little-endian.
    if (out.size() < at + n) out.resize(at + n, 0);
    for (unsigned i = 0; i < n; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * (be_ ? n - 1 - i : i)));
}

E Builder::Short(std::uint16_t tag, std::vector<std::uint16_t> v) const {
    std::vector<std::uint8_t> b;
    for (auto x : v) {
        std::vector<std::uint8_t> one;
        Put(one, 0, x, 2);
        b.insert(b.end(), one.begin(), one.end());
    }
    return {tag, 3, static_cast<std::uint32_t>(v.size()), b};
}

E Builder::Long(std::uint16_t tag, std::vector<std::uint32_t> v) const {
    std::vector<std::uint8_t> b;
    for (auto x : v) {
        std::vector<std::uint8_t> one;
        Put(one, 0, x, 4);
        b.insert(b.end(), one.begin(), one.end());
    }
    return {tag, 4, static_cast<std::uint32_t>(v.size()), b};
}

E Builder::Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) const {
    std::vector<std::uint8_t> b;
    Put(b, 0, num, 4);
    Put(b, 4, den, 4);
    return {tag, 5, 1, b};
}

E Builder::Ascii(std::uint16_t tag, const std::string& text) const {
    std::vector<std::uint8_t> b(text.begin(), text.end());
    // The terminating zero belongs to the count: "N" is stored with count 2.
    b.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(b.size()), b};
}

E Builder::Undefined(std::uint16_t tag, std::vector<std::uint8_t> bytes) const {
    return {tag, 7, static_cast<std::uint32_t>(bytes.size()), bytes};
}

std::uint64_t Builder::Write(std::vector<std::uint8_t>& out, const Dir& d) const {
    std::vector<E> entries = d.entries;
    std::vector<std::pair<std::size_t, const Dir*>> children;
    // Adds a pointer entry with a zero offset and remembers its index for patching. Entries are
    // written in the order given, without sorting.
    auto child = [&](const std::shared_ptr<Dir>& c, std::uint16_t tag) {
        if (!c) return;
        children.push_back({entries.size(), c.get()});
        entries.push_back({tag, 4, 1, {0, 0, 0, 0}});
    };
    child(d.exif, 0x8769);
    child(d.gps, 0x8825);
    child(d.interop, 0xA005);
    if (out.size() % 2) out.push_back(0);
    const std::uint64_t at = out.size();
    const std::uint64_t size = 2 + 12 * entries.size() + 4;
    out.resize(at + size, 0);
    Put(out, at, entries.size(), 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const E& e = entries[i];
        const std::uint64_t p = at + 2 + 12 * i;
        Put(out, p, e.tag, 2);
        Put(out, p + 2, e.type, 2);
        Put(out, p + 4, e.count, 4);
        if (e.value.size() <= 4) {
            std::copy(e.value.begin(), e.value.end(), out.begin() + static_cast<long>(p + 8));
        } else {
            // Padding comes before the offset is taken from the size, so the value starts on an
            // even offset.
            if (out.size() % 2) out.push_back(0);
            Put(out, p + 8, out.size(), 4);
            out.insert(out.end(), e.value.begin(), e.value.end());
        }
    }
    // Children go after the table and its values; the pointer at index 2 is patched at byte 2 + 24
    // + 8 = 34 of this directory.
    for (const auto& [index, c] : children) {
        const std::uint64_t where = Write(out, *c);
        Put(out, at + 2 + 12 * index + 8, where, 4);
    }
    // Without a next directory the link keeps the zero from the resize, which ends the chain.
    if (d.next) Put(out, at + size - 4, Write(out, *d.next), 4);
    return at;
}

std::vector<std::uint8_t> Builder::Build(const Dir& ifd0) const {
    std::vector<std::uint8_t> out;
    out.push_back(be_ ? 'M' : 'I');
    out.push_back(be_ ? 'M' : 'I');
    Put(out, 2, 42, 2);
    // IFD0 lands at 8 because Write appends at the end of the buffer, which holds just the header
    // by then.
    Put(out, 4, 8, 4);
    Write(out, ifd0);
    return out;
}

long Find(const std::vector<std::uint8_t>& hay, const std::vector<std::uint8_t>& needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? -1 : static_cast<long>(it - hay.begin());
}

}  // namespace meridel_test::tiffbytes
