// The own XMP reader against Exiv2's toolkit: every packet of the corpus, the sample files and
// the fuzz seeds, and hand-written packets in the RDF forms real packets use, read to the same
// leaves (or refused by both); the reader's refusals of hostile packets.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exiv2/exiv2_runtime.h"
#include "exiv2/xmp_exiv2_decode.h"
#include "meridel_files/file_host.h"
#include "meridel_host/utf.h"
#include "xmp/xmp_codec.h"
#include "xmp/xmp_prefixes.h"
#include "xmp/xmp_reader.h"

namespace {

namespace fs = std::filesystem;
using ipFilesNs::XmpLeaf;

// Renders leaves as text so that two readings compare with one string comparison and a mismatch
// prints readably. A plain leaf gives "a:X = 1", an array "xmp:T [x | e | d]" and an empty array
// "path []". The leaves keep their order, so readers that find the same leaves in another order
// count as different.
std::string Dump(const std::vector<XmpLeaf>& leaves) {
    std::string out;
    for (const auto& leaf : leaves) {
        out += ipHostNs::Utf8FromUtf16(leaf.path) + (leaf.isArray ? " [" : " = ");
        // The separator goes before each value but the first, so an empty value still shows up as
        // a gap between bars.
        for (std::size_t i = 0; i < leaf.values.size(); ++i)
            out += (i ? " | " : "") + ipHostNs::Utf8FromUtf16(leaf.values[i]);
        out += leaf.isArray ? "]\n" : "\n";
    }
    return out;
}

// "" when both readers agree, else what differs.
std::string Difference(const std::string& packet) {
    // Each reader fills its own vector, so neither can see or append to the other's leaves.
    std::vector<XmpLeaf> mine, theirs;
    auto a = ipFilesNs::DecodeXmp(packet, &mine);
    auto b = ipFilesNs::DecodeXmpWithExiv2(packet, &theirs);
    // One reader accepting what the other refuses is a difference in itself, whatever the leaves
    // hold, so it is reported with the message of the side that failed.
    if (a.ok() != b.ok())
        return "reader " + std::string(a.ok() ? "ok" : "failed: " + a.message) + ", Exiv2 " +
               (b.ok() ? "ok" : "failed: " + b.message);
    // Both refused, which counts as agreement. The two error messages are not compared, so an
    // empty result does not prove that the packet was readable.
    if (!a.ok()) return {};
    std::string x = Dump(mine), y = Dump(theirs);
    return x == y ? std::string() : "reader:\n" + x + "Exiv2:\n" + y;
}

// Binary mode keeps the bytes as stored, which matters for packets inside image data. A file that
// cannot be opened gives an empty string, in which the scan finds no packets.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Packets found in raw bytes: from "<?xpacket begin" to its end processing instruction, or
// from "<x:xmpmeta" to its end tag.
void ScanPackets(const std::string& bytes, std::set<std::string>* out) {
    // The two forms overlap on purpose: a wrapped packet is taken once with its processing
    // instructions and once more as the bare x:xmpmeta element inside them, so both shapes reach
    // the readers.
    const std::pair<std::string_view, std::string_view> kForms[] = {
        {"<?xpacket begin", "<?xpacket end"}, {"<x:xmpmeta", "</x:xmpmeta>"}};
    for (const auto& [open, close] : kForms) {
        // The search resumes one byte past the last opening, not past the end of the last packet,
        // so an opening nested in a found packet is tried as well.
        for (std::size_t at = bytes.find(open); at != std::string::npos;
             at = bytes.find(open, at + 1)) {
            auto end = bytes.find(close, at);
            // With no closing text after this opening there is none after a later one either, so
            // the whole form is finished.
            if (end == std::string::npos) break;
            // An end tag is matched whole, so its length is added. The end instruction is matched
            // only by its start, because attributes follow, so its "?>" has to be looked up from
            // there.
            end = close.back() == '>' ? end + close.size() : bytes.find("?>", end);
            if (end == std::string::npos) break;
            // Here end still points at the "?>", and these two bytes belong to the packet. For the
            // end-tag form the closing text has already been counted.
            if (close.back() != '>') end += 2;
            out->insert(bytes.substr(at, end - at));
        }
    }
}

// A directory that does not exist gives an empty list instead of an exception, so a checkout
// without the corpus can still run and let the test skip itself.
std::vector<fs::path> FilesUnder(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    // Directory iteration has no specified order; sorting makes runs visit the files in the same
    // sequence.
    std::sort(files.begin(), files.end());
    return files;
}

// What AllPackets gathers. The union in all removes duplicates across folders, while bySource
// counts per folder, so a packet present in two folders is counted in both and the counts can add
// up to more than all.size().
struct Packets {
    std::set<std::string> all;
    std::size_t corpusFiles = 0;
    std::map<std::string, std::size_t> bySource;  // distinct packets per folder
};

// Every packet the hosts read from the corpus and the sample files, and every packet in their
// bytes and in the fuzz seeds.
Packets AllPackets() {
    Packets out;
    fs::path examples = fs::path(MERIDEL_EXAMPLES_DIR) / "files";
    // The fuzz seeds lie beside the examples directory, not under it, hence the step up to the
    // parent.
    fs::path fuzz = fs::path(MERIDEL_EXAMPLES_DIR).parent_path() / "fuzz" / "corpus";
    const fs::path corpus = MERIDEL_CORPUS_DIR;
    for (const auto& dir : {corpus, examples, fuzz}) {
        std::set<std::string> found;
        for (const auto& path : FilesUnder(dir)) {
            // Fuzz seeds are not opened as files, only scanned as raw bytes below.
            if (dir != fuzz) {
                std::string error;
                // A file that fails to open is passed over here without failing the test; its
                // bytes are still scanned afterwards.
                if (auto file = ipFilesNs::Open(path, {}, &error)) {
                    if (auto packet = file->Metadata()->Packet()) found.insert(*packet);
                }
                // Counts corpus files whether or not they opened, since the number only tells the
                // test if the corpus is there at all.
                if (dir == corpus) ++out.corpusFiles;
            }
            // The scan adds to the same set as the host's packet, so identical bytes from both
            // routes are kept once.
            ScanPackets(ReadAll(path), &found);
        }
        out.bySource[dir == corpus ? "the corpus"
                     : dir == fuzz ? "the fuzz seeds"
                                   : "examples"] = found.size();
        out.all.insert(found.begin(), found.end());
    }
    return out;
}

// A packet with Adobe's old prefix for the basic namespace (xap: for xmp:).
std::string WithOldPrefix(std::string packet) {
    // The declaration, the start tags, the end tags and the attributes have to change together, or
    // the packet would use a prefix it no longer declares. The leading space in the last pair
    // restricts it to attribute names.
    for (auto [from, to] : {std::pair<std::string, std::string>{"xmlns:xmp=", "xmlns:xap="},
                            {"<xmp:", "<xap:"},
                            {"</xmp:", "</xap:"},
                            {" xmp:", " xap:"}}) {
        // Searching again from the same position terminates because the replacement never matches
        // what is searched for. Both prefixes have three letters, so the packet keeps its length.
        for (auto at = packet.find(from); at != std::string::npos; at = packet.find(from, at))
            packet.replace(at, from.size(), to);
    }
    return packet;
}

// Runs each distinct packet through Difference in five forms: as found, with the old prefix, and
// cut at three places. It skips when the corpus folder yields no files, and then the examples and
// fuzz seeds are not compared either.
TEST(XmpReader, ReadsEveryKnownPacketAsExiv2Does) {
    auto packets = AllPackets();
    if (packets.corpusFiles == 0) GTEST_SKIP() << "corpus missing: " << MERIDEL_CORPUS_DIR;
    std::size_t compared = 0, differing = 0;
    // Reports without stopping, so one run lists each packet that differs. The packet is cut to
    // its first 300 bytes in the message, as real ones can be long.
    auto compare = [&](const std::string& packet, const char* form) {
        ++compared;
        std::string diff = Difference(packet);
        if (diff.empty()) return;
        ++differing;
        ADD_FAILURE() << form << " packet of " << packet.size()
                      << " bytes: " << packet.substr(0, 300) << "\n"
                      << diff;
    };
    for (const auto& packet : packets.all) {
        compare(packet, "a");
        compare(WithOldPrefix(packet), "an old-prefix");
        // For a packet of 900 bytes the cuts keep 300, 450 and 899 bytes; the last loses just the
        // final character.
        for (std::size_t cut : {packet.size() / 3, packet.size() / 2, packet.size() - 1})
            compare(packet.substr(0, cut), "a truncated");
    }
    // Guards against a gathering step that quietly finds next to nothing, with which the
    // comparisons above would pass without having tested much.
    EXPECT_GT(packets.all.size(), 50u);
    std::cout << "compared " << compared << " packets (" << packets.all.size() << " distinct:";
    for (const auto& [source, n] : packets.bySource)
        std::cout << " " << n << " from " << source;
    std::cout << "; each also with the old prefix and truncated), " << differing << " differ\n";
}

// Puts the body inside rdf:RDF in a complete packet, with a run of spaces before the end
// instruction like the padding of real packets. Only the x and rdf prefixes are declared here, so
// the body must declare any others it uses.
std::string Wrap(const std::string& body) {
    return "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
           body + "</rdf:RDF></x:xmpmeta>\n" + std::string(200, ' ') + "\n<?xpacket end='w'?>";
}

// Binds xap, not xmp, to the basic namespace, so cases written with xap: also exercise the
// renaming to xmp:. The leading space lets Desc append this directly after an attribute.
constexpr const char* kNs =
    " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xap='http://ns.adobe.com/xap/1.0/'"
    " xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:a='http://example.com/a/'"
    " xmlns:mwg-rs='http://www.metadataworkinggroup.com/schemas/regions/'"
    " xmlns:stArea='http://ns.adobe.com/xmp/sType/Area#'";

// One description with the empty rdf:about. Because that value is the same in each call, several
// of these in one packet describe the same resource and can be merged.
std::string Desc(const std::string& attrs, const std::string& body) {
    return "<rdf:Description rdf:about=''" + std::string(kNs) + " " + attrs + ">" + body +
           "</rdf:Description>";
}

// Widens each byte to one little-endian unit by adding a zero byte, which is right for ASCII
// alone: a multi-byte UTF-8 character would become several units.
std::string Utf16(const std::string& ascii, bool bom) {
    std::string out = bom ? "\xFF\xFE" : "";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Forms the corpus has few of, each read as Exiv2 reads it.
TEST(XmpReader, ReadsRdfFormsAsExiv2Does) {
    // Name and packet pairs. The table mixes forms that are read with forms that are refused and
    // does not say which is which; a case passes when both readers do the same.
    const std::vector<std::pair<const char*, std::string>> kCases = {
        {"attributes and elements", Wrap(Desc("xap:Rating='3' a:X='1'", "<a:Y>2</a:Y>"))},
        {"several descriptions, schemas merged",
         Wrap(Desc("a:X='1'", "") + Desc("xap:Rating='1'", "") + Desc("a:Z='3'", ""))},
        {"nested structures",
         Wrap(Desc("",
                   "<mwg-rs:Regions rdf:parseType='Resource'><mwg-rs:RegionList><rdf:Bag>"
                   "<rdf:li><rdf:Description mwg-rs:Name='Ann'><mwg-rs:Area "
                   "stArea:x='0.5' stArea:y='0.25'/></rdf:Description></rdf:li>"
                   "<rdf:li rdf:parseType='Resource'><mwg-rs:Name>Bob</mwg-rs:Name>"
                   "</rdf:li></rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>"))},
        {"arrays and languages",
         Wrap(Desc("",
                   "<dc:subject><rdf:Bag><rdf:li>k1</rdf:li><rdf:li>k2</rdf:li>"
                   "</rdf:Bag></dc:subject><dc:creator><rdf:Seq><rdf:li>me</rdf:li>"
                   "</rdf:Seq></dc:creator><dc:title><rdf:Alt><rdf:li xml:lang='EN-us'>e"
                   "</rdf:li><rdf:li xml:lang='de'>d</rdf:li><rdf:li xml:lang='x-default'>"
                   "x</rdf:li><rdf:li xml:lang='fr-ca'>f</rdf:li></rdf:Alt></dc:title>"
                   "<a:Alt><rdf:Alt><rdf:li>p</rdf:li><rdf:li xml:lang='en'>q</rdf:li>"
                   "</rdf:Alt></a:Alt><a:Empty><rdf:Bag/></a:Empty><a:EmptySeq><rdf:Seq>"
                   "</rdf:Seq></a:EmptySeq>"))},
        {"rdf:resource, rdf:value and qualifiers",
         Wrap(Desc("",
                   "<a:R rdf:resource='http://example.com/r'/><a:V rdf:parseType="
                   "'Resource'><rdf:value>v</rdf:value><a:q>1</a:q></a:V><a:W><rdf:"
                   "Description><rdf:value>w</rdf:value></rdf:Description></a:W>"
                   "<a:Q><rdf:Bag><rdf:li xml:lang='en'>i</rdf:li><rdf:li>j</rdf:li>"
                   "</rdf:Bag></a:Q><a:E a:f='1' rdf:value='e'/><a:L xml:lang='en'>l</a:L>"))},
        {"old prefixes and namespaces",
         Wrap("<rdf:Description xmlns:xmp2='http://ns.adobe.com/xap/1.0/' xmp2:Rating='2' "
              "xmlns:p='http://purl.org/dc/1.1/' p:format='f'><xmp2:S rdf:parseType="
              "'Resource'><xmp2:f>1</xmp2:f></xmp2:S></rdf:Description>")},
        {"text: whitespace, entities, CDATA, escapes",
         Wrap(Desc("a:A='  a\tb  '",
                   "<a:B>  x  </a:B><a:C>&lt;&amp;&gt;&#65;&#x41;&#x20AC;"
                   "</a:C><a:D><![CDATA[<c>&amp;]]></a:D><a:E/>"))},
        {"repairs", Wrap(Desc("dc:title='t' dc:creator='c' dc:subject='s' exif:UserComment='u'",
                              "<dc:description><rdf:Bag><rdf:li>d</rdf:li><rdf:li/></rdf:Bag>"
                              "</dc:description><dc:rights xml:lang='de'>r</dc:rights>"))},
        {"GPS time stamps given a date",
         Wrap(Desc("exif:GPSTimeStamp='10:00:30.500Z' exif:DateTimeOriginal='2020-01-02T03:04'",
                   ""))},
        {"GPS time stamp without a zone, date digitised",
         Wrap(Desc("exif:GPSTimeStamp='T1:2' exif:DateTimeDigitized='2021'", ""))},
        {"GPS time stamp with a zone", Wrap(Desc("exif:GPSTimeStamp='10:00:00-05:30' "
                                                 "exif:DateTimeOriginal='2020-01-02'",
                                                 ""))},
        {"GPS time stamps left alone",
         Wrap(Desc("exif:GPSTimeStamp='10:00:00Z' exif:DateTimeOriginal='2020:01:02 03:04:05'",
                   ""))},
        {"an old instance ID",
         Wrap("<rdf:Description rdf:about='uuid:faf5bdd5-ba3d-11da-ad31-d33d75182f1b'"
              " xmlns:a='http://example.com/a/' a:X='1'/>")},
        {"no x:xmpmeta", "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
                             Desc("a:X='1'", "") + "</rdf:RDF>"},
        {"a BOM and trailing NULs",
         "\xEF\xBB\xBF" + Wrap(Desc("a:X='1'", "")) + std::string(4, '\0')},
        {"no RDF", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"},
        {"empty", ""},
        {"a mismatched about", Wrap("<rdf:Description rdf:about='a' xmlns:a='http://e/a/' "
                                    "a:X='1'/><rdf:Description rdf:about='b' "
                                    "xmlns:a='http://e/a/' a:Y='1'/>")},
        {"a duplicate property", Wrap(Desc("", "<a:X>1</a:X><a:X>2</a:X>"))},
        {"mixed content", Wrap(Desc("", "<a:X>t<a:Y>1</a:Y></a:X>"))},
        {"parseType Literal", Wrap(Desc("", "<a:X rdf:parseType='Literal'>t</a:X>"))},
        {"a misplaced rdf:li", Wrap(Desc("", "<rdf:li>1</rdf:li>"))},
        {"malformed XML", Wrap(Desc("", "<a:X>1</a:Y>"))},
        {"junk after the packet", Wrap(Desc("a:X='1'", "")) + "junk"},
        {"a document type", "<!DOCTYPE x>" + Wrap(Desc("a:X='1'", ""))},
        {"RDF by the rdf prefix, in another namespace",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://example.com/no-rdf/'>" +
             Desc("a:X='1'", "<a:B><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></a:B>") +
             "</rdf:RDF></x:xmpmeta>"},
        {"RDF's namespace under another prefix",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><r:RDF xmlns:r='http://www.w3.org/1999/02/"
         "22-rdf-syntax-ns#'><r:Description xmlns:a='http://e/a/' a:X='1'/></r:RDF></x:xmpmeta>"},
        {"comments and processing instructions",
         Wrap(Desc("a:X='1'", "<!-- c --><?pi x?><a:Y>2<!-- c --></a:Y>") + "<!-- c -->")},
        {"a typed node in no namespace", Wrap(Desc("", "<a:T><Thing a:f='1'/></a:T>"))},
        {"rdf:about with rdf:ID", Wrap("<rdf:Description rdf:about='' rdf:ID='i' "
                                       "xmlns:a='http://e/a/' a:X='1'/>")},
        {"a named child of an array",
         Wrap(Desc("", "<a:B><rdf:Bag a:f='1'><rdf:li>1</rdf:li></rdf:Bag></a:B>"))},
    };
    // EXPECT and not ASSERT, so one failing form does not hide those after it.
    for (const auto& [name, packet] : kCases)
        EXPECT_EQ(Difference(packet), "") << name;
}

// Decodes a packet that is meant to be valid. A failure is recorded but does not stop the calling
// test, so callers that index into the result check its size first.
std::vector<XmpLeaf> Read(const std::string& packet) {
    std::vector<XmpLeaf> leaves;
    EXPECT_TRUE(ipFilesNs::DecodeXmp(packet, &leaves).ok());
    return leaves;
}

// UTF-16 and UTF-32 packets, which Exiv2 refuses, are read as the UTF-8 they convert to,
// whether a byte-order mark or only their zero bytes tell the encoding, whatever encoding the
// packet's XML declaration names.
TEST(XmpReader, ReadsUtf16AndUtf32Packets) {
    // The same text, naming UTF-16, goes into the UTF-32 packets too, which shows that the bytes
    // and not the declaration decide there. It holds a two-byte and a four-byte character to
    // exercise more than ASCII.
    const std::string text = "<?xml version='1.0' encoding='UTF-16'?>" +
                             Wrap(Desc("a:X='1'", "<a:T>caf\xC3\xA9 \xF0\x9F\x93\xB7</a:T>"));
    // The UTF-8 text as code points, then in each encoding.
    std::u32string points;
    // A small UTF-8 decoder that relies on the text above being well formed; it checks neither
    // continuation bytes nor the end of the string.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. So C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            v = (v << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(v);
        i += n;
    }
    // Writes the code points in units of width bytes, 2 for UTF-16 and 4 for UTF-32, in either
    // byte order.
    auto encode = [&](int width, bool big, bool bom) {
        std::string out;
        auto put = [&](std::uint32_t unit) {
            for (int k = 0; k < width; ++k) {
                // Big-endian takes the highest byte first: with width 4 the shifts run 24, 16, 8,
                // 0, and little-endian runs them the other way round.
                const int shift = big ? 8 * (width - 1 - k) : 8 * k;
                out.push_back(static_cast<char>((unit >> shift) & 0xFF));
            }
        };
        // The mark is an ordinary unit written in the chosen order, so it comes out as FF FE or FE
        // FF in UTF-16.
        if (bom) put(0xFEFF);
        for (char32_t c : points) {
            // Code points above 0xFFFF need a surrogate pair in UTF-16. For U+1F4F7 the remainder
            // is 0xF4F7, whose upper bits give D83D and whose lower ten bits give DCF7. UTF-32
            // writes the value as it is.
            if (width == 2 && c > 0xFFFF) {
                put(0xD800 + ((c - 0x10000) >> 10));
                put(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                put(c);
            }
        }
        return out;
    };
    const std::string expected = "a:X = 1\na:T = caf\xC3\xA9 \xF0\x9F\x93\xB7\n";
    const struct {
        const char* what;
        std::string packet;
    } cases[] = {
        {"UTF-16LE with a mark", encode(2, false, true)},
        {"UTF-16BE with a mark", encode(2, true, true)},
        {"UTF-16LE without a mark", encode(2, false, false)},
        {"UTF-16BE without a mark", encode(2, true, false)},
        {"UTF-32LE with a mark", encode(4, false, true)},
        {"UTF-32BE without a mark", encode(4, true, false)},
    };
    for (const auto& c : cases) {
        std::vector<XmpLeaf> leaves;
        const auto status = ipFilesNs::DecodeXmp(c.packet, &leaves);
        ASSERT_TRUE(status.ok()) << c.what << ": " << status.message;
        EXPECT_EQ(Dump(leaves), expected) << c.what;
    }
    // Cut in the middle of a unit, and with a lone surrogate: read, never outside the bytes.
    std::string cut = encode(2, false, true);
    // Removes half of the last unit, the closing ">" of the end instruction. The decode is
    // expected to refuse such a packet, not to read the missing byte.
    cut.pop_back();
    std::vector<XmpLeaf> leaves;
    EXPECT_FALSE(ipFilesNs::DecodeXmp(cut, &leaves).ok());
    std::string lone = Utf16(Wrap(Desc("", "<a:T>x</a:T>")), true);
    // The length is given explicitly because the pattern contains zero bytes, at which a plain C
    // string would end.
    const auto x = lone.find(std::string(">\0x\0<", 5));  // the element's text
    ASSERT_NE(x, std::string::npos);
    // Skips the two bytes of ">" to overwrite the unit of "x" with D800, stored low byte first. No
    // low surrogate follows, since the next unit is "<".
    lone.replace(x + 2, 2, std::string("\x00\xD8", 2));  // a high surrogate alone
    leaves.clear();
    ASSERT_TRUE(ipFilesNs::DecodeXmp(lone, &leaves).ok());
    // The lone surrogate comes back as U+FFFD, and the rest of the packet is still read.
    EXPECT_EQ(Dump(leaves), "a:T = \xEF\xBF\xBD\n");
}

// The names and orders the reader gives, stated (the differential tests would not see a fault
// both readers share).
TEST(XmpReader, NamesByKnownPrefixAndOrdersAlternatives) {
    auto leaves = Read(
        Wrap("<rdf:Description xmlns:xap='http://ns.adobe.com/xap/1.0/' xap:Rating='2' "
             "xmlns:u='http://example.com/u/' u:X='1'><xap:T><rdf:Alt><rdf:li xml:lang='de'>d"
             "</rdf:li><rdf:li xml:lang='x-default'>x</rdf:li><rdf:li xml:lang='en-GB'>e</rdf:li>"
             "</rdf:Alt></xap:T></rdf:Description>"));
    // Three rules show here: xap: is renamed to xmp:, properties are grouped by schema although
    // u:X stands before xap:T in the packet, and alternatives are ordered x-default, then English,
    // then the rest.
    EXPECT_EQ(Dump(leaves), "xmp:Rating = 2\n<xmpalt>xmp:T [x | e | d]\nu:X = 1\n");
}

// Where Exiv2 loses a value, the reader keeps it: Exiv2 takes a text starting "type=" as
// a container's declaration (the text is lost, an unknown type refuses the whole packet).
TEST(XmpReader, KeepsTextsExiv2TakesForDeclarations) {
    auto leaves = Read(Wrap(Desc("a:T='type=Bag x' a:U='type=foo y'", "")));
    EXPECT_EQ(Dump(leaves), "a:T = type=Bag x\na:U = type=foo y\n");
}

// A packet that declares Latin-1 is read as Latin-1 (Exiv2 gives its bytes encoded twice).
TEST(XmpReader, ReadsTheDeclaredEncoding) {
    auto leaves = Read(
        "<?xml version='1.0' encoding='ISO-8859-1'?><x:xmpmeta "
        "xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
        Desc("a:X='caf\xE9'", "") + "</rdf:RDF></x:xmpmeta>");
    // Stops the test here when the leaf is missing, as the next line indexes into the vector.
    ASSERT_EQ(leaves.size(), 1u);
    // The byte E9 followed by a quote is not valid UTF-8, so this value can only come from
    // honouring the declaration.
    EXPECT_EQ(leaves[0].values, std::vector<std::u16string>{u"caf\u00E9"});
}

// Checks three refusals: nesting beyond kMaxXmpDepth, entities that expand into one another, and a
// document type that points to a local file. Packets nested a little less deeply must still be
// read, so the limit is tested from both sides.
TEST(XmpReader, RefusesHostilePackets) {
    std::string deepBody;
    // The margin of ten, here and in the accepted case below, leaves room for the wrapping
    // elements, so the test does not depend on whether they count towards the depth.
    for (int i = 0; i < ipFilesNs::kMaxXmpDepth + 10; ++i)
        deepBody += "<a:S rdf:parseType='Resource'>";
    deepBody += "<a:X>1</a:X>";
    for (int i = 0; i < ipFilesNs::kMaxXmpDepth + 10; ++i)
        deepBody += "</a:S>";
    const std::string deep = Wrap(Desc("", deepBody));
    // Each entity repeats the one before ten times: a is 10 characters, b 100, c 1,000, d 10,000
    // and e 100,000. Eight uses of e would make a value of 800,000 characters from a packet of
    // well under a few kilobytes.
    const std::string laughs =
        "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'>"
        "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
        "]>" +
        Wrap(Desc("a:X='&e;&e;&e;&e;&e;&e;&e;&e;'", ""));
    const std::string external = "<!DOCTYPE x SYSTEM '/etc/passwd'>" + Wrap(Desc("a:X='1'", ""));
    for (const std::string* packet : {&deep, &laughs, &external}) {
        std::vector<XmpLeaf> leaves;
        EXPECT_FALSE(ipFilesNs::DecodeXmp(*packet, &leaves).ok());
        // A refused packet must leave no partial result behind for the caller to use.
        EXPECT_TRUE(leaves.empty());
    }
    // Just inside the limit reads.
    std::string within;
    for (int i = 0; i < ipFilesNs::kMaxXmpDepth - 10; ++i)
        within += "<a:S rdf:parseType='Resource'>";
    within += "<a:X>1</a:X>";
    for (int i = 0; i < ipFilesNs::kMaxXmpDepth - 10; ++i)
        within += "</a:S>";
    auto leaves = Read(Wrap(Desc("", within)));
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].values, std::vector<std::u16string>{u"1"});
}

// Many siblings, many items and many values of one structure read in one pass each (a
// quadratic step would make this test time out, not fail).
TEST(XmpReader, ReadsLargePackets) {
    // Builds 20,000 differently named properties and an alternative array of 20,000 empty items,
    // which go into a single description.
    std::string props, items, values;
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        props += "<a:P" + std::to_string(i) + ">v</a:P" + std::to_string(i) + ">";
        items += "<rdf:li></rdf:li>";
    }
    auto leaves =
        Read(Wrap(Desc("", props + "<dc:title><rdf:Alt>" + items + "</rdf:Alt></dc:title>")));
    // One leaf for each property and one for dc:title, which is kept as a leaf even though its
    // items are dropped.
    ASSERT_EQ(leaves.size(), static_cast<std::size_t>(kCount) + 1);
    EXPECT_EQ(ipHostNs::Utf8FromUtf16(leaves.back().path), "<xmpalt>dc:title");
    EXPECT_TRUE(leaves.back().values.empty());  // empty texts without a language go
}

