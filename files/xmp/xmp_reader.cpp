#include "xmp/xmp_reader.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "meridel_host/utf.h"
#include "xmp/rdf_reader.h"
#include "xmp/xml_tree.h"
#include "xmp/xmp_prefixes.h"
#include "xmp/xmp_touch_ups.h"

namespace ipFilesNs {
namespace {

using namespace xmpRead;

// Exiv2 keeps a language alternative's texts in a map ordered by this (longer languages first,
// then by descending letters, case ignored).
struct LangOrder {
    bool operator()(const std::string& a, const std::string& b) const {
        // Gives the order x-default, en-US, fr, en. Languages that differ in case alone are equal,
        // so they share one map entry.
        if (a.size() != b.size()) return a.size() > b.size();
        for (std::size_t i = 0; i < a.size(); ++i) {
            int x = std::tolower(static_cast<unsigned char>(a[i]));
            int y = std::tolower(static_cast<unsigned char>(b[i]));
            if (x != y) return x > y;
        }
        return false;
    }
};

XmpForm FormOf(std::uint32_t options) {
    if (options & kStruct) return XmpForm::Struct;
    if (!(options & kArray)) return XmpForm::None;
    if (options & kAlternate) return XmpForm::Alt;
    return (options & kOrdered) ? XmpForm::Seq : XmpForm::Bag;
}

// Writes a node and, if it is a container, its descendants after it. A Seq of structures at
// Xmp.xmpMM.History gives that key, then Xmp.xmpMM.History[1], then
// Xmp.xmpMM.History[1]/stEvt:action and so on. Qualifiers get no records; they just affect which
// branch an array takes.
void Emit(const PropNode& n, const std::string& key, std::vector<XmpRecord>* out) {
    XmpRecord r;
    r.key = key;
    r.form = FormOf(n.options);
    if (n.options & kAltText) {
        // The toolkit's walk visits the array's own qualifiers, then each item and its
        // qualifiers: anything but an item and its language where an item is due is refused.
        if (!n.qualifiers.empty()) throw RdfError{"a language alternative with qualifiers"};
        std::map<std::string, std::string, LangOrder> texts;
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            const PropNode& item = n.children[i];
            // The last item may carry further qualifiers, since no item is due after it.
            if ((item.options & kComposite) || !(item.options & kHasLang) ||
                (i + 1 < n.children.size() && item.qualifiers.size() > 1))
                throw RdfError{"a language alternative's item is not a text with a language"};
            // A language that comes twice keeps its place and takes the later text.
            texts[item.qualifiers.front().value] = item.value;
        }
        r.kind = XmpRecord::Kind::LangAlt;
        if (auto def = texts.find("x-default"); def != texts.end()) r.values.push_back(def->second);
        for (const auto& [lang, text] : texts)
            if (lang != "x-default") r.values.push_back(text);
        out->push_back(std::move(r));
        return;
    }
    // An array of plain texts becomes one record holding its values. A qualifier on the array or
    // on an item, or a composite item, sends it to the container branch, where the items get
    // records of their own.
    if ((n.options & kArray) && n.qualifiers.empty()) {
        bool simple = true;
        for (const auto& item : n.children)
            if ((item.options & kComposite) || !item.qualifiers.empty()) simple = false;
        if (simple) {
            r.kind = XmpRecord::Kind::Array;
            for (const auto& item : n.children)
                if (!item.value.empty()) r.values.push_back(item.value);  // as Exiv2 reads them
            out->push_back(std::move(r));
            return;
        }
    }
    if (n.options & kComposite) {
        r.kind = XmpRecord::Kind::Container;
        out->push_back(std::move(r));
        long index = 0;
        for (const auto& child : n.children) {
            // Items count from 1. Field names below the top level keep the packet's last-declared
            // prefix, unlike the start of the key, which takes the known one.
            if (child.name == "[]")
                Emit(child, key + "[" + std::to_string(++index) + "]", out);
            else
                Emit(child, key + "/" + child.name, out);
        }
        return;
    }
    r.kind = XmpRecord::Kind::Text;
    r.values.push_back(n.value);
    out->push_back(std::move(r));
}

// The toolkit reads "&#x" with two hex digits as a control character and makes it a space
// (a tab, line feed and carriage return stay); trailing NULs are padding.
std::string Prepared(std::string_view packet) {
    while (!packet.empty() && packet.back() == '\0')
        packet.remove_suffix(1);
    std::string out;
    out.reserve(packet.size());
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (std::size_t i = 0; i < packet.size(); ++i) {
        // Matches six characters: "a&#x1F;b" becomes "a b", while &#x0A; stays for the parser to
        // resolve. The value isn't checked further, so &#x41; becomes a space as well.
        if (packet[i] == '&' && i + 5 < packet.size() && packet[i + 1] == '#' &&
            packet[i + 2] == 'x' && hex(packet[i + 3]) && hex(packet[i + 4]) &&
            packet[i + 5] == ';') {
            int v = std::stoi(std::string(packet.substr(i + 3, 2)), nullptr, 16);
            if (v != 0x09 && v != 0x0A && v != 0x0D) {
                out += ' ';
                i += 5;
                continue;
            }
        }
        out += packet[i];
    }
    return out;
}

// A packet in UTF-16 or UTF-32, told by its byte-order mark or else by the zero bytes around its
// first character (XMP starts with '<' or the mark), as UTF-8; nullopt for any other packet. A
// unit that is no character (a lone surrogate, beyond U+10FFFF) becomes U+FFFD.
std::optional<std::string> Utf8OfWidePacket(std::string_view p) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    auto starts = [&](std::initializer_list<unsigned> bytes) {
        if (p.size() < bytes.size()) return false;
        std::size_t i = 0;
        for (unsigned b : bytes)
            if (at(i++) != b) return false;
        return true;
    };
    int width = 0;
    bool big = false;
    std::size_t skip = 0;
    if (starts({0x00, 0x00, 0xFE, 0xFF})) {
        width = 4, big = true, skip = 4;
    } else if (starts({0xFF, 0xFE, 0x00, 0x00})) {
        width = 4, big = false, skip = 4;
    } else if (starts({0xFE, 0xFF})) {
        width = 2, big = true, skip = 2;
    } else if (starts({0xFF, 0xFE})) {
        width = 2, big = false, skip = 2;
    } else if (starts({0x00, 0x00, 0x00, '<'})) {
        width = 4, big = true;
    } else if (starts({'<', 0x00, 0x00, 0x00})) {
        width = 4, big = false;
    } else if (starts({0x00, '<'})) {
        width = 2, big = true;
    } else if (starts({'<', 0x00})) {
        width = 2, big = false;
    } else {
        return std::nullopt;
    }
    auto unit = [&](std::size_t i) -> std::uint32_t {
        std::uint32_t v = 0;
        for (int k = 0; k < width; ++k) {
            const std::uint32_t b = at(i + static_cast<std::size_t>(k));
            v |= big ? b << (8 * (width - 1 - k)) : b << (8 * k);
        }
        return v;
    };
    std::string out;
    out.reserve(p.size() / static_cast<std::size_t>(width));
    const std::size_t w = static_cast<std::size_t>(width);
    for (std::size_t i = skip; i + w <= p.size(); i += w) {
        std::uint32_t c = unit(i);
        if (width == 2 && c >= 0xD800 && c <= 0xDBFF && i + 2 * w <= p.size()) {
            const std::uint32_t low = unit(i + w);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += w;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        ipHostNs::AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

}  // namespace

Status ReadXmpRecords(std::string_view packet, std::vector<XmpRecord>* records) {
    if (packet.empty()) return Status::Ok();
    try {
        // UTF-16 and UTF-32 packets are read as the UTF-8 they convert to (Exiv2 refuses them,
        // and its toolkit cannot rewrite them: an edit of one is refused by the writer).
        const std::optional<std::string> wide = Utf8OfWidePacket(packet);
        std::string text = Prepared(wide ? std::string_view(*wide) : packet);
        // Any other packet with a NUL in its first bytes is in no encoding the reader knows.
        if (!wide && text.size() >= 2 &&
            (text.compare(0, 2, "\xFE\xFF") == 0 || text.compare(0, 2, "\xFF\xFE") == 0 ||
             text.substr(0, 4).find('\0') != std::string::npos))
            return Status::Error("the XMP packet is not in UTF-8");
        XmlNode document;
        XmlPrefixes prefixes;
        const char* error = nullptr;
        if (!ParseXmlTree(text, &document, &prefixes, &error, wide ? "UTF-8" : nullptr))
            return Status::Error(error);
        const XmlNode* rdf = FindRdf(document);
        if (rdf == nullptr) return Status::Ok();
        PropTree tree;
        ReadRdf(*rdf, &tree);
        TouchUp(&tree, prefixes);
        for (const auto& schema : tree.schemas) {
            std::string prefix(XmpKnownPrefix(schema.uri));
            if (prefix.empty()) {
                auto it = prefixes.find(schema.uri);
                prefix = it != prefixes.end() ? it->second : std::string("_dflt");
            }
            for (const auto& prop : schema.node.children)
                Emit(prop, "Xmp." + prefix + "." + prop.local, records);
        }
        return Status::Ok();
    } catch (const RdfError& e) {
        records->clear();
        return Status::Error(std::string("the XMP packet is not RDF the XMP model reads: ") +
                             e.what);
    } catch (const std::bad_alloc&) {
        records->clear();
        return Status::Error("the XMP packet is too large to read");
    }
}

}  // namespace ipFilesNs
