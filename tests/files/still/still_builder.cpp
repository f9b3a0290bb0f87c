/*
 * Turns lists of tag values into the bytes of a small TIFF, raw, sidecar or JPEG image, and
 * supplies the sample values the tests read back. The tag helpers encode values little-endian, and
 * WriteIfd appends a directory and its long values to one growing buffer. Offsets are known only
 * after a block is written, so BuildStill first adds pointer tags holding zero, remembers where
 * their value fields landed, and overwrites them later. Positions count from the start of that
 * buffer, which must therefore begin with the TIFF header. For a JPEG the finished buffer becomes
 * the payload of an APP1 segment.
 */
#include "still_builder.h"

#include <algorithm>
#include <cstring>

namespace meridel_test {
namespace {

// Overwrites four bytes already in the buffer, low byte first, and never grows it, so at + 4 must
// not exceed b.size(). An offset of 178 is stored as B2 00 00 00.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Keeps the low 16 bits of v and drops the rest; 0x0112 is stored as 12 01.
void Append16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes one IFD at the end of out (word aligned) and its out-of-line values after it; returns
// its offset. Pointer tags are filled in by the caller through `patch`.
std::uint32_t WriteIfd(std::vector<std::uint8_t>& out, std::vector<TiffTag> tags,
                       std::vector<std::pair<std::uint16_t, std::size_t>>* slots) {
    // TIFF wants directories and values at even offsets, so an odd end is padded with one zero
    // byte.
    if (out.size() % 2) out.push_back(0);
    // TIFF readers may rely on ascending tag order, so callers can list tags in any order. The
    // list was passed by value, so the caller's copy keeps its own order.
    std::sort(tags.begin(), tags.end(),
              [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
    const auto at = static_cast<std::uint32_t>(out.size());
    Append16(out, static_cast<std::uint32_t>(tags.size()));
    std::vector<std::size_t> valueSlots;
    for (const auto& t : tags) {
        Append16(out, t.tag);
        Append16(out, t.type);
        Append32(out, t.count);
        // Remembers where this entry's value field starts, in the sorted order, so that index i in
        // the second loop still matches tags[i].
        valueSlots.push_back(out.size());
        if (slots) slots->push_back({t.tag, out.size()});
        // Values of up to four bytes sit in the entry itself, left-aligned and padded with zeros.
        // Longer ones leave four zeros here, which the loop below replaces with an offset.
        std::vector<std::uint8_t> inline4(4, 0);
        if (t.data.size() <= 4) std::memcpy(inline4.data(), t.data.data(), t.data.size());
        out.insert(out.end(), inline4.begin(), inline4.end());
    }
    // Zero ends the chain of directories. BuildStill overwrites it for IFD0 when an IFD1 follows.
    Append32(out, 0);  // next IFD
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // The test must match the inline one above: three shorts take 6 bytes and go out of line,
        // while two shorts take 4 and stay in the entry.
        if (tags[i].data.size() <= 4) continue;
        if (out.size() % 2) out.push_back(0);
        // Runs after the padding and before the insert, so the stored offset is the value's even
        // first byte.
        Put32(out, valueSlots[i], static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), tags[i].data.begin(), tags[i].data.end());
    }
    return at;
}

// JPEG lengths are big-endian, unlike the TIFF data, and count their own two bytes but not the
// marker. The 15-byte frame body gives 17, stored as 00 11. The payload may hold at most 65533
// bytes, as a larger length would not fit the field.
std::vector<std::uint8_t> Segment(std::uint8_t marker, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> s = {0xFF, marker,
                                   static_cast<std::uint8_t>((payload.size() + 2) >> 8),
                                   static_cast<std::uint8_t>(payload.size() + 2)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// Payload of a baseline frame header: 8 bits per sample, then height before width, both
// big-endian, then three components of three bytes each. 0x22 gives the first component two
// samples each way for one of the others.
std::vector<std::uint8_t> FrameBody(std::uint16_t width, std::uint16_t height) {
    return {8,
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(height),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(width),
            3,
            1,
            0x22,
            0,
            2,
            0x11,
            1,
            3,
            0x11,
            1};
}

}  // namespace

// The count includes the closing zero byte, as TIFF asks: "R98" has count 4 and still fits in its
// entry.
TiffTag Ascii(std::uint16_t tag, const std::string& text) {
    std::vector<std::uint8_t> d(text.begin(), text.end());
    d.push_back(0);
    return {tag, 2, static_cast<std::uint32_t>(d.size()), d};
}
// The count is the number of values, not bytes: {8, 8, 8} has count 3 and 6 bytes of data.
TiffTag Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> d;
    for (auto v : values)
        Append16(d, v);
    return {tag, 3, static_cast<std::uint32_t>(values.size()), d};
}
TiffTag Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    std::vector<std::uint8_t> d;
    for (auto v : values)
        Append32(d, v);
    return {tag, 4, static_cast<std::uint32_t>(values.size()), d};
}
// Each value is a numerator then a denominator, 8 bytes together, so even a single one is stored
// out of line.
TiffTag Rationals(std::uint16_t tag,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v) {
    std::vector<std::uint8_t> d;
    for (auto [n, q] : v)
        Append32(d, n), Append32(d, q);
    return {tag, 5, static_cast<std::uint32_t>(v.size()), d};
}
// The casts keep the two's complement bits, so -1 is written as FF FF FF FF, which a reader of the
// signed type turns back into -1.
TiffTag SRationals(std::uint16_t tag, const std::vector<std::pair<std::int32_t, std::int32_t>>& v) {
    std::vector<std::uint8_t> d;
    for (auto [n, q] : v)
        Append32(d, static_cast<std::uint32_t>(n)), Append32(d, static_cast<std::uint32_t>(q));
    return {tag, 10, static_cast<std::uint32_t>(v.size()), d};
}
// The count equals the byte count, so the type must be one of one-byte items, such as 1 or 7. A
// two-byte type would claim twice the data present.
TiffTag Bytes(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint8_t>& bytes) {
    return {tag, type, static_cast<std::uint32_t>(bytes.size()), bytes};
}

std::vector<std::uint8_t> TinyJpeg(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    // One byte of precision and table number, both zero, followed by 64 divisors of 1.
    std::vector<std::uint8_t> dqt(65, 1);
    dqt[0] = 0;
    auto a = Segment(0xDB, dqt);
    out.insert(out.end(), a.begin(), a.end());
    auto f = Segment(0xC0, FrameBody(width, height));
    out.insert(out.end(), f.begin(), f.end());
    auto s = Segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
    out.insert(out.end(), s.begin(), s.end());
    // The scan bytes hold no 0xFF, so the next marker a reader meets is the closing EOI.
    out.insert(out.end(), {0x12, 0x34, 0x56, 0xFF, 0xD9});
    return out;
}

std::vector<std::uint8_t> BuildStill(BuiltKind kind, const StillContent& content) {
    if (kind == BuiltKind::Sidecar) return {content.xmp.begin(), content.xmp.end()};
    // The offset of IFD0, in bytes 4 to 7, stays zero until IFD0 is written. The raw kind adds 8
    // bytes to the header, so its IFD0 starts at 16 instead of 8.
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 0, 0, 0, 0};
    if (kind == BuiltKind::Cr2) t.insert(t.end(), {'C', 'R', 2, 0, 0, 0, 0, 0});
    std::vector<TiffTag> ifd0;
    for (const auto& tag : content.ifd0) {
        // A JPEG's pixels are described by its frame, not by IFD0.
        const bool pixels =
            tag.tag == 0x0102 || tag.tag == 0x0103 || tag.tag == 0x0106 || tag.tag == 0x0115;
        if (kind != BuiltKind::Jpeg || !pixels) ifd0.push_back(tag);
    }
    // A raw file's IFD0 image is a JPEG; a TIFF's is pixels.
    const std::vector<std::uint8_t> strip =
        kind == BuiltKind::Cr2 ? TinyJpeg(16, 8) : std::vector<std::uint8_t>(16 * 8 * 3, 0x80);
    // The strip offset is a placeholder, patched once the strip is appended. For pixels the strip
    // has 16 * 8 * 3 = 384 bytes, which agrees with the size and three 8-bit samples in
    // FullContent; change them together.
    if (kind != BuiltKind::Jpeg) {
        ifd0.push_back(Longs(0x0111, {0}));
        ifd0.push_back(Longs(0x0117, {static_cast<std::uint32_t>(strip.size())}));
        if (!content.xmp.empty())
            ifd0.push_back(Bytes(0x02BC, 1, {content.xmp.begin(), content.xmp.end()}));
        if (kind == BuiltKind::Dng) ifd0.push_back(Bytes(0xC612, 1, {1, 4, 0, 0}));
        ifd0.push_back(Bytes(0x8773, 7, std::vector<std::uint8_t>(48, 0x11)));
    }
    // The interoperability directory and the maker note are reached through the Exif directory, so
    // either one forces it to exist even when content.exif is empty.
    const bool exif =
        !content.exif.empty() || !content.interop.empty() || !content.makerNote.empty();
    // A single long fills the entry's value field exactly, so patching that field later sets the
    // pointer itself.
    if (exif) ifd0.push_back(Longs(0x8769, {0}));
    if (!content.gps.empty()) ifd0.push_back(Longs(0x8825, {0}));
    std::vector<std::pair<std::uint16_t, std::size_t>> slots0;
    const std::uint32_t ifd0At = WriteIfd(t, ifd0, &slots0);
    Put32(t, 4, ifd0At);
    // Returns where a tag's value field lies in the buffer. An absent tag gives 0, and patching
    // there would overwrite the byte-order mark, so ask only for tags added before the directory
    // was written.
    auto slot = [](const std::vector<std::pair<std::uint16_t, std::size_t>>& s, std::uint16_t tag) {
        for (auto [k, at] : s)
            if (k == tag) return at;
        return std::size_t{0};
    };
    if (exif) {
        std::vector<TiffTag> exifTags = content.exif;
        if (!content.interop.empty()) exifTags.push_back(Longs(0xA005, {0}));
        std::uint32_t noteAt = 0;
        if (!content.makerNote.empty()) {
            // The note is written first, so its offsets (from the TIFF header) are final.
            noteAt = WriteIfd(t, content.makerNote, nullptr);
            // Copying the note from its start to the buffer's end gives the entry the right byte
            // count, with the out-of-line values included. One entry already takes 18 bytes, so
            // the value field holds an offset, not data.
            exifTags.push_back(
                Bytes(0x927C, 7, std::vector<std::uint8_t>(t.begin() + noteAt, t.end())));
        }
        std::vector<std::pair<std::uint16_t, std::size_t>> slotsE;
        const std::uint32_t exifAt = WriteIfd(t, exifTags, &slotsE);
        Put32(t, slot(slots0, 0x8769), exifAt);
        if (!content.makerNote.empty()) {
            // Point MakerNote at the note written above rather than its copy.
            Put32(t, slot(slotsE, 0x927C), noteAt);
        }
        // The slot is an index, not a pointer, so it stays valid when WriteIfd makes the buffer
        // reallocate; Put32 stores through it after the write is done.
        if (!content.interop.empty())
            Put32(t, slot(slotsE, 0xA005), WriteIfd(t, content.interop, nullptr));
    }
    if (!content.gps.empty()) Put32(t, slot(slots0, 0x8825), WriteIfd(t, content.gps, nullptr));
    if (kind != BuiltKind::Jpeg) {
        if (t.size() % 2) t.push_back(0);
        Put32(t, slot(slots0, 0x0111), static_cast<std::uint32_t>(t.size()));
        t.insert(t.end(), strip.begin(), strip.end());
    }
    if (content.thumbnail || !content.ifd1.empty()) {
        std::vector<TiffTag> ifd1 = content.ifd1;
        const auto thumb = TinyJpeg(16, 8);
        if (content.thumbnail) {
            ifd1.push_back(Longs(0x0201, {0}));
            ifd1.push_back(Longs(0x0202, {static_cast<std::uint32_t>(thumb.size())}));
        }
        std::vector<std::pair<std::uint16_t, std::size_t>> slots1;
        // IFD0's next pointer is found from the local ifd0, which includes the pointer tags added
        // above, not from content.ifd0. For the full JPEG content 14 entries remain, so it lies at
        // 8 + 2 + 12 * 14 = 178.
        const std::uint32_t ifd1At = WriteIfd(t, ifd1, &slots1);
        // IFD0's next pointer follows its entries.
        Put32(t, ifd0At + 2 + 12 * static_cast<std::uint32_t>(ifd0.size()), ifd1At);
        if (content.thumbnail) {
            if (t.size() % 2) t.push_back(0);
            Put32(t, slot(slots1, 0x0201), static_cast<std::uint32_t>(t.size()));
            t.insert(t.end(), thumb.begin(), thumb.end());
        }
    }
    if (kind != BuiltKind::Jpeg) return t;

    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    // Offsets inside the TIFF block count from its own header, so it is copied unchanged after the
    // six-byte signature. Signature and block together must fit in one segment.
    std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), t.begin(), t.end());
    auto e = Segment(0xE1, app1);
    out.insert(out.end(), e.begin(), e.end());
    if (!content.xmp.empty()) {
        // The explicit length of 29 keeps the closing zero byte, which is part of the signature;
        // without it the string would stop at 28 characters.
        const std::string prefix("http://ns.adobe.com/xap/1.0/\0", 29);
        // Built at its final size: growing it with insert makes GCC 12 at -O2 report a false
        // -Warray-bounds inside the standard library.
        std::vector<std::uint8_t> x(prefix.size() + content.xmp.size());
        std::copy(prefix.begin(), prefix.end(), x.begin());
        std::copy(content.xmp.begin(), content.xmp.end(),
                  x.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
        auto xs = Segment(0xE1, x);
        out.insert(out.end(), xs.begin(), xs.end());
    }
    auto body = TinyJpeg(16, 8);
    // Skips the SOI of the small JPEG, since out already starts with one.
    out.insert(out.end(), body.begin() + 2, body.end());
    return out;
}

