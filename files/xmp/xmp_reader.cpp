#include "xmp/xmp_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "meridel_host/utf.h"
#include "xmp/xmp_prefixes.h"

namespace ipFilesNs {
namespace {

constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kOldDcNs = "http://purl.org/dc/1.1/";
constexpr std::string_view kExifNs = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kRightsNs = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kMmNs = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kIxNs = "http://ns.adobe.com/iX/1.0/";

struct RdfError {
    const char* what;
};

// ---- The XML tree ---------------------------------------------------------------------------

// The toolkit knows an element or attribute by the prefix last declared for its namespace (the
// declarations of the whole packet, in document order, not by scope), and takes RDF's syntax
// by that prefix being "rdf" whatever the namespace is: the tree keeps both.
struct XmlNode {
    bool text = false;
    bool rdf = false;  // named "rdf:..."
    std::string uri, local;
    std::string name;   // prefix:local
    std::string value;  // text, or an attribute's value
    std::vector<XmlNode> attrs;
    std::vector<XmlNode> children;

    bool Is(std::string_view u, std::string_view l) const {
        if (u == kRdfNs) return rdf && local == l;
        return uri == u && local == l;
    }
    bool IsWhitespace() const {
        if (!text) return false;
        for (char c : value)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
        return true;
    }
};

// Lower case, with a two-letter second subtag in upper case ("en-US").
void NormalizeLang(std::string* lang) {
    for (char& c : *lang)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    auto dash = lang->find('-');
    if (dash == std::string::npos) return;
    auto end = lang->find('-', dash + 1);
    if (end == std::string::npos) end = lang->size();
    if (end - dash - 1 != 2) return;
    for (std::size_t i = dash + 1; i < end; ++i)
        (*lang)[i] =
            static_cast<char>((*lang)[i] - 0x20 * ((*lang)[i] >= 'a' && (*lang)[i] <= 'z'));
}

class XmlTreeBuilder {
  public:
    // Parses the whole document; false with a message on any XML error.
    // encoding: null to take the document's own declaration, else the encoding of text (it
    // overrides the declaration: a packet converted from UTF-16 still declares UTF-16).
    bool Parse(std::string_view text, XmlNode* root, const char** error,
               const char* encoding = nullptr) {
        root_ = root;
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreateNS(encoding, '\x01'), &XML_ParserFree);
        if (!parser) {
            *error = "the XML parser could not be created";
            return false;
        }
        parser_ = parser.get();
        XML_SetReturnNSTriplet(parser_, XML_TRUE);
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlTreeBuilder::Start, &XmlTreeBuilder::End);
        XML_SetCharacterDataHandler(parser_, &XmlTreeBuilder::Text);
        XML_SetStartNamespaceDeclHandler(parser_, &XmlTreeBuilder::Namespace);
        XML_SetStartDoctypeDeclHandler(parser_, &XmlTreeBuilder::Doctype);
        XML_SetEntityDeclHandler(parser_, &XmlTreeBuilder::Entity);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
        // In slices, so that a length beyond int never reaches the parser.
        constexpr std::size_t kSlice = 1u << 24;
        std::size_t at = 0;
        do {
            std::size_t n = std::min(kSlice, text.size() - at);
            bool last = at + n == text.size();
            if (XML_Parse(parser_, text.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) {
                *error = refusal_ != nullptr ? refusal_ : "the XMP packet is not well-formed XML";
                return false;
            }
            at += n;
        } while (at < text.size());
        return true;
    }

