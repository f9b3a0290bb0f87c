/*
 * Converts three XMP structures, collections, subject keywords and the first created location, to
 * and from records whose texts are reached by reference. Each encoder gathers its texts first,
 * because the record's size must be known before the writer is bound and filled. Each decoder
 * resolves and checks the references before it removes the old structure, so a refused record
 * leaves the XMP as it was. Decoding replaces a structure as a whole and does not merge it with
 * what was there.
 */
#include "rules/location/xmp_structures.h"

#include <optional>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/result_codes.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/tree_nodes.h"
#include "rules/location/xmp_access.h"
#include "rules/location/xmp_references.h"

namespace ipRulesNs {
namespace {

// This form names the whole bag for removal. The one with {uint=0x0001} tests for presence, and
// the one with the closing slash is the prefix for item paths.
constexpr char16_t kCollections[] = u"/$(XMP)/<xmpbag>mwg-coll:Collections";
constexpr char16_t kFirstCollection[] = u"/$(XMP)/<xmpbag>mwg-coll:Collections/{uint=0x0001}";
constexpr char16_t kCollectionItems[] = u"/$(XMP)/<xmpbag>mwg-coll:Collections/";
constexpr char16_t kCollectionName[] = u"/mwg-coll:CollectionName/";
constexpr char16_t kCollectionUri[] = u"/mwg-coll:CollectionURI/";

// The path without the closing slash is used to remove and to set the keyword array; the one with
// it reads the array.
constexpr char16_t kSubjects[] = u"/$(XMP)/<xmpbag>dc:subject";
constexpr char16_t kSubjectArray[] = u"/$(XMP)/<xmpbag>dc:subject/";
constexpr char16_t kFirstSubject[] = u"/$(XMP)/<xmpbag>dc:subject/{uint=0x0001}";

constexpr char16_t kLocationBag[] = u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/";
constexpr char16_t kFirstLocation[] = u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/{uint=0x0001}";
// The six place texts of the first entry, in record order.
constexpr const char16_t* kLocationFields[kLocationFieldCount] = {
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/{uint=0x0001}/Iptc4xmpExt:WorldRegion",
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/{uint=0x0001}/Iptc4xmpExt:CountryName",
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/{uint=0x0001}/Iptc4xmpExt:CountryCode",
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/{uint=0x0001}/Iptc4xmpExt:ProvinceState",
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/{uint=0x0001}/Iptc4xmpExt:City",
    u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated/{uint=0x0001}/Iptc4xmpExt:Sublocation",
};

// Each encoder puts this at offset 0. The decoders do not test it and rely on sizes and references
// instead.
constexpr std::uint32_t kRecordValid = 1;

std::u16string CollectionPath(std::uint32_t item, std::u16string_view field = u"/") {
    return XmpItemPath(kCollectionItems, item, field);
}

// A decoder's start, told whether the structure's first item was there.
XmpDecodeStart OpenStructureDecode(CipMetadataQuery_i* metadata, const char16_t* firstItem) {
    return OpenXmpDecode(metadata, XmpDecodeTarget::kStructures, firstItem);
}

// Collection k as its found texts; nullopt when neither the item nor a text of it is there.
struct CollectionTexts {
    // An unset text means the property was not found, while an empty one was found without
    // characters; the two are encoded differently.
    std::optional<std::u16string> name;
    std::optional<std::u16string> uri;
};

// Makes three separate gets through the same value, each overwriting the one before, so every
// found text is copied out at once.
std::optional<CollectionTexts> GetCollection(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                             std::uint32_t k) {
    CollectionTexts c;
    std::u16string text;
    const bool item = CipSucceeded(GetXmpText(metadata, value, CollectionPath(k).c_str(), &text));
    if (CipSucceeded(
            GetXmpText(metadata, value, CollectionPath(k, kCollectionName).c_str(), &text)))
        c.name = text;
    if (CipSucceeded(GetXmpText(metadata, value, CollectionPath(k, kCollectionUri).c_str(), &text)))
        c.uri = text;
    // An item that reads but has neither text still counts, so it does not end the caller's walk;
    // only a number where all three gets fail does.
    if (!item && !c.name && !c.uri) return std::nullopt;
    return c;
}

[[nodiscard]] CipResult EncodeCollections(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                          CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    if (!HasTreeNode(tree.get(), kFirstCollection)) return cip::kRuleAbsent;

    std::vector<CollectionTexts> collections;
    std::size_t characters = 0;
    // The texts are kept from this single walk, so the sizes computed here and the texts written
    // below cannot differ.
    for (std::uint32_t k = 1;; ++k) {
        std::optional<CollectionTexts> c = GetCollection(metadata, value, k);
        if (!c) break;
        // The extra 1 is the terminator: a name "Rome" without a URI adds 5 characters, which take
        // 10 bytes in the record.
        if (c->name) characters += c->name->size() + 1;
        if (c->uri) characters += c->uri->size() + 1;
        collections.push_back(std::move(*c));
    }
    // The first item's node exists but nothing in it could be read, which is reported as
    // malformed, not as absent.
    if (collections.empty()) return cip::kRuleMalformed;

    const std::size_t fixedPart =
        kCollectionEntriesOffset + kCollectionEntrySize * collections.size();
    ReferencedRecordWriter out(fixedPart + 2 * characters, fixedPart);
    Check(out.bind(record));
    out.fields().putU32(0, kRecordValid);
    out.fields().putU32(kCollectionCountOffset, static_cast<std::uint32_t>(collections.size()));
    for (std::size_t i = 0; i < collections.size(); ++i) {
        const std::size_t entry = kCollectionEntriesOffset + kCollectionEntrySize * i;
        // The name's reference is the first 8 bytes of the entry and the URI's the next 8. A
        // missing text leaves its slot unwritten and takes no room behind the entries.
        if (collections[i].name) out.putText(entry, *collections[i].name);
        if (collections[i].uri) out.putText(entry + 8, *collections[i].uri);
    }
    Check(out.writeTo(record));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeCollections(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                          CipVariant_i* value) {
    // Runs before the record is looked at, so a file format that takes no structures is refused
    // whatever the record holds.
    XmpDecodeStart target = OpenStructureDecode(metadata, kFirstCollection);
    ReferencedRecord in;
    Check(ReferencedRecord::Read(record, value, &in));
    const std::uint32_t count = in.reader().u32(kCollectionCountOffset);
    // The 64-bit product cannot wrap for any 32-bit count, so the size test below compares the
    // true length.
    const std::uint64_t fixedPart =
        kCollectionEntriesOffset + std::uint64_t{kCollectionEntrySize} * count;
    if (!in.holds(fixedPart)) Fail(cip::kRuleMalformed);
    // Allocated only after the size test, so a huge count in a short record cannot ask for the
    // memory. A count of 0 passes, and the decode then just removes the existing collections.
    std::vector<CollectionTexts> collections(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = kCollectionEntriesOffset + kCollectionEntrySize * i;
        // Resolving a reference can throw, so all of them are done before the removal below.
        collections[i].name = in.text(entry, static_cast<std::size_t>(fixedPart));
        collections[i].uri = in.text(entry + 8, static_cast<std::size_t>(fixedPart));
    }

    // Without this, writing two collections over three would leave the old third one in place.
    if (target.hadNode) Check(target.tree->RemoveNode(kCollections));
    CipVariant_i* text = target.text.get();
    // Items count from 1 and the vector from 0. An entry with neither text writes nothing, and
    // those after it keep their numbers.
    for (std::uint32_t k = 1; k <= count; ++k) {
        const CollectionTexts& c = collections[k - 1];
        if (c.name)
            static_cast<void>(
                WriteXmpText(metadata, text, CollectionPath(k, kCollectionName).c_str(), *c.name));
        if (c.uri)
            static_cast<void>(
                WriteXmpText(metadata, text, CollectionPath(k, kCollectionUri).c_str(), *c.uri));
    }
    return cip::kOk;
}

[[nodiscard]] CipResult EncodeSubjects(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    if (!HasTreeNode(tree.get(), kFirstSubject)) return cip::kRuleAbsent;

    // Keywords are fetched as one string array, not item by item as collections are.
    Check(metadata->GetValue(kSubjectArray, value));
    const char16_t* const* items = nullptr;
    std::uint32_t count = 0;
    Check(value->GetStringArray(&items, &count));
    if (count == 0 || items == nullptr) return cip::kRuleMalformed;
    // A null item from the host reads as an empty keyword.
    std::vector<std::u16string> keywords;
    // The copies make the sizing and writing below independent of how long the host's array stays
    // valid.
    keywords.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        keywords.emplace_back(items[i] == nullptr ? u"" : items[i]);

    std::size_t characters = 0;
    for (const std::u16string& k : keywords)
        characters += k.size() + 1;
    // Keywords "sea" and "sun" need two references, 16 bytes, and 2 * (4 + 4) = 16 bytes of text
    // behind them.
    const std::size_t fixedPart = kSubjectReferencesOffset + 8 * keywords.size();
    ReferencedRecordWriter out(fixedPart + 2 * characters, fixedPart);
    Check(out.bind(record));
    out.fields().putU32(0, kRecordValid);
    out.fields().putU32(kSubjectCountOffset, count);
    // An empty keyword still gets a reference, to a lone terminator. That keeps it apart from a
    // reference of 0, which DecodeSubjects refuses.
    for (std::size_t i = 0; i < keywords.size(); ++i)
        out.putText(kSubjectReferencesOffset + 8 * i, keywords[i]);
    Check(out.writeTo(record));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeSubjects(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* value) {
    XmpDecodeStart target = OpenStructureDecode(metadata, kFirstSubject);
    std::uint32_t count = 0;
    // Reading the count on its own lets an empty list be turned away before the whole record is
    // copied.
    Check(record->ReadUInt32(kSubjectCountOffset, &count));
    if (count == 0) return cip::kRuleMalformed;
    ReferencedRecord in;
    Check(ReferencedRecord::Read(record, value, &in));
    const std::uint64_t fixedPart = kSubjectReferencesOffset + std::uint64_t{8} * count;
    // The count was read from the record before the copy was made, so it must match the copy,
    // whose bytes the loop below uses.
    if (in.reader().u32(kSubjectCountOffset) != count || !in.holds(fixedPart))
        Fail(cip::kRuleMalformed);
    std::vector<std::u16string> keywords;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::optional<std::u16string> keyword =
            in.text(kSubjectReferencesOffset + 8 * i, static_cast<std::size_t>(fixedPart));
        // A keyword has no absent form: one reference of 0 refuses the whole record, whereas
        // collections and locations accept it as a missing text.
        if (!keyword) Fail(cip::kRuleMalformed);
        keywords.push_back(std::move(*keyword));
    }
    // The pointers are taken only once the keyword vector is complete. Taken while it grew, they
    // could dangle, since moving a short string moves its characters too. The vector must stay
    // unchanged until the array is set.
    std::vector<const char16_t*> items;
    for (const std::u16string& k : keywords)
        items.push_back(k.c_str());

    if (target.hadNode) Check(target.tree->RemoveNode(kSubjects));
    CipVariant_i* text = target.text.get();
    // These results are checked, unlike the single text writes of the other decoders, because the
    // whole list is one value and a failure would lose every keyword.
    Check(text->Clear());
    Check(text->SetStringArray(items.data(), count));
    Check(metadata->SetValue(kSubjects, text));
    return cip::kOk;
}

[[nodiscard]] CipResult EncodeLocation(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    if (!HasTreeNode(tree.get(), kFirstLocation)) return cip::kRuleAbsent;

    std::optional<std::u16string> texts[kLocationFieldCount];
    std::size_t characters = 0;
    // Each place text is optional. A failed get leaves its slot unset, and with none found the
    // record is just the fixed part.
    for (std::size_t f = 0; f < kLocationFieldCount; ++f) {
        std::u16string text;
        if (CipSucceeded(GetXmpText(metadata, value, kLocationFields[f], &text))) {
            characters += text.size() + 1;
            texts[f] = std::move(text);
        }
    }
    ReferencedRecordWriter out(kLocationFixedPartSize + 2 * characters, kLocationFixedPartSize);
    Check(out.bind(record));
    out.fields().putU32(0, kRecordValid);
    for (std::size_t f = 0; f < kLocationFieldCount; ++f) {
        // The slot follows from the field index, not from the number of texts found, so City at
        // index 4 has its reference 32 bytes into the reference block even when it is the only
        // text.
        if (texts[f]) out.putText(kLocationReferencesOffset + 8 * f, *texts[f]);
    }
    Check(out.writeTo(record));
    return cip::kOk;
}

[[nodiscard]] CipResult DecodeLocation(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                       CipVariant_i* value) {
    XmpDecodeStart target = OpenStructureDecode(metadata, kFirstLocation);
    ReferencedRecord in;
    Check(ReferencedRecord::Read(record, value, &in));
    // The fixed part has a constant size here, so no count has to be read, and this one test
    // covers all six references.
    if (!in.holds(kLocationFixedPartSize)) Fail(cip::kRuleMalformed);
    std::optional<std::u16string> texts[kLocationFieldCount];
    for (std::size_t f = 0; f < kLocationFieldCount; ++f)
        texts[f] = in.text(kLocationReferencesOffset + 8 * f, kLocationFixedPartSize);

    // Removes the entire bag, further locations included, although only the first entry is written
    // afterwards.
    if (target.hadNode) Check(target.tree->RemoveNode(kLocationBag));
    for (std::size_t f = 0; f < kLocationFieldCount; ++f) {
        // An absent text is skipped, while an empty one is written. A write the host refuses does
        // not stop the remaining fields.
        if (texts[f])
            static_cast<void>(
                WriteXmpText(metadata, target.text.get(), kLocationFields[f], *texts[f]));
    }
    return cip::kOk;
}

}  // namespace

// Check and Fail throw inside the handlers, and this function is noexcept, so RunCodingGroup has
// to turn exceptions into result codes before they reach it.
[[nodiscard]] CipResult RuleMwgCollections(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record,
                                           CipVariant_i* value) noexcept {
    return RunCodingGroup(metadata, mode, record, value, cip::kOk, EncodeCollections,
                          DecodeCollections);
}

[[nodiscard]] CipResult RuleDcSubject(CipMetadataQuery_i* metadata, std::int32_t mode,
                                      CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return RunCodingGroup(metadata, mode, record, value, cip::kOk, EncodeSubjects, DecodeSubjects);
}

[[nodiscard]] CipResult RuleIptcLocationCreated(CipMetadataQuery_i* metadata, std::int32_t mode,
                                                CipBinaryRecord_i* record,
                                                CipVariant_i* value) noexcept {
    return RunCodingGroup(metadata, mode, record, value, cip::kOk, EncodeLocation, DecodeLocation);
}

}  // namespace ipRulesNs