StillContent FullContent() {
    StillContent s;
    // The width of 16 and height of 8 match the strip and the frame that BuildStill writes. The
    // texts differ from those in the XMP packet in places, such as the description, so a result
    // can show which block it came from.
    s.ifd0 = {Shorts(0x0100, {16}),
              Shorts(0x0101, {8}),
              Shorts(0x0102, {8, 8, 8}),
              Shorts(0x0103, {1}),
              Shorts(0x0106, {2}),
              Shorts(0x0115, {3}),
              Ascii(0x010e, "A harbour at dusk"),
              Ascii(0x010f, "Canon"),
              Ascii(0x0110, "Test Body"),
              Shorts(0x0112, {6}),
              Rationals(0x011a, {{300, 1}}),
              Rationals(0x011b, {{300, 1}}),
              Shorts(0x0128, {2}),
              Ascii(0x0132, "2024:05:06 07:08:09"),
              Ascii(0x013b, "Ada Artist"),
              Ascii(0x8298, "(c) Ada Artist")};
    // Related values agree: an f-number of 28/10 goes with an aperture value of 3, as 2^(3/2) is
    // about 2.83, and 1/250 s with a shutter value of 8, as 2^-8 is 1/256. The user comment starts
    // with an eight-byte character code, so its text is just "hi".
    s.exif = {Rationals(0x829a, {{1, 250}}),
              Rationals(0x829d, {{28, 10}}),
              Shorts(0x8827, {400}),
              Shorts(0x8830, {2}),
              Longs(0x8832, {400}),
              Longs(0x8833, {400}),
              Bytes(0x9000, 7, {'0', '2', '3', '1'}),
              Ascii(0x9003, "2024:05:06 07:08:09"),
              SRationals(0x9201, {{8, 1}}),
              Rationals(0x9202, {{3, 1}}),
              SRationals(0x9204, {{-1, 3}}),
              Shorts(0x9209, {16}),
              Rationals(0x920a, {{50, 1}}),
              Bytes(0x9286, 7, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'i'}),
              Shorts(0xa001, {1}),
              Longs(0xa002, {16}),
              Longs(0xa003, {8}),
              Rationals(0xa20e, {{4000, 1}}),
              Rationals(0xa20f, {{4000, 1}}),
              Shorts(0xa210, {2}),
              Shorts(0xa401, {0}),
              Shorts(0xa403, {0}),
              Ascii(0xa431, "123456"),
              Ascii(0xa434, "EF 50mm"),
              Rationals(0xa500, {{22, 10}})};
    s.interop = {Ascii(0x0001, "R98"), Bytes(0x0002, 7, {'0', '1', '0', '0'}), Shorts(0x1001, {16}),
                 Shorts(0x1002, {8})};
    // Degrees, minutes and seconds are three separate rationals: 44, 25 and 1467/100 make 44
    // degrees 25 minutes 14.67 seconds north.
    s.gps = {Bytes(0x0000, 1, {2, 3, 0, 0}),
             Ascii(0x0001, "N"),
             Rationals(0x0002, {{44, 1}, {25, 1}, {1467, 100}}),
             Ascii(0x0003, "E"),
             Rationals(0x0004, {{11, 1}, {20, 1}, {3030, 100}}),
             Bytes(0x0005, 1, {0}),
             Rationals(0x0006, {{1203, 10}}),
             Rationals(0x0007, {{7, 1}, {8, 1}, {9, 1}}),
             Ascii(0x0009, "A"),
             Ascii(0x0010, "T"),
             Rationals(0x0011, {{90, 1}}),
             Ascii(0x0012, "WGS-84"),
             Ascii(0x001D, "2024:05:06")};
    // The tags for the thumbnail's offset and length are left out here because BuildStill adds
    // them when thumbnail is true. The resolution of 72 differs from the 300 of IFD0, which tells
    // the two directories apart.
    s.ifd1 = {Shorts(0x0100, {16}),         Shorts(0x0101, {8}),          Shorts(0x0103, {6}),
              Rationals(0x011a, {{72, 1}}), Rationals(0x011b, {{72, 1}}), Shorts(0x0128, {2})};
    s.thumbnail = true;
    // Parentheses give a length and a fill value, so panorama is six ones; braces would make it
    // two items. The lengths bound the indexes that can be read: movie needs at least 128 items
    // for index 127.
    std::vector<std::uint16_t> settings(46, 0), shot(34, 0), panorama(6, 1), movie(131, 0),
        size(4, 16), tag13(4, 7);
    // The first item of these arrays is their size in bytes, as cameras write it.
    settings[0] = 92;
    // Must follow the array's length: 34 items of two bytes make 68, as the 46 items of settings
    // make 92.
    shot[0] = 68;
    settings[3] = 2;
    movie[127] = 4;
    movie[120] = 10, movie[121] = 20;
    std::vector<std::uint32_t> items(29, 0);
    // Index 28 is the last of the 29 items. The maker-note test expects 1234 there, and 4 at index
    // 127 of movie.
    items[28] = 1234;
    // Tag 0x0001 must stay first: the test for another layout replaces makerNote[0] with a single
    // short. The order of the others is free, since WriteIfd sorts them.
    s.makerNote = {Shorts(0x0001, settings), Shorts(0x0004, shot),
                   Shorts(0x0005, panorama), Ascii(0x0009, "Owner Name"),
                   Longs(0x000c, {987654}),  Longs(0x0010, {0x80000001}),
                   Shorts(0x0011, movie),    Shorts(0x0012, size),
                   Shorts(0x0013, tag13),    Bytes(0x0028, 1, std::vector<std::uint8_t>(16, 0xAB)),
                   Longs(0x0034, items),     Ascii(0x0095, "EF50mm f/1.8")};
    // The region's area is in fractions of the stated 16 by 8 pixels: 0.25 by 0.25 is 4 by 2
    // pixels, centred at (8, 4). Items marked as resources hold named fields instead of plain
    // text, which gives the lists nested structures to read.
    s.xmp =
        "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:mwg-rs='http://www.metadataworkinggroup.com/schemas/regions/' "
        "xmlns:stArea='http://ns.adobe.com/xmp/sType/Area#' "
        "xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#' "
        "xmlns:mwg-coll='http://www.metadataworkinggroup.com/schemas/collections/' "
        "xmlns:Iptc4xmpExt='http://iptc.org/std/Iptc4xmpExt/2008-02-29/' xmp:Rating='3'>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>A harbour</rdf:li></rdf:Alt>"
        "</dc:description>"
        "<dc:subject><rdf:Bag><rdf:li>sea</rdf:li><rdf:li>boats</rdf:li></rdf:Bag></dc:subject>"
        "<dc:creator><rdf:Seq><rdf:li>Ada Artist</rdf:li></rdf:Seq></dc:creator>"
        "<dc:rights><rdf:Alt><rdf:li xml:lang='x-default'>(c) Ada</rdf:li></rdf:Alt></dc:rights>"
        "<mwg-coll:Collections><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<mwg-coll:CollectionName>Trips</mwg-coll:CollectionName>"
        "<mwg-coll:CollectionURI>urn:trips</mwg-coll:CollectionURI></rdf:li></rdf:Bag>"
        "</mwg-coll:Collections>"
        "<Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<Iptc4xmpExt:City>Trieste</Iptc4xmpExt:City>"
        "<Iptc4xmpExt:CountryCode>IT</Iptc4xmpExt:CountryCode></rdf:li></rdf:Bag>"
        "</Iptc4xmpExt:LocationCreated>"
        "<mwg-rs:Regions rdf:parseType='Resource'>"
        "<mwg-rs:AppliedToDimensions stDim:w='16' stDim:h='8' stDim:unit='pixel'/>"
        "<mwg-rs:RegionList><rdf:Bag><rdf:li rdf:parseType='Resource'>"
        "<mwg-rs:Name>Ada</mwg-rs:Name><mwg-rs:Type>Face</mwg-rs:Type>"
        "<mwg-rs:Area stArea:x='0.5' stArea:y='0.5' stArea:w='0.25' stArea:h='0.25' "
        "stArea:unit='normalized'/></rdf:li></rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    return s;
}

}  // namespace meridel_test