  private:
    static void Split(const char* full, XmlNode* node) {
        std::string_view s(full);
        auto a = s.find('\x01');
        if (a == std::string_view::npos) {
            node->local = std::string(s);
            return;
        }
        node->uri = std::string(s.substr(0, a));
        auto b = s.find('\x01', a + 1);
        node->local = std::string(s.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
        if (node->uri == kOldDcNs) node->uri = std::string(kDcNs);
    }

    void Name(XmlNode* node) const {
        if (node->uri.empty()) {
            node->name = node->local;
        } else if (node->uri == kXmlNs) {
            node->name = "xml:" + node->local;
        } else {
            auto it = prefixes_->find(node->uri);
            node->name =
                (it != prefixes_->end() ? it->second : std::string("_dflt")) + ":" + node->local;
        }
        node->rdf = node->name.rfind("rdf:", 0) == 0;
    }

    void Refuse(const char* why) {
        if (refusal_ == nullptr) refusal_ = why;
        XML_StopParser(parser_, XML_FALSE);
    }

    static void XMLCALL Start(void* data, const char* name, const char** atts) {
        auto* self = static_cast<XmlTreeBuilder*>(data);
        if (self->stack_.size() >= static_cast<std::size_t>(kMaxXmpDepth)) {
            self->Refuse("the XMP packet nests too deeply");
            return;
        }
        XmlNode* parent = self->stack_.empty() ? self->root_ : self->stack_.back();
        parent->children.emplace_back();
        XmlNode& node = parent->children.back();
        Split(name, &node);
        self->Name(&node);
        bool description = node.Is(kRdfNs, "Description");
        for (const char** a = atts; a[0] != nullptr; a += 2) {
            XmlNode attr;
            Split(a[0], &attr);
            // Old packets write about= and ID= on rdf:Description without the namespace.
            self->Name(&attr);
            if (description && attr.uri.empty() && (attr.local == "about" || attr.local == "ID")) {
                attr.uri = std::string(kRdfNs);
                attr.name = "rdf:" + attr.local;
                attr.rdf = true;
            }
            attr.value = a[1];
            if (attr.Is(kXmlNs, "lang")) NormalizeLang(&attr.value);
            node.attrs.push_back(std::move(attr));
        }
        self->stack_.push_back(&node);
    }

    static void XMLCALL End(void* data, const char* /*name*/) {
        auto* self = static_cast<XmlTreeBuilder*>(data);
        if (!self->stack_.empty()) self->stack_.pop_back();
    }

    static void XMLCALL Text(void* data, const char* s, int len) {
        auto* self = static_cast<XmlTreeBuilder*>(data);
        if (self->stack_.empty()) return;
        auto& children = self->stack_.back()->children;
        if (children.empty() || !children.back().text) {
            children.emplace_back();
            children.back().text = true;
        }
        children.back().value.append(s, static_cast<std::size_t>(len));
    }

    static void XMLCALL Namespace(void* data, const char* prefix, const char* uri) {
        auto* self = static_cast<XmlTreeBuilder*>(data);
        if (uri == nullptr) return;
        std::string u(uri);
        if (u == kOldDcNs) u = std::string(kDcNs);
        (*self->prefixes_)[u] = prefix != nullptr ? prefix : "_dflt";
    }

    static void XMLCALL Doctype(void* data, const char*, const char*, const char*, int) {
        static_cast<XmlTreeBuilder*>(data)->Refuse(
            "the XMP packet has a document type declaration");
    }

    static void XMLCALL Entity(void* data, const char*, int, const char*, int, const char*,
                               const char*, const char*, const char*) {
        static_cast<XmlTreeBuilder*>(data)->Refuse("the XMP packet declares entities");
    }

  public:
    // The prefix last declared for each namespace URI, in document order.
    std::unordered_map<std::string, std::string>* prefixes_ = nullptr;

  private:
    XML_Parser parser_ = nullptr;
    XmlNode* root_ = nullptr;
    std::vector<XmlNode*> stack_;
    const char* refusal_ = nullptr;
};

// ---- The property tree ----------------------------------------------------------------------

enum : std::uint32_t {
    kUri = 1u << 1,
    kHasQualifiers = 1u << 4,
    kIsQualifier = 1u << 5,
    kHasLang = 1u << 6,
    kHasType = 1u << 7,
    kStruct = 1u << 8,
    kArray = 1u << 9,
    kOrdered = 1u << 10,
    kAlternate = 1u << 11,
    kAltText = 1u << 12,
    kHasValueField = 1u << 13,
    kComposite = kStruct | kArray,
    kArrayForms = kArray | kOrdered | kAlternate | kAltText,
};

struct PropNode {
    std::string uri, local, name;  // name: "prefix:local", "[]" for an item
    std::string value;
    std::uint32_t options = 0;
    std::vector<PropNode> children, qualifiers;
    std::unordered_set<std::string> names;  // of the named children, for the duplicate check

    bool Is(std::string_view u, std::string_view l) const { return uri == u && local == l; }
};

struct Schema {
    std::string uri;
    PropNode node;
};

struct PropTree {
    std::string about;
    std::vector<Schema> schemas;
    std::unordered_map<std::string, std::size_t> byUri;

