/*
 * Turns a parsed path into plain component records and compares such records with differing
 * strictness. SnapshotPath copies names, qualifiers and numbers out of the parser's object, so
 * later comparisons need no host calls. MatchesNode applies loose equality throughout, while
 * MatchesRepeatableSegment starts with strict equality and falls back to ignoring the index.
 */
#include "migrate/path_snapshot.h"

#include <algorithm>
#include <string>

#include "com/com_ptr.h"
#include "meridel/result_codes.h"

namespace ipMigrateNs {
namespace {

// Assigning a null pointer to a string is undefined, so null is stored as empty and the two
// compare equal afterwards.
void assignText(std::u16string* to, const char16_t* from) {
    if (from == nullptr) {
        to->clear();
    } else {
        to->assign(from);
    }
}

bool sameStrings(const ComponentSnapshot& a, const ComponentSnapshot& b) {
    return a.name == b.name && a.prefix == b.prefix && a.text == b.text;
}

// Indexes -1 and 0 are interchangeable here, while 0 and 1 stay different.
int looseIndex(std::int32_t index) {
    return index == -1 ? 0 : index;
}

}  // namespace

[[nodiscard]] CipResult SnapshotPath(CipQueryPathParser_i* parser, const char16_t* path,
                                     std::uint32_t format, PathSnapshot* out) {
    if (parser == nullptr || path == nullptr || out == nullptr) return cip::kMigrateNullArgument;
    ipCOMNs::ComPtr<CipParsedPath_i> parsed;
    const CipResult rc = parser->ParsePath(path, parsed.put(), format, 1);
    if (CipFailed(rc)) return rc;
    if (!parsed) return cip::kMigrateNullArgument;

    // The host's counts are not trusted for sizes: components are taken while the parser hands
    // them out, at most one per character of the path, and qualifiers up to a fixed bound.
    const std::size_t count = std::min<std::size_t>(parsed->GetComponentCount(),
                                                    std::char_traits<char16_t>::length(path) + 1);
    // For u"/app0", five characters long, the cap is six components, whatever count the host
    // reports.
    std::size_t taken = 0;
    for (; taken < count; ++taken) {
        CipPathComponent_i* component = parsed->GetComponent(static_cast<std::uint32_t>(taken));
        if (component == nullptr) break;
        // Components already in out are reused with their buffers, so every field has to be
        // assigned below or an earlier path would show through.
        if (taken == out->size()) out->emplace_back();
        ComponentSnapshot& to = (*out)[taken];
        to.kind = component->GetKind();
        const std::uint32_t qualifierCount =
            std::min(component->GetQualifierCount(), kMaxPathQualifiers);
        to.qualifiers.resize(qualifierCount);
        for (std::uint32_t q = 0; q < qualifierCount; ++q) {
            to.qualifiers[q] = component->GetQualifier(q);
        }
        // The sorted copy lets IndexBlindEqual disregard qualifier order; the other comparisons
        // use the parser's order.
        to.sortedQualifiers = to.qualifiers;
        std::sort(to.sortedQualifiers.begin(), to.sortedQualifiers.end());
        to.index = component->GetIndex();
        to.id = component->GetId();
        assignText(&to.name, component->GetName());
        assignText(&to.prefix, component->GetPrefix());
        assignText(&to.text, component->GetText());
    }
    // Cuts off components left over from a longer earlier path.
    out->resize(taken);
    return cip::kOk;
}

// The kind is not compared, unlike in the two stricter forms below.
bool LooseEqual(const ComponentSnapshot& a, const ComponentSnapshot& b) {
    return a.id == b.id && looseIndex(a.index) == looseIndex(b.index) &&
           a.qualifiers == b.qualifiers && sameStrings(a, b);
}

bool StrictEqual(const ComponentSnapshot& a, const ComponentSnapshot& b) {
    return a.kind == b.kind && a.id == b.id && a.index == b.index && a.qualifiers == b.qualifiers &&
           sameStrings(a, b);
}

bool IndexBlindEqual(const ComponentSnapshot& a, const ComponentSnapshot& b) {
    return a.kind == b.kind && a.id == b.id && a.sortedQualifiers == b.sortedQualifiers &&
           sameStrings(a, b);
}

bool MatchesNode(const PathSnapshot& node, const PathSnapshot& item) {
    if (node.size() != item.size()) return false;
    // Compared from the end: items mostly differ in their last component, and a match needs
    // every component anyway.
    for (std::size_t i = node.size(); i-- > 0;) {
        if (!LooseEqual(node[i], item[i])) return false;
    }
    return true;
}

// Accepts an exact match, or paths that differ only in the last component when the item's index
// there is -1. Such an item matches a node with index 3 if the rest agrees; an item with index 0
// does not.
bool MatchesRepeatableSegment(const PathSnapshot& node, const PathSnapshot& item) {
    const std::size_t common = std::min(node.size(), item.size());
    std::size_t differing = 0;
    while (differing < common && StrictEqual(node[differing], item[differing]))
        ++differing;
    // One path is a prefix of the other here, so only equal lengths make a match.
    if (differing == common) return node.size() == item.size();
    const bool lastOfBoth = differing + 1 == node.size() && differing + 1 == item.size();
    if (!lastOfBoth || item.back().index != -1) return false;
    // Earlier components already passed the strict test, so the last one decides.
    for (std::size_t i = 0; i < node.size(); ++i) {
        if (!IndexBlindEqual(node[i], item[i])) return false;
    }
    return true;
}

}  // namespace ipMigrateNs