// Every truncation of a packet, read by both: the same leaves or both refuse (and under the
// sanitizers, no read outside the bytes).
TEST(XmpReader, ReadsTruncatedPacketsAsExiv2Does) {
    std::string packet =
        Wrap(Desc("xap:Rating='3'",
                  "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>t</rdf:li></rdf:Alt>"
                  "</dc:title><a:S rdf:parseType='Resource'><a:f>&#x41;&amp;</a:f></a:S>"));
    // Steps by three bytes, starting with the empty input, so cuts fall inside tags, attribute
    // values, entities and the trailing padding. The complete packet is not among them.
    for (std::size_t n = 0; n < packet.size(); n += 3) {
        std::string cut(packet.data(), n);  // its own allocation, so ASan sees the end
        EXPECT_EQ(Difference(cut), "") << "first " << n << " bytes";
    }
}

// The prefixes the reader names known namespaces by are Exiv2's.
TEST(XmpReader, KnownPrefixesAreExiv2s) {
    // Each packet binds the made-up prefix zq to one known namespace. Exiv2 must then name the
    // property by its own prefix, for example xmp:P, and the reader's table must give that same
    // prefix.
    for (const auto& ns : ipFilesNs::XmpKnownNamespaces()) {
        std::string packet =
            Wrap("<rdf:Description xmlns:zq='" + std::string(ns.uri) + "' zq:P='1'/>");
        // Exiv2 cannot take the XML namespace as a schema's (xml:lang on a description is), and
        // trying would register it under the packet's prefix for the rest of the process.
        if (ns.prefix == "xml") continue;
        std::vector<XmpLeaf> leaves;
        auto status = ipFilesNs::DecodeXmpWithExiv2(packet, &leaves);
        ASSERT_TRUE(status.ok()) << ns.uri;
        ASSERT_EQ(leaves.size(), 1u) << ns.uri;
        EXPECT_EQ(ipHostNs::Utf8FromUtf16(leaves[0].path), std::string(ns.prefix) + ":P");
        EXPECT_EQ(ipFilesNs::XmpKnownPrefix(ns.uri), ns.prefix);
    }
    // The namespace is also recognised without its final slash, while an unknown one gives an
    // empty prefix.
    EXPECT_EQ(ipFilesNs::XmpKnownPrefix("http://ns.adobe.com/xap/1.0"), "xmp");
    EXPECT_EQ(ipFilesNs::XmpKnownPrefix("http://example.com/unknown/"), "");
    // Covers the XML namespace, which the loop passes over, in the place where it does occur: as
    // xml:lang on a description.
    EXPECT_EQ(Difference(Wrap("<rdf:Description xml:lang='en' xmlns:a='http://e/a/' a:X='1'/>")),
              "");
}

}  // namespace