    PropNode* SchemaNode(const std::string& uri, bool create) {
        auto it = byUri.find(uri);
        if (it != byUri.end()) return &schemas[it->second].node;
        if (!create) return nullptr;
        byUri[uri] = schemas.size();
        schemas.push_back({uri, {}});
        return &schemas.back().node;
    }
};

enum class Term {
    Other,
    RDF,
    ID,
    About,
    ParseType,
    Resource,
    NodeID,
    Datatype,
    Description,
    Li,
    AboutEach,
    AboutEachPrefix,
    BagID,
};

Term TermOf(const XmlNode& n) {
    if (!n.rdf) return Term::Other;
    static const std::map<std::string_view, Term> kTerms = {
        {"RDF", Term::RDF},
        {"ID", Term::ID},
        {"about", Term::About},
        {"parseType", Term::ParseType},
        {"resource", Term::Resource},
        {"nodeID", Term::NodeID},
        {"datatype", Term::Datatype},
        {"Description", Term::Description},
        {"li", Term::Li},
        {"aboutEach", Term::AboutEach},
        {"aboutEachPrefix", Term::AboutEachPrefix},
        {"bagID", Term::BagID},
    };
    auto it = kTerms.find(n.local);
    return it == kTerms.end() ? Term::Other : it->second;
}

bool IsPropertyElementName(Term t) {
    switch (t) {
        case Term::Other:
        case Term::Li:
            return true;
        default:
            return false;
    }
}

class RdfReader {
  public:
    explicit RdfReader(PropTree* tree) : tree_(tree) {}

    void Rdf(const XmlNode& rdf) {
        if (!rdf.attrs.empty()) throw RdfError{"rdf:RDF has attributes"};
        for (const auto& child : rdf.children) {
            if (child.IsWhitespace()) continue;
            NodeElement(nullptr, child, true);
        }
    }

  private:
    // The node an XML element or attribute adds below `parent` (a schema at the top level).
    PropNode* AddChild(PropNode* parent, const XmlNode& xml, std::string value, bool topLevel) {
        if (xml.uri.empty()) throw RdfError{"an XMP name is in no namespace"};
        if (topLevel) parent = tree_->SchemaNode(xml.uri, true);
        bool item = xml.Is(kRdfNs, "li");
        bool valueNode = xml.Is(kRdfNs, "value");
        if (!item && !valueNode && !parent->names.insert(xml.name).second)
            throw RdfError{"a property or field appears twice"};
        // The toolkit cannot name a field of an array.
        if (!item && !topLevel && (parent->options & kArray))
            throw RdfError{"a named child of an array"};
        PropNode child;
        child.uri = xml.rdf ? std::string(kRdfNs) : xml.uri;
        child.local = xml.local;
        child.name = item ? std::string("[]") : xml.name;
        child.value = std::move(value);
        if (valueNode) {
            if (topLevel || !(parent->options & kStruct)) throw RdfError{"rdf:value is misplaced"};
            // A third rdf:value would only end as a second qualifier of that name.
            if ((parent->options & kHasValueField) && parent->children.size() > 1 &&
                parent->children[1].Is(kRdfNs, "value"))
                throw RdfError{"a qualifier appears twice"};
            parent->options |= kHasValueField;
        }
        if (item && !(parent->options & kArray)) throw RdfError{"rdf:li is misplaced"};
        if (valueNode) {
            parent->children.insert(parent->children.begin(), std::move(child));
            return &parent->children.front();
        }
        parent->children.push_back(std::move(child));
        return &parent->children.back();
    }

    static void AddQualifier(PropNode* node, PropNode q) {
        q.options |= kIsQualifier;
        if (q.Is(kXmlNs, "lang")) {
            node->qualifiers.insert(node->qualifiers.begin(), std::move(q));
            node->options |= kHasLang;
        } else if (q.Is(kRdfNs, "type")) {
            std::size_t at = (node->options & kHasLang) && !node->qualifiers.empty() ? 1 : 0;
            node->qualifiers.insert(node->qualifiers.begin() + static_cast<long>(at), std::move(q));
            node->options |= kHasType;
        } else {
            node->qualifiers.push_back(std::move(q));
        }
        node->options |= kHasQualifiers;
    }

