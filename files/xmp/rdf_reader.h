// The RDF reader: the property tree the XMP toolkit builds from a packet's rdf:RDF element,
// with the toolkit's refusals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "xmp/xml_tree.h"

namespace ipFilesNs::xmpRead {

// Thrown inside the reader for RDF the toolkit refuses; never leaves ReadXmpRecords.
struct RdfError {
    const char* what;
};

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

// The first rdf:RDF: inside x:xmpmeta (or x:xapmeta) when there is one, else the first found.
const XmlNode* FindRdf(const XmlNode& parent);

// Adds the schemas and properties of rdf:RDF to *tree; throws RdfError on what the toolkit refuses.
void ReadRdf(const XmlNode& rdf, PropTree* tree);

}  // namespace ipFilesNs::xmpRead
