/*
 * Builds a new XMP packet from a list of leaves (a path with its values) while carrying over the
 * properties that are not being rewritten. One EncodeXmp plans the change from the metadata object
 * and passes it to the other, which decodes the original, erases the affected properties, adds
 * them back from the leaves and serialises the result. On the way, leaf paths are parsed into
 * components, and these are joined into Exiv2 keys. LearnXmpNamespaces stands apart from that
 * path: it has the toolkit register the namespaces a packet declares.
 */
#include "exiv2/xmp_encoder.h"

#include <exiv2/exiv2.hpp>
#include <map>

#include "exiv2/exiv2_runtime.h"
#include "meridel_host/utf.h"
#include "xmp/xmp_records.h"
#include "xmp/xmp_room.h"

namespace ipFilesNs {

namespace {

// One step of a leaf path: a qualified name, perhaps with a container marker, or an array item. An
// item number of 0 marks a named step, which is what KeyOf and the container loop test for.
struct ParsedComponent {
    std::u16string marker;  // "<xmpbag>", ..., or empty
    std::string name;       // qualified name, empty for an item
    long item = 0;
};

// Splits a path at its slashes and skips empty components.
// "<xmpseq>xmpMM:History/{uint=0x0001}/stEvt:action" gives a name with the marker <xmpseq>, then
// item 1, then a plain name. It fails on an unclosed marker or selector, a name without a colon, a
// path with no components, or one that starts with an item; out may then hold the steps parsed so
// far.
bool ParseLeafPath(std::u16string_view path, std::vector<ParsedComponent>* out) {
    std::size_t i = 0;
    while (i <= path.size()) {
        auto slash = path.find(u'/', i);
        if (slash == std::u16string_view::npos) slash = path.size();
        std::u16string_view c = path.substr(i, slash - i);
        i = slash + 1;
        if (c.empty()) {
            if (slash >= path.size()) break;
            continue;
        }
        ParsedComponent pc;
        if (c.starts_with(u"{")) {
            auto eq = c.find(u'=');
            if (eq == std::u16string_view::npos || c.back() != u'}') return false;
            std::string digits = ipHostNs::Utf8FromUtf16(c.substr(eq + 1, c.size() - eq - 2));
            try {
                // Base 0 lets the digits choose their radix: "{uint=0x000a}" leaves "0x000a",
                // which is item 10. Text that is no number, or one too large for a long, throws
                // and refuses the path.
                pc.item = std::stol(digits, nullptr, 0);
            } catch (...) {
                return false;
            }
            if (pc.item <= 0) return false;
        } else {
            if (c.starts_with(u"<")) {
                auto close = c.find(u'>');
                if (close == std::u16string_view::npos) return false;
                pc.marker = std::u16string(c.substr(0, close + 1));
                c = c.substr(close + 1);
            }
            pc.name = ipHostNs::Utf8FromUtf16(c);
            if (pc.name.find(':') == std::string::npos) return false;
        }
        out->push_back(std::move(pc));
        if (slash >= path.size()) break;
    }
    return !out->empty() && out->front().item == 0;
}

// Joins the first count components into an Exiv2 key, so a smaller count gives the key of an
// enclosing container. Only the first name has its colon turned into a dot: xmpMM:History, item 1,
// stEvt:action becomes Xmp.xmpMM.History[1]/stEvt:action. The first component must be a name with
// a colon, which ParseLeafPath ensures.
std::string KeyOf(const std::vector<ParsedComponent>& cs, std::size_t count) {
    std::string key;
    for (std::size_t i = 0; i < count; ++i) {
        if (cs[i].item > 0) {
            key += "[" + std::to_string(cs[i].item) + "]";
        } else if (i == 0) {
            auto colon = cs[0].name.find(':');
            key = "Xmp." + cs[0].name.substr(0, colon) + "." + cs[0].name.substr(colon + 1);
        } else {
            key += "/" + cs[i].name;
        }
    }
    return key;
}

// No marker and <xmpstruct> both give xaNone, which the container loop in EncodeXmp takes to mean
// a struct.
Exiv2::XmpValue::XmpArrayType ArrayTypeOf(const std::u16string& marker) {
    if (marker == u"<xmpbag>") return Exiv2::XmpValue::xaBag;
    if (marker == u"<xmpseq>") return Exiv2::XmpValue::xaSeq;
    if (marker == u"<xmpalt>") return Exiv2::XmpValue::xaAlt;
    return Exiv2::XmpValue::xaNone;
}

// The key's top-level name in the leaves' form, without its marker ("dc:subject").
std::string TopOfKey(const std::string& key) {
    std::vector<XmpKeyStep> steps;
    if (!SplitXmpKey(key, &steps)) {
        // A qualifier key: strip from the first '/'
        auto dot = key.find('.', 4);
        if (dot == std::string::npos) return {};
        // Offset 4 skips "Xmp.". For Xmp.dc.title/?xml:lang the dot is at 6 and the end at 12,
        // which gives "dc:title"; with no '/' or '[' the name runs to the end of the key.
        auto end = key.find_first_of("/[", dot + 1);
        return key.substr(4, dot - 4) + ":" + key.substr(dot + 1, end - dot - 1);
    }
    return steps.front().name;
}

std::string StripMarker(const std::u16string& top) {
    auto close = top.find(u'>');
    return ipHostNs::Utf8FromUtf16(top.starts_with(u"<") && close != std::u16string::npos
                                       ? std::u16string_view(top).substr(close + 1)
                                       : std::u16string_view(top));
}

}  // namespace

// The text scan is only a filter: it collects prefix and URI pairs, and the packet is decoded only
// when the library has no prefix for at least one of the URIs. Packets without declarations return
// before the lock is taken.
void LearnXmpNamespaces(std::string_view packet) {
    std::vector<std::pair<std::string, std::string>> declared;  // prefix, URI
    constexpr std::string_view kXmlns = "xmlns:";
    for (std::size_t at = packet.find(kXmlns); at != std::string_view::npos;
         at = packet.find(kXmlns, at + kXmlns.size())) {
        std::size_t p = at + kXmlns.size();
        std::size_t name = p;
        while (p < packet.size() && packet[p] != '=' && packet[p] != ' ' && packet[p] != '>')
            ++p;
        const std::string prefix(packet.substr(name, p - name));
        while (p < packet.size() && (packet[p] == ' ' || packet[p] == '='))
            ++p;
        if (prefix.empty() || p >= packet.size() || (packet[p] != '"' && packet[p] != '\''))
            continue;
        const char quote = packet[p];
        const std::size_t close = packet.find(quote, p + 1);
        if (close == std::string_view::npos) break;
        const std::string uri(packet.substr(p + 1, close - p - 1));
        if (!uri.empty()) declared.emplace_back(prefix, uri);
    }
    if (declared.empty()) return;
    // Initialisation comes before the lock, because LockXmpToolkit itself registers prefixes with
    // the library.
    EnsureExiv2();
    auto xmpLock = LockXmpToolkit();
    bool unknown = false;
    for (const auto& [prefix, uri] : declared) {
        try {
            unknown = unknown || Exiv2::XmpProperties::prefix(uri).empty();
        } catch (...) {
            unknown = true;
        }
    }
    if (!unknown) return;
    // The toolkit's own parse registers them as it registers a file's namespaces (the URI
    // kept as the packet writes it).
    try {
        Exiv2::XmpData scratch;
        (void)Exiv2::XmpParser::decode(scratch, std::string(packet));
    } catch (...) {
    }
}

// A property named in rewrite is replaced by its leaves, or removed when it has none; leaves of
// other properties are ignored. The names are matched without their marker against the decoded
// keys, and as XmpTopName gives them against the leaves. On an error, packet is left as it was.
Status EncodeXmp(std::string_view original, const std::set<std::u16string>& rewrite,
                 const std::vector<XmpLeaf>& leaves, std::string* packet) {
    if (rewrite.empty()) {
        // Nothing to change: the packet stays byte for byte.
        *packet = std::string(original);
        return Status::Ok();
    }
    EnsureExiv2();
    auto xmpLock = LockXmpToolkit();
    try {
        Exiv2::XmpData data;
        // A packet that fails to decode ends the call, since encoding from empty data would lose
        // the properties that were to be kept. An empty original simply starts with no properties.
        if (!original.empty() && Exiv2::XmpParser::decode(data, std::string(original)) != 0)
            return Status::Error("the XMP packet could not be parsed");
        std::set<std::string> rewriteNames;
        for (const auto& top : rewrite)
            rewriteNames.insert(StripMarker(top));
        // Languages of the alternatives being rewritten, to keep them on their items.
        std::map<std::string, std::vector<std::string>> languages;
        for (auto it = data.begin(); it != data.end();) {
            if (rewriteNames.count(TopOfKey(it->key())) != 0) {
                if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&it->value())) {
                    auto& langs = languages[it->key()];
                    // Leaf values are later paired with these languages by position, so x-default
                    // leads. With x-default, de-DE and fr-FR collected, value 0 is written as
                    // x-default and value 2 as fr-FR. They must be collected before the erase,
                    // which destroys the value.
                    langs.push_back("x-default");
                    for (const auto& entry : alt->value_)
                        if (entry.first != "x-default") langs.push_back(entry.first);
                }
                it = data.erase(it);
            } else {
                ++it;
            }
        }
        std::set<std::string> made;
        for (const auto& leaf : leaves) {
            if (rewrite.count(XmpTopName(leaf.path)) == 0) continue;
            std::vector<ParsedComponent> cs;
            if (!ParseLeafPath(leaf.path, &cs))
                return Status::Error("XMP property " + ipHostNs::Utf8FromUtf16(leaf.path) +
                                     " has no form an XMP packet can hold");
            // Containers along the way, each made once.
            for (std::size_t i = 0; i + 1 < cs.size(); ++i) {
                if (cs[i].item > 0) continue;
                std::string key = KeyOf(cs, i + 1);
                if (!made.insert(key).second) continue;
                Exiv2::XmpTextValue container;
                auto kind = ArrayTypeOf(cs[i].marker);
                if (kind != Exiv2::XmpValue::xaNone)
                    container.setXmpArrayType(kind);
                else
                    container.setXmpStruct();
                // add stores a copy of the value, so the local container may go out of scope.
                data.add(Exiv2::XmpKey(key), &container);
            }
            std::string key = KeyOf(cs, cs.size());
            const auto& last = cs.back();
            if (leaf.isArray || (!last.marker.empty() && last.marker != u"<xmpstruct>")) {
                if (last.marker == u"<xmpalt>") {
                    Exiv2::LangAltValue alt;
                    auto langs = languages[key];
                    for (std::size_t k = 0; k < leaf.values.size(); ++k) {
                        std::string lang =
                            k < langs.size() ? langs[k] : (k == 0 ? "x-default" : "");
                        if (lang.empty()) continue;
                        alt.read("lang=" + lang + " " + ipHostNs::Utf8FromUtf16(leaf.values[k]));
                    }
                    data.add(Exiv2::XmpKey(key), &alt);
                } else {
                    Exiv2::XmpArrayValue array(last.marker == u"<xmpseq>" ? Exiv2::xmpSeq
                                                                          : Exiv2::xmpBag);
                    // Each read appends one item to the array instead of replacing those before
                    // it.
                    for (const auto& v : leaf.values)
                        array.read(ipHostNs::Utf8FromUtf16(v));
                    // With no values there are no items to add, so the property goes in as an
                    // empty text value carrying the array type, the same form the containers above
                    // use.
                    if (leaf.values.empty()) {
                        Exiv2::XmpTextValue empty;
                        empty.setXmpArrayType(ArrayTypeOf(last.marker));
                        data.add(Exiv2::XmpKey(key), &empty);
                    } else {
                        data.add(Exiv2::XmpKey(key), &array);
                    }
                }
            } else {
                Exiv2::XmpTextValue text(
                    leaf.values.empty() ? std::string() : ipHostNs::Utf8FromUtf16(leaf.values[0]));
                data.add(Exiv2::XmpKey(key), &text);
            }
        }
        std::string out;
        // When the rewrite removed the last property, the result is an empty string and not a
        // packet without properties.
        if (data.empty()) {
            packet->clear();
            return Status::Ok();
        }
        if (Exiv2::XmpParser::encode(out, data, Exiv2::XmpParser::useCompactFormat) != 0)
            return Status::Error("the XMP toolkit could not encode the new packet");
        *packet = std::move(out);
        return Status::Ok();
    } catch (const Exiv2::AnyError& e) {
        return Status::Error(std::string("the XMP packet could not be written: ") + e.what());
    } catch (...) {
        return Status::Error("the XMP packet could not be written");
    }
}

// changed tells whether the plan names any top-level property, not whether the bytes differ. It is
// set before encoding, so it can be true together with an error Status.
Status EncodeXmp(std::string_view originalPacket, const ipHostNs::MetadataObject& metadata,
                 std::u16string_view prefix, std::string* packet, bool* changed) {
    XmpRewrite plan = PlanXmpRewrite(originalPacket, metadata, prefix);
    *changed = !plan.tops.empty();
    if (!*changed) {
        *packet = std::string(originalPacket);
        return Status::Ok();
    }
    return EncodeXmp(originalPacket, plan.tops, plan.leaves, packet);
}

}  // namespace ipFilesNs