    static void AddQualifier(PropNode* node, const XmlNode& attr) {
        if (attr.uri.empty()) throw RdfError{"an XMP name is in no namespace"};
        PropNode q;
        q.uri = attr.uri;
        q.local = attr.local;
        q.name = attr.name;
        q.value = attr.value;
        AddQualifier(node, std::move(q));
    }

    void NodeElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        Term term = xml.text ? Term::Other : TermOf(xml);
        if (term != Term::Description && term != Term::Other)
            throw RdfError{"a node element must be rdf:Description or a typed node"};
        if (topLevel && term == Term::Other) throw RdfError{"a typed node at the top level"};
        NodeElementAttrs(parent, xml, topLevel);
        PropertyElementList(parent, xml, topLevel);
    }

    void NodeElementAttrs(PropNode* parent, const XmlNode& xml, bool topLevel) {
        int exclusive = 0;
        for (const auto& attr : xml.attrs) {
            switch (Term t = TermOf(attr)) {
                case Term::ID:
                case Term::NodeID:
                case Term::About: {
                    if (exclusive++ > 0) throw RdfError{"rdf:about, rdf:ID, rdf:nodeID clash"};
                    if (topLevel && t == Term::About) {
                        if (tree_->about.empty()) {
                            tree_->about = attr.value;
                        } else if (!attr.value.empty() && tree_->about != attr.value) {
                            throw RdfError{"the top-level rdf:about values differ"};
                        }
                    }
                    break;
                }
                case Term::Other:
                    AddChild(parent, attr, attr.value, topLevel);
                    break;
                default:
                    throw RdfError{"an invalid attribute of a node element"};
            }
        }
    }

    void PropertyElementList(PropNode* parent, const XmlNode& xml, bool topLevel) {
        for (const auto& child : xml.children) {
            if (child.IsWhitespace()) continue;
            if (child.text) throw RdfError{"text where a property element belongs"};
            PropertyElement(parent, child, topLevel);
        }
    }

    void PropertyElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        if (!IsPropertyElementName(TermOf(xml))) throw RdfError{"an invalid property element"};
        if (xml.attrs.size() > 3) return EmptyPropertyElement(parent, xml, topLevel);
        const XmlNode* found = nullptr;
        for (const auto& attr : xml.attrs) {
            if (!attr.Is(kXmlNs, "lang") && !attr.Is(kRdfNs, "ID")) {
                found = &attr;
                break;
            }
        }
        if (found != nullptr) {
            if (found->Is(kRdfNs, "datatype")) return LiteralPropertyElement(parent, xml, topLevel);
            if (!found->Is(kRdfNs, "parseType")) return EmptyPropertyElement(parent, xml, topLevel);
            if (found->value == "Resource") return ParseTypeResource(parent, xml, topLevel);
            throw RdfError{"rdf:parseType other than Resource"};
        }
        if (xml.children.empty()) return EmptyPropertyElement(parent, xml, topLevel);
        for (const auto& child : xml.children)
            if (!child.text) return ResourcePropertyElement(parent, xml, topLevel);
        LiteralPropertyElement(parent, xml, topLevel);
    }

