/*
 * Collects the HEIF files the tests run on and lays out a small synthetic one from the fields of a
 * Fixture. The constructor fills in two items and a reference, a test changes fields, and Build
 * then turns them into bytes, so changes must come before that call. Boxes are made from the
 * inside out, each body being joined before it is wrapped. Because iloc stores file offsets that
 * depend on the size of the boxes around it, the whole file is built twice.
 */
#include "files/heif/heif_test_support.h"

#include <algorithm>

#include "files/movie/movie_test_support.h"

namespace meridel_heif_test {

using namespace meridel_movie_test;

namespace {

std::vector<std::uint8_t> Be16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

std::vector<std::uint8_t> Cstr(const std::string& s) {
    auto out = Text(s);
    out.push_back(0);
    return out;
}

}  // namespace

std::vector<std::filesystem::path> HeifFiles() {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path formats =
        std::filesystem::path(MERIDEL_CORPUS_DIR) / ".." / "corpus-formats";
    if (std::filesystem::is_directory(formats))
        for (const auto& e : std::filesystem::directory_iterator(formats)) {
            const auto ext = e.path().extension();
            if (ext == ".heic" || ext == ".hif") out.push_back(e.path());
        }
    const std::filesystem::path samples =
        std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files" / "heif";
    // Unlike the corpus, this directory must exist, or the iterator throws, and its files are
    // taken whatever their extension.
    for (const auto& e : std::filesystem::directory_iterator(samples))
        out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

Fixture::Fixture() {
    // The length 40 is relied on elsewhere: heif_writer_test.cpp uses it to find the mdat header,
    // and the nudges of several test rows are chosen to suit it.
    items.push_back({1, "hvc1", "", std::vector<std::uint8_t>(40, 0xAB), 0});
    // The leading big-endian 6 is the distance from the end of that field to the TIFF header,
    // which skips "Exif" and its two zeros.
    items.push_back(
        {2, "Exif", "", Concat({{0, 0, 0, 6}, Text("Exif"), {0, 0}, TinyTiff("Old")}), 0});
    references.push_back({"cdsc", 2, {1}});
}

std::vector<std::uint8_t> Fixture::Build() const {
    auto ftyp = BoxBytes("ftyp", Concat({Text("heic"), Be32(0), Text("mif1heic")}));
    auto build = [&](std::uint32_t mdatPayloadStart) {
        std::vector<std::uint8_t> infes;
        for (const auto& item : items) {
            auto body = Concat({Be32(0x02000000),
                                Be16(static_cast<std::uint16_t>(item.id)),
                                Be16(0),
                                Text(item.type),
                                {0}});
            if (item.type == "mime") body = Concat({body, Cstr(item.contentType)});
            infes = Concat({infes, BoxBytes("infe", body)});
        }
        auto iinf = BoxBytes(
            "iinf", Concat({Be32(0), Be16(static_cast<std::uint16_t>(items.size())), infes}));
        std::vector<std::uint8_t> refs = Be32(0);
        for (const auto& r : references) {
            auto body = Concat({Be16(static_cast<std::uint16_t>(r.from)),
                                Be16(static_cast<std::uint16_t>(r.to.size()))});
            for (auto to : r.to)
                body = Concat({body, Be16(static_cast<std::uint16_t>(to))});
            refs = Concat({refs, BoxBytes(r.type, body)});
        }
        auto iref = BoxBytes("iref", refs);
        auto ipco =
            BoxBytes("ipco", Concat({BoxBytes("ispe", Concat({Be32(0), Be32(64), Be32(48)})),
                                     BoxBytes("irot", {1})}));
        // One entry gives item 1 two properties by their one-based place in ipco: ispe is 1 and
        // irot is 2. The top bit marks a property as essential, so the default ipmaIndex of 1 is
        // written as 0x81, and an index of 9 points past the two that exist.
        auto ipma = BoxBytes(
            "ipma",
            Concat(
                {Be32(0), Be32(1), Be16(1), {2, static_cast<std::uint8_t>(0x80 | ipmaIndex), 2}}));
        auto iprp = BoxBytes("iprp", Concat({ipco, ipma}));
        std::vector<std::uint8_t> idat;
        std::uint64_t mdatAt = mdatPayloadStart, idatAt = 0;
        // Version 1 is needed for the method field of each entry. 0x44 makes offsets and lengths
        // four bytes wide, and 0x00 leaves out base offsets.
        std::vector<std::uint8_t> iloc =
            Concat({Be32(0x01000000),
                    {0x44, 0x00},
                    Be16(ilocCountOverride ? ilocCountOverride
                                           : static_cast<std::uint16_t>(items.size()))});
        for (const auto& item : items) {
            std::uint64_t at = item.method == 0 ? mdatAt : idatAt;
            if (item.method == 0)
                mdatAt += item.data.size();
            else {
                idatAt += item.data.size();
                idat = Concat({idat, item.data});
            }
            // Only the stored offset moves; the running totals and the data stay put, so other
            // items keep correct extents. Ids start at 1 in the default fixture, so a nudgeItem of
            // 0 matches neither item.
            if (static_cast<std::int64_t>(item.id) == nudgeItem)
                at = static_cast<std::uint64_t>(static_cast<std::int64_t>(at) + nudgeBy);
            iloc = Concat({iloc, Be16(static_cast<std::uint16_t>(item.id)),
                           Be16(static_cast<std::uint16_t>(item.method)), Be16(0), Be16(1),
                           Be32(static_cast<std::uint32_t>(at)),
                           Be32(static_cast<std::uint32_t>(item.data.size()))});
        }
        auto hdlr = BoxBytes(
            "hdlr", Concat({Be32(0), Be32(0), Text(handler), Be32(0), Be32(0), Be32(0), {0}}));
        auto pitm = BoxBytes("pitm", Concat({Be32(0), Be16(static_cast<std::uint16_t>(primary))}));
        auto meta = BoxBytes("meta", Concat({Be32(0), hdlr, pitm, iinf, iref, iprp,
                                             BoxBytes("idat", idat), BoxBytes("iloc", iloc)}));
        std::vector<std::uint8_t> mdatBody;
        // The data must be joined in the same item order in which mdatAt was advanced above, or
        // the offsets in iloc would point at the wrong bytes.
        for (const auto& item : items)
            if (item.method == 0) mdatBody = Concat({mdatBody, item.data});
        auto mdat = BoxBytes("mdat", mdatBody);
        return mdatBeforeMeta ? Concat({ftyp, mdat, meta}) : Concat({ftyp, meta, mdat});
    };
    // Lay out once to learn where the mdat payload lands, then build with the real offsets.
    auto first = build(0);
    std::uint32_t start = 0;
    if (mdatBeforeMeta) {
        start = static_cast<std::uint32_t>(ftyp.size() + 8);
    } else {
        // What remains after taking off ftyp, the 8-byte mdat header and the mdat items is the
        // size of meta; the default fixture has 80 bytes of such data.
        std::size_t metaSize = first.size() - ftyp.size() - 8;
        for (const auto& item : items)
            if (item.method == 0) metaSize -= item.data.size();
        start = static_cast<std::uint32_t>(ftyp.size() + metaSize + 8);
    }
    return build(start);
}

std::vector<std::uint8_t> TinyTiff(const std::string& make) {
    // II*\0, IFD at 8: one entry (0x010F ASCII), next IFD 0, then the text.
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2, 0};
    const std::uint32_t count = static_cast<std::uint32_t>(make.size() + 1);
    for (int i = 0; i < 4; ++i)
        t.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    // Header, entry count, one entry and the next-IFD offset come to 26, where the text starts.
    // For "Brand New" the count is 10, including the closing zero, and the stream is 36 bytes
    // long.
    const std::uint32_t valueAt = 8 + 2 + 12 + 4;
    for (int i = 0; i < 4; ++i)
        t.push_back(static_cast<std::uint8_t>(valueAt >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        t.push_back(0);
    t.insert(t.end(), make.begin(), make.end());
    t.push_back(0);
    return t;
}

}  // namespace meridel_heif_test
