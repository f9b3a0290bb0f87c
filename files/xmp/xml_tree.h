// The XML tree of an XMP packet, parsed with expat (entities refused, nesting bounded).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xmp/xmp_namespaces.h"

namespace ipFilesNs::xmpRead {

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

// The prefix last declared for each namespace URI, in document order.
using XmlPrefixes = std::unordered_map<std::string, std::string>;

// Parses the whole document into *root; false with *error set on any XML error, a document type
// declaration or nesting deeper than kMaxXmpDepth. encoding: null to take the document's own
// declaration, else the encoding of text (it overrides the declaration: a packet converted from
// UTF-16 still declares UTF-16).
bool ParseXmlTree(std::string_view text, XmlNode* root, XmlPrefixes* prefixes, const char** error,
                  const char* encoding = nullptr);

}  // namespace ipFilesNs::xmpRead