    void LiteralPropertyElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        PropNode* node = AddChild(parent, xml, {}, topLevel);
        for (const auto& attr : xml.attrs) {
            if (attr.Is(kXmlNs, "lang")) {
                AddQualifier(node, attr);
            } else if (!attr.Is(kRdfNs, "ID") && !attr.Is(kRdfNs, "datatype")) {
                throw RdfError{"an invalid attribute of a literal property element"};
            }
        }
        for (const auto& child : xml.children) {
            if (!child.text) throw RdfError{"an invalid child of a literal property element"};
            node->value += child.value;
        }
    }

    void ResourcePropertyElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        if (topLevel && xml.Is(kIxNs, "changes")) return;  // old "punchcard" chaff
        PropNode* node = AddChild(parent, xml, {}, topLevel);
        for (const auto& attr : xml.attrs) {
            if (attr.Is(kXmlNs, "lang")) {
                AddQualifier(node, attr);
            } else if (!attr.Is(kRdfNs, "ID")) {
                throw RdfError{"an invalid attribute of a resource property element"};
            }
        }
        auto child = xml.children.begin();
        while (child != xml.children.end() && child->IsWhitespace())
            ++child;
        if (child == xml.children.end() || child->text)
            throw RdfError{"a resource property element without an element child"};
        if (child->Is(kRdfNs, "Bag")) {
            node->options |= kArray;
        } else if (child->Is(kRdfNs, "Seq")) {
            node->options |= kArray | kOrdered;
        } else if (child->Is(kRdfNs, "Alt")) {
            node->options |= kArray | kOrdered | kAlternate;
        } else {
            node->options |= kStruct;
            if (!child->Is(kRdfNs, "Description")) {
                if (child->uri.empty()) throw RdfError{"a typed node in no namespace"};
                PropNode type;
                type.uri = std::string(kRdfNs);
                type.local = "type";
                type.name = "rdf:type";
                type.value = child->uri + ":" + child->local;
                AddQualifier(node, std::move(type));
            }
        }
        NodeElement(node, *child, false);
        if (node->options & kHasValueField) {
            FixupQualifiedNode(node);
        } else if (node->options & kAlternate) {
            DetectAltText(node);
        }
        for (++child; child != xml.children.end(); ++child)
            if (!child->IsWhitespace())
                throw RdfError{"more than one child of a resource property element"};
    }

    void ParseTypeResource(PropNode* parent, const XmlNode& xml, bool topLevel) {
        PropNode* node = AddChild(parent, xml, {}, topLevel);
        node->options |= kStruct;
        for (const auto& attr : xml.attrs) {
            if (attr.Is(kRdfNs, "parseType") || attr.Is(kRdfNs, "ID")) continue;
            if (!attr.Is(kXmlNs, "lang"))
                throw RdfError{"an invalid attribute of a parseType=\"Resource\" element"};
            AddQualifier(node, attr);
        }
        PropertyElementList(node, xml, false);
        if (node->options & kHasValueField) FixupQualifiedNode(node);
    }

    void EmptyPropertyElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        if (!xml.children.empty())
            throw RdfError{"content with rdf:resource or property attributes"};
        bool hasPropertyAttrs = false, hasResource = false, hasNodeID = false, hasValue = false;
        const XmlNode* valueAttr = nullptr;
        for (const auto& attr : xml.attrs) {
            switch (TermOf(attr)) {
                case Term::ID:
                    break;
                case Term::Resource:
                    if (hasNodeID || hasValue) throw RdfError{"rdf:resource with rdf:nodeID"};
                    hasResource = true;
                    valueAttr = &attr;
                    break;
                case Term::NodeID:
                    if (hasResource) throw RdfError{"rdf:resource with rdf:nodeID"};
                    hasNodeID = true;
                    break;
                case Term::Other:
                    if (attr.Is(kRdfNs, "value")) {
                        if (hasResource) throw RdfError{"rdf:value with rdf:resource"};
                        hasValue = true;
                        valueAttr = &attr;
                    } else if (!attr.Is(kXmlNs, "lang")) {
                        hasPropertyAttrs = true;
                    }
                    break;
                default:
                    throw RdfError{"an invalid attribute of an empty property element"};
            }
        }
        PropNode* node = AddChild(parent, xml, {}, topLevel);
        bool isStruct = false;
        if (hasValue || hasResource) {
            node->value = valueAttr->value;
            if (!hasValue) node->options |= kUri;
        } else if (hasPropertyAttrs) {
            node->options |= kStruct;
            isStruct = true;
        }
        for (const auto& attr : xml.attrs) {
            if (&attr == valueAttr) continue;
            switch (TermOf(attr)) {
                case Term::ID:
                case Term::NodeID:
                    break;
                case Term::Resource:
                    AddQualifier(node, attr);
                    break;
                case Term::Other:
                    if (!isStruct || attr.Is(kXmlNs, "lang")) {
                        AddQualifier(node, attr);
                    } else {
                        AddChild(node, attr, attr.value, false);
                    }
                    break;
                default:
                    throw RdfError{"an invalid attribute of an empty property element"};
            }
        }
    }

    // A structure with an rdf:value field becomes that value, its other fields qualifiers.
    static void FixupQualifiedNode(PropNode* node) {
        PropNode value = std::move(node->children.front());
        std::vector<PropNode> fields;
        for (std::size_t i = 1; i < node->children.size(); ++i)
            fields.push_back(std::move(node->children[i]));
        node->children.clear();
        std::unordered_set<std::string> names;
        for (const auto& q : node->qualifiers)
            names.insert(q.name);
        std::size_t first = 0;
        if (value.options & kHasLang) {
            if (node->options & kHasLang) throw RdfError{"rdf:value with a second xml:lang"};
            PropNode lang = std::move(value.qualifiers.front());
            names.insert(lang.name);
            node->qualifiers.insert(node->qualifiers.begin(), std::move(lang));
            node->options |= kHasLang;
            first = 1;
        }
        for (std::size_t i = first; i < value.qualifiers.size(); ++i) {
            if (!names.insert(value.qualifiers[i].name).second)
                throw RdfError{"a qualifier appears twice"};
            node->qualifiers.push_back(std::move(value.qualifiers[i]));
        }
        for (auto& f : fields) {
            if (!names.insert(f.name).second) throw RdfError{"a qualifier appears twice"};
            f.options |= kIsQualifier;
            if (f.Is(kXmlNs, "lang")) {
                node->options |= kHasLang;
                node->qualifiers.insert(node->qualifiers.begin(), std::move(f));
            } else if (f.Is(kRdfNs, "type")) {
                node->options |= kHasType;
                std::size_t at = (node->options & kHasLang) ? 1 : 0;
                node->qualifiers.insert(
                    node->qualifiers.begin() +
                        static_cast<long>(std::min(at, node->qualifiers.size())),
                    std::move(f));
            } else {
                node->qualifiers.push_back(std::move(f));
            }
        }
        if (!node->qualifiers.empty()) node->options |= kHasQualifiers;
        node->options &= ~(kStruct | kHasValueField);
        node->options |= value.options;
        node->value = std::move(value.value);
        node->children = std::move(value.children);
        node->names = std::move(value.names);
    }

    // An alternative whose items are all simple and carry a language is a language alternative,
    // its x-default item first.
    static void DetectAltText(PropNode* node) {
        if (node->children.empty()) return;
        for (const auto& item : node->children)
            if ((item.options & kComposite) || !(item.options & kHasLang)) return;
        node->options |= kAltText;
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            const auto& q = node->children[i].qualifiers;
            if (!q.empty() && q.front().value == "x-default") {
                if (i > 0) {
                    PropNode def = std::move(node->children[i]);
                    node->children.erase(node->children.begin() + static_cast<long>(i));
                    node->children.insert(node->children.begin(), std::move(def));
                }
                break;
            }
        }
    }

    PropTree* tree_;
};

