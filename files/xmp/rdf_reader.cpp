/*
 * Turns an rdf:RDF element into a property tree by recursive descent, throwing RdfError at the
 * first construct it refuses. Contents of top-level nodes go under the schema of each name's
 * namespace. PropertyElement picks the form an element has, and that form's method adds a node
 * through AddChild, then passes it down as the parent of nested content. Flags on a node steer
 * what follows: AddChild consults them before accepting rdf:li or rdf:value, and once the content
 * is read they decide whether FixupQualifiedNode or DetectAltText rewrites the node.
 */
#include "xmp/rdf_reader.h"

#include <map>

namespace ipFilesNs::xmpRead {
namespace {

// The rdf names with a role in the syntax. Other also covers rdf names missing from the table in
// TermOf, such as rdf:value, rdf:type and rdf:Bag, which the reader tests with Is instead.
// AboutEach, AboutEachPrefix and BagID are recognised so that they are refused rather than read as
// ordinary properties.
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

// Li passes here although it is only valid inside an array; AddChild knows the parent and makes
// that check.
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
        // The returned pointer goes into the parent's vector, so adding a sibling can invalidate
        // it. Callers finish with a node before its next sibling is added.
        if (xml.uri.empty()) throw RdfError{"an XMP name is in no namespace"};
        // The callers pass a null parent at the top level. A schema's node is shared by all
        // top-level descriptions, so the same property in two of them counts as a duplicate.
        if (topLevel) parent = tree_->SchemaNode(xml.uri, true);
        bool item = xml.Is(kRdfNs, "li");
        bool valueNode = xml.Is(kRdfNs, "value");
        // Names are compared as "prefix:local". Items repeat by nature, and rdf:value has its own
        // check below, so neither enters the set.
        if (!item && !valueNode && !parent->names.insert(xml.name).second)
            throw RdfError{"a property or field appears twice"};
        // The toolkit cannot name a field of an array.
        if (!item && !topLevel && (parent->options & kArray))
            throw RdfError{"a named child of an array"};
        PropNode child;
        // One fixed URI for whatever is flagged as rdf lets later PropNode::Is(kRdfNs, ...) tests
        // match.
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
            // FixupQualifiedNode takes the first child as the value, so rdf:value goes in front of
            // fields already read. A second one lands before the first, which then ends up as a
            // qualifier.
            parent->children.insert(parent->children.begin(), std::move(child));
            return &parent->children.front();
        }
        parent->children.push_back(std::move(child));
        return &parent->children.back();
    }

    // Keeps xml:lang first and rdf:type right after it, whatever order they arrive in.
    // DetectAltText and FixupQualifiedNode read the language from the front without searching.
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

    // Adds no node for the element itself: its attributes and children become children of
    // `parent`. The caller must have set the array or struct flag on `parent` beforehand.
    void NodeElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        Term term = xml.text ? Term::Other : TermOf(xml);
        if (term != Term::Description && term != Term::Other)
            throw RdfError{"a node element must be rdf:Description or a typed node"};
        if (topLevel && term == Term::Other) throw RdfError{"a typed node at the top level"};
        NodeElementAttrs(parent, xml, topLevel);
        PropertyElementList(parent, xml, topLevel);
    }

    void NodeElementAttrs(PropNode* parent, const XmlNode& xml, bool topLevel) {
        // At most one of the three identifying attributes may appear on an element. Below the top
        // level their values are dropped.
        int exclusive = 0;
        for (const auto& attr : xml.attrs) {
            switch (Term t = TermOf(attr)) {
                case Term::ID:
                case Term::NodeID:
                case Term::About: {
                    if (exclusive++ > 0) throw RdfError{"rdf:about, rdf:ID, rdf:nodeID clash"};
                    if (topLevel && t == Term::About) {
                        // The first non-empty value wins and empty ones agree with anything: "",
                        // "a", "" gives "a", while "a" followed by "b" is refused.
                        if (tree_->about.empty()) {
                            tree_->about = attr.value;
                        } else if (!attr.value.empty() && tree_->about != attr.value) {
                            throw RdfError{"the top-level rdf:about values differ"};
                        }
                    }
                    break;
                }
                case Term::Other:
                    // A property attribute is shorthand for a simple property element, so ex:a="1"
                    // on the node gives the same child as an ex:a element holding the text 1.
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
        // The other forms accept at most three attributes: xml:lang, rdf:ID and either
        // rdf:datatype or rdf:parseType. More than that leaves only the empty form.
        if (xml.attrs.size() > 3) return EmptyPropertyElement(parent, xml, topLevel);
        // The first attribute other than xml:lang and rdf:ID decides the form; the chosen method
        // then checks the rest.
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
        // A single element child makes this a resource, even with text around it;
        // ResourcePropertyElement then refuses text that is not whitespace. With text alone,
        // whitespace included, it is a literal.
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
            // Text may arrive as several nodes, so the pieces are joined, with their whitespace
            // kept.
            node->value += child.value;
        }
    }

    void ResourcePropertyElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        // Returning before AddChild leaves no trace of the element in the tree, and its content is
        // not checked.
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
        // The form must be set before NodeElement runs, because AddChild accepts rdf:li only under
        // kArray and rdf:value only under kStruct. Alt carries the Seq flags too, so a test for
        // kOrdered holds for both.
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
                // A typed node is read as a structure with its type kept as a qualifier: local
                // name T in namespace "urn:x" gives "urn:x:T".
                type.value = child->uri + ":" + child->local;
                AddQualifier(node, std::move(type));
            }
        }
        NodeElement(node, *child, false);
        // Both rewrites need the complete child list, so they wait until NodeElement has returned.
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

    // The first pass validates the attributes and picks the node's shape, the second stores them.
    // With rdf:value or rdf:resource the node is simple and other properties become qualifiers:
    // rdf:resource="r" ex:b="1" gives value "r" with qualifier ex:b. Without either, ex:b="1"
    // ex:c="2" gives a structure with two fields. With no property attributes at all, the value is
    // empty.
    void EmptyPropertyElement(PropNode* parent, const XmlNode& xml, bool topLevel) {
        // Whitespace between the tags counts as content here.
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
            // kUri marks a value that came from rdf:resource; one from rdf:value stays plain text.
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
                    // xml:lang describes the node itself, so it stays a qualifier even when the
                    // other attributes are fields.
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
        // The caller has checked kHasValueField, which guarantees a first child. For fields
        // rdf:value "5" and ex:unit "cm", the node ends with value "5" and a qualifier ex:unit
        // "cm".
        PropNode value = std::move(node->children.front());
        std::vector<PropNode> fields;
        for (std::size_t i = 1; i < node->children.size(); ++i)
            fields.push_back(std::move(node->children[i]));
        node->children.clear();
        // Qualifiers come from three places: the node itself, its rdf:value and the remaining
        // fields. One set of names catches a repeat across them.
        std::unordered_set<std::string> names;
        for (const auto& q : node->qualifiers)
            names.insert(q.name);
        std::size_t first = 0;
        // The value's language has to go to the front of the node's list, so it is moved
        // separately and the loop below starts after it.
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
            // An xml:lang attribute on a nested rdf:Description was stored as a field by
            // NodeElementAttrs; here it becomes the language.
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
        // Clearing comes before merging: the value may itself be a structure, and its own kStruct
        // must survive.
        node->options &= ~(kStruct | kHasValueField);
        node->options |= value.options;
        node->value = std::move(value.value);
        node->children = std::move(value.children);
        // The name set has to match the children it was built from, so it moves with them.
        node->names = std::move(value.names);
    }

    // An alternative whose items are all simple and carry a language is a language alternative,
    // its x-default item first.
    static void DetectAltText(PropNode* node) {
        // An empty rdf:Alt stays a plain alternative, since no item shows that it holds languages.
        if (node->children.empty()) return;
        for (const auto& item : node->children)
            if ((item.options & kComposite) || !(item.options & kHasLang)) return;
        node->options |= kAltText;
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            const auto& q = node->children[i].qualifiers;
            // kHasLang was checked for each item above, so the front qualifier is its language.
            // Items fr, x-default, de become x-default, fr, de; the others keep their order.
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

    // Not owned; it must outlive the reader.
    PropTree* tree_;
};

}  // namespace

// The wrapper is matched by its prefixed name, not its namespace. Its result is final: if it holds
// no rdf:RDF, the answer is null and its siblings are not searched. Otherwise a direct child wins
// over a deeper one, and the rest is searched depth first. The pointer refers into the tree of
// `parent`.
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

// Nodes are added as they are read, so after a throw *tree keeps whatever came before the refused
// construct.
void ReadRdf(const XmlNode& rdf, PropTree* tree) {
    RdfReader(tree).Rdf(rdf);
}

}  // namespace ipFilesNs::xmpRead
