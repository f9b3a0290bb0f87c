/*
 * Feeds a packet through expat and builds a tree of XmlNode from its callbacks. Start hangs a new
 * node under the innermost open element and pushes it on a stack, Text adds to the node on top,
 * and End pops it. Namespace records a prefix before the Start of the element declaring it, so
 * that Name can look it up there. Callbacks return nothing, so one that objects stores its message
 * through Refuse, which stops expat, and Parse then fails with that message.
 */
#include "xmp/xml_tree.h"

#include <expat.h>

#include <memory>
#include <type_traits>

#include "xmp/xmp_reader.h"

namespace ipFilesNs::xmpRead {
namespace {

// Lower case, with a two-letter second subtag in upper case ("en-US").
void NormalizeLang(std::string* lang) {
    for (char& c : *lang)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    auto dash = lang->find('-');
    if (dash == std::string::npos) return;
    auto end = lang->find('-', dash + 1);
    if (end == std::string::npos) end = lang->size();
    // Counts the letters of the second subtag: "en-us" has 2 and becomes "en-US", while
    // "zh-hans-cn" has 4 and "x-default" 7, so both stay in lower case.
    if (end - dash - 1 != 2) return;
    for (std::size_t i = dash + 1; i < end; ++i)
        (*lang)[i] =
            static_cast<char>((*lang)[i] - 0x20 * ((*lang)[i] >= 'a' && (*lang)[i] <= 'z'));
}

// Good for one parse, since Parse does not reset the stack or the refusal. prefixes_ must be set
// first: Name and Namespace use it without a null check.
class XmlTreeBuilder {
  public:
    // Parses the whole document; false with a message on any XML error.
    // encoding: null to take the document's own declaration, else the encoding of text (it
    // overrides the declaration: a packet converted from UTF-16 still declares UTF-16).
    bool Parse(std::string_view text, XmlNode* root, const char** error,
               const char* encoding = nullptr) {
        root_ = root;
        // U+0001 cannot occur in an XML 1.0 document, so as the separator it splits a name without
        // ambiguity.
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreateNS(encoding, '\x01'), &XML_ParserFree);
        if (!parser) {
            *error = "the XML parser could not be created";
            return false;
        }
        parser_ = parser.get();
        // Names then arrive as URI, local name and prefix, joined by the separator; Split drops
        // the prefix, because Name picks its own.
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
        // The body runs once even for empty text, so that expat gets a final call and reports the
        // missing root element. A text of 40 MiB goes in as 16, 16 and 8 MiB, with last true on
        // the third.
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
        // A name from a default namespace has no second separator; npos as the count then takes
        // the rest.
        node->local = std::string(s.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
        if (node->uri == kOldDcNs) node->uri = std::string(kDcNs);
    }

    // Uses the prefixes recorded so far, so a later declaration of the same URI does not rename
    // nodes already built.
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

    // Keeps the first reason, because expat may still deliver some callbacks after a stop.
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
        // Growing this vector may move the earlier siblings, but they are closed. The stack points
        // just to open elements, and a parent gains no other child while one of its elements is
        // open, so the pointers stay valid.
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
                // Is tests this flag, not the URI, when asked for an RDF name.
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
        // Expat may hand over one run of text in pieces, which are joined here. An element in
        // between starts a new node: "a<b/>c" gives three children.
        if (children.empty() || !children.back().text) {
            children.emplace_back();
            children.back().text = true;
        }
        children.back().value.append(s, static_cast<std::size_t>(len));
    }

    static void XMLCALL Namespace(void* data, const char* prefix, const char* uri) {
        auto* self = static_cast<XmlTreeBuilder*>(data);
        // A null URI comes from xmlns="", which ends a default namespace and leaves nothing to
        // record.
        if (uri == nullptr) return;
        std::string u(uri);
        // Split makes the same replacement, so lookups by URI find this entry.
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
    // The open elements, outermost first, as pointers into the tree under root_.
    std::vector<XmlNode*> stack_;
    const char* refusal_ = nullptr;
};

}  // namespace

// After a failure *root and *prefixes may hold what was read before the error.
bool ParseXmlTree(std::string_view text, XmlNode* root, XmlPrefixes* prefixes, const char** error,
                  const char* encoding) {
    XmlTreeBuilder builder;
    builder.prefixes_ = prefixes;
    return builder.Parse(text, root, error, encoding);
}

}  // namespace ipFilesNs::xmpRead