// The first rdf:RDF: inside x:xmpmeta (or x:xapmeta) when there is one, else the first found.
const XmlNode* FindRdf(const XmlNode& parent) {
    for (const auto& child : parent.children)
        if (!child.text && (child.name == "x:xmpmeta" || child.name == "x:xapmeta"))
            return FindRdf(child);
    for (const auto& child : parent.children)
        if (child.Is(kRdfNs, "RDF")) return &child;
    for (const auto& child : parent.children) {
        if (child.text) continue;
        if (const XmlNode* found = FindRdf(child)) return found;
    }
    return nullptr;
}

// ---- Repairs the toolkit makes after parsing ------------------------------------------------

PropNode* FindChild(PropNode* node, std::string_view uri, std::string_view local) {
    for (auto& c : node->children)
        if (c.Is(uri, local)) return &c;
    return nullptr;
}

PropNode MakeLang(const char* lang) {
    PropNode q;
    q.uri = std::string(kXmlNs);
    q.local = "lang";
    q.name = "xml:lang";
    q.value = lang;
    q.options = kIsQualifier;
    return q;
}

void GiveDefaultLang(PropNode* item) {
    if (item->options & kHasLang) return;
    item->qualifiers.insert(item->qualifiers.begin(), MakeLang("x-default"));
    item->options |= kHasQualifiers | kHasLang;
}

// A simple value made the one item of an array of the given form.
void MakeArray(PropNode* prop, std::uint32_t form) {
    PropNode item;
    item.name = "[]";
    item.uri = std::string(kRdfNs);
    item.local = "li";
    item.value = std::move(prop->value);
    item.options = prop->options;
    item.qualifiers = std::move(prop->qualifiers);
    if (form & kAltText) GiveDefaultLang(&item);
    prop->value.clear();
    prop->qualifiers.clear();
    prop->options = form;
    prop->children.clear();
    prop->children.push_back(std::move(item));
}

void NormalizeDcArrays(PropNode* dc) {
    for (auto& prop : dc->children) {
        if (prop.options & kComposite) continue;
        const std::string& n = prop.local;
        std::uint32_t form = 0;
        if (n == "creator" || n == "date") {
            form = kArray | kOrdered;
        } else if (n == "description" || n == "rights" || n == "title") {
            form = kArrayForms;
        } else if (n == "contributor" || n == "language" || n == "publisher" || n == "relation" ||
                   n == "subject" || n == "type") {
            form = kArray;
        }
        if (form != 0) MakeArray(&prop, form);
    }
    // The keywords are an unordered array whatever form the packet gave them.
    if (PropNode* subject = FindChild(dc, kDcNs, "subject"); subject && (subject->options & kArray))
        subject->options &= ~(kOrdered | kAlternate | kAltText);
}

void RepairAltText(PropTree* tree, std::string_view uri, std::string_view local) {
    PropNode* schema = tree->SchemaNode(std::string(uri), false);
    if (!schema) return;
    PropNode* array = FindChild(schema, uri, local);
    if (!array || (array->options & kAltText) || !(array->options & kArray)) return;
    array->options |= kOrdered | kAlternate | kAltText;
    // Structures and empty texts without a language go; other texts get "x-repair".
    std::vector<PropNode> kept;
    for (auto& item : array->children) {
        if ((item.options & kComposite) || (!(item.options & kHasLang) && item.value.empty()))
            continue;
        if (!(item.options & kHasLang)) {
            item.qualifiers.insert(item.qualifiers.begin(), MakeLang("x-repair"));
            item.options |= kHasQualifiers | kHasLang;
        }
        kept.push_back(std::move(item));
    }
    array->children = std::move(kept);
}

bool LooksLikeUuid(const std::string& s) {
    if (s.rfind("uuid:", 0) == 0) return true;
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        char c = s[i];
        if (c == '-') {
            if (i == 8 || i == 13 || i == 18 || i == 23) continue;
            return false;
        }
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// A time of day "[T]h:m[:s[.fraction]][Z|+hh:mm|-hh:mm]", as the toolkit reads one.
struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
    std::string fraction;  // digits, trailing zeros dropped
    std::string zone;      // "Z", "+hh:mm" or "-hh:mm"
};

bool Digits(std::string_view s, std::size_t* at, int* value, std::size_t maxDigits = 9) {
    std::size_t start = *at;
    int v = 0;
    while (*at < s.size() && s[*at] >= '0' && s[*at] <= '9' && *at - start < maxDigits)
        v = v * 10 + (s[(*at)++] - '0');
    *value = v;
    return *at > start;
}

bool ParseTime(std::string_view s, TimeOfDay* t) {
    std::size_t at = 0;
    if (at < s.size() && s[at] == 'T') ++at;
    if (!Digits(s, &at, &t->hour) || at >= s.size() || s[at++] != ':' ||
        !Digits(s, &at, &t->minute))
        return false;
    if (at < s.size() && s[at] == ':') {
        ++at;
        if (!Digits(s, &at, &t->second)) return false;
        if (at < s.size() && s[at] == '.') {
            std::size_t start = ++at;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                ++at;
            if (at == start) return false;
            t->fraction = std::string(s.substr(start, at - start));
            while (!t->fraction.empty() && t->fraction.back() == '0')
                t->fraction.pop_back();
        }
    }
    t->hour = std::min(t->hour, 23);
    t->minute = std::min(t->minute, 59);
    t->second = std::min(t->second, 59);
    if (at == s.size()) {
        t->zone = "Z";
        return true;
    }
    if (s[at] == 'Z') {
        t->zone = "Z";
        return at + 1 == s.size();
    }
    if (s[at] != '+' && s[at] != '-') return false;
    char sign = s[at++];
    int zh = 0, zm = 0;
    if (!Digits(s, &at, &zh) || at >= s.size() || s[at++] != ':' || !Digits(s, &at, &zm) ||
        at != s.size())
        return false;
    auto two = [](int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); };
    t->zone = std::string(1, sign) + two(std::min(zh, 23)) + ":" + two(std::min(zm, 59));
    return true;
}

// "YYYY[-MM[-DD]][T<time>]"; a missing month or day is the first.
bool ParseDate(std::string_view s, int* year, int* month, int* day) {
    std::size_t at = 0;
    *month = *day = 1;
    if (!Digits(s, &at, year, 4) || at != 4) return false;
    if (at < s.size() && s[at] == '-') {
        ++at;
        if (!Digits(s, &at, month, 2)) return false;
        if (at < s.size() && s[at] == '-') {
            ++at;
            if (!Digits(s, &at, day, 2)) return false;
        }
    }
    if (at == s.size()) return true;
    TimeOfDay ignored;
    return s[at] == 'T' && ParseTime(s.substr(at), &ignored);
}

// A GPS time stamp of only a time of day takes its date from the original (or digitised) date.
void FixGpsTimeStamp(PropNode* exif) {
    PropNode* stamp = FindChild(exif, kExifNs, "GPSTimeStamp");
    if (!stamp || (stamp->options & kComposite)) return;
    TimeOfDay t;
    if (!ParseTime(stamp->value, &t)) return;
    PropNode* other = FindChild(exif, kExifNs, "DateTimeOriginal");
    if (!other) other = FindChild(exif, kExifNs, "DateTimeDigitized");
    int year = 0, month = 0, day = 0;
    if (!other || !ParseDate(other->value, &year, &month, &day)) return;
    auto two = [](int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); };
    std::string value = std::to_string(year) + "-" + two(std::max(month, 1)) + "-" +
                        two(std::max(day, 1)) + "T" + two(t.hour) + ":" + two(t.minute);
    if (t.second != 0 || !t.fraction.empty()) {
        value += ":" + two(t.second);
        if (!t.fraction.empty()) value += "." + t.fraction;
    }
    stamp->value = value + t.zone;
}

void TouchUp(PropTree* tree, const std::unordered_map<std::string, std::string>& prefixes) {
    if (PropNode* exif = tree->SchemaNode(std::string(kExifNs), false)) {
        FixGpsTimeStamp(exif);
        PropNode* comment = FindChild(exif, kExifNs, "UserComment");
        if (comment && !(comment->options & kComposite)) {
            MakeArray(comment, kArrayForms);
        }
    }
    if (PropNode* dc = tree->SchemaNode(std::string(kDcNs), false)) NormalizeDcArrays(dc);
    RepairAltText(tree, kDcNs, "description");
    RepairAltText(tree, kDcNs, "rights");
    RepairAltText(tree, kDcNs, "title");
    RepairAltText(tree, kRightsNs, "UsageTerms");
    RepairAltText(tree, kExifNs, "UserComment");
    // An old packet's instance ID is its rdf:about.
    if (!tree->about.empty() && LooksLikeUuid(tree->about)) {
        PropNode* mm = tree->SchemaNode(std::string(kMmNs), true);
        PropNode* id = FindChild(mm, kMmNs, "InstanceID");
        if (!id) {
            PropNode n;
            n.uri = std::string(kMmNs);
            n.local = "InstanceID";
            auto it = prefixes.find(n.uri);
            n.name = (it != prefixes.end() ? it->second : std::string("xmpMM")) + ":InstanceID";
            mm->names.insert(n.name);
            mm->children.push_back(std::move(n));
            id = &mm->children.back();
        }
        id->options = 0;
        id->value = tree->about;
        id->children.clear();
        id->qualifiers.clear();
        id->names.clear();
    }
}

// ---- Records --------------------------------------------------------------------------------

// Exiv2 keeps a language alternative's texts in a map ordered by this (longer languages first,
// then by descending letters, case ignored).
struct LangOrder {
    bool operator()(const std::string& a, const std::string& b) const {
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
            if ((item.options & kComposite) || !(item.options & kHasLang) ||
                (i + 1 < n.children.size() && item.qualifiers.size() > 1))
                throw RdfError{"a language alternative's item is not a text with a language"};
            texts[item.qualifiers.front().value] = item.value;
        }
        r.kind = XmpRecord::Kind::LangAlt;
        if (auto def = texts.find("x-default"); def != texts.end()) r.values.push_back(def->second);
        for (const auto& [lang, text] : texts)
            if (lang != "x-default") r.values.push_back(text);
        out->push_back(std::move(r));
        return;
    }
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
        std::unordered_map<std::string, std::string> prefixes;
        XmlTreeBuilder builder;
        builder.prefixes_ = &prefixes;
        const char* error = nullptr;
        if (!builder.Parse(text, &document, &error, wide ? "UTF-8" : nullptr))
            return Status::Error(error);
        const XmlNode* rdf = FindRdf(document);
        if (rdf == nullptr) return Status::Ok();
        PropTree tree;
        RdfReader(&tree).Rdf(*rdf);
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
