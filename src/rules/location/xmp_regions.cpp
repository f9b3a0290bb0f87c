/*
 * Converts the region list and its applied-to dimensions between XMP and a packed record. Encoding
 * walks the regions twice, first to size the record and then to fill it, because the names sit
 * behind all entries. Decoding reads and checks the whole record first, then replaces the
 * dimensions, updates or appends regions, and removes the deleted ones last. The checking pass and
 * the writing pass number appended regions by the same rule and must stay in step.
 */
#include "rules/location/xmp_regions.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/result_codes.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/number_text.h"
#include "rules/common/tree_nodes.h"
#include "rules/location/xmp_access.h"
#include "rules/location/xmp_references.h"
#include "value/text_helpers.h"

namespace ipRulesNs {
namespace {

// The form without the closing slash is the one removed before a decode writes; the form with it
// below is used to test for presence.
constexpr char16_t kDimensions[] =
    u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpstruct>mwg-rs:AppliedToDimensions";
constexpr char16_t kDimensionsNode[] =
    u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpstruct>mwg-rs:AppliedToDimensions/";
constexpr char16_t kDimensionWidth[] =
    u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpstruct>mwg-rs:AppliedToDimensions/stDim:w";
constexpr char16_t kDimensionHeight[] =
    u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpstruct>mwg-rs:AppliedToDimensions/stDim:h";
constexpr char16_t kDimensionUnit[] =
    u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpstruct>mwg-rs:AppliedToDimensions/stDim:unit";
constexpr char16_t kFirstRegion[] =
    u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList/{uint=0x0001}";
constexpr char16_t kRegionList[] = u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList/";

// Paths below one region item, in entry field order x, y, w, h.
constexpr const char16_t* kAreaFields[] = {
    u"/<xmpstruct>mwg-rs:Area/stArea:x/",
    u"/<xmpstruct>mwg-rs:Area/stArea:y/",
    u"/<xmpstruct>mwg-rs:Area/stArea:w/",
    u"/<xmpstruct>mwg-rs:Area/stArea:h/",
};
// Runs parallel to kAreaFields: one index picks both the XMP path and the record offset, so the
// two lists must keep the same order.
constexpr std::size_t kAreaFieldOffsets[] = {kRegionXField, kRegionYField, kRegionWidthField,
                                             kRegionHeightField};
constexpr char16_t kAreaUnit[] = u"/<xmpstruct>mwg-rs:Area/stArea:unit/";
constexpr char16_t kTypeField[] = u"/mwg-rs:Type/";
constexpr char16_t kNameField[] = u"/mwg-rs:Name/";

// Region type texts, compared exactly; index = type number.
constexpr const char16_t* kTypeTexts[] = {u"Face", u"Pet", u"Focus", u"BarCode"};

// A text not in the table, such as "pet" in lower case, becomes type 0, Face.
std::uint32_t TypeFromText(const std::u16string& text) {
    for (std::uint32_t t = 0; t < std::size(kTypeTexts); ++t) {
        if (text == kTypeTexts[t]) return t;
    }
    return kRegionFace;
}

// The bound keeps a type number from a record, 4 or more, from indexing past the table; it is
// written as "Face".
const char16_t* TypeText(std::uint32_t type) {
    return type < std::size(kTypeTexts) ? kTypeTexts[type] : kTypeTexts[kRegionFace];
}

std::u16string ItemPath(std::uint32_t item, std::u16string_view field = u"/") {
    return XmpItemPath(kRegionList, item, field);
}

// Region item k is there when a get of its item path succeeds (a structure reads as a text).
bool RegionExists(CipMetadataQuery_i* metadata, CipVariant_i* value, std::uint32_t item) {
    std::u16string text;
    return CipSucceeded(GetXmpText(metadata, value, ItemPath(item).c_str(), &text));
}

// XMP -> RegionRecord.
[[nodiscard]] CipResult EncodeRegions(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                      CipVariant_i* value) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    // Without dimensions the result is absent, even if a region list is there.
    if (!HasTreeNode(tree.get(), kDimensionsNode)) return cip::kRuleAbsent;

    std::size_t count = 0;
    std::size_t characters = 0;
    // With no first region the count stays 0 and the record holds only its 20 leading bytes.
    if (HasTreeNode(tree.get(), kFirstRegion)) {
        // Items are probed from 1 until the first number that cannot be read, so regions behind a
        // gap are not counted.
        for (std::uint32_t k = 1; RegionExists(metadata, value, k); ++k) {
            ++count;
            std::u16string name;
            if (CipSucceeded(GetXmpText(metadata, value, ItemPath(k, kNameField).c_str(), &name)))
                characters += name.size() + 1;
        }
    }

    // Two regions named "Ann" and "Bo" give a fixed part of 20 + 2 * 33 = 86 bytes and 4 + 3 = 7
    // characters with their terminators, so the record takes 86 + 14 = 100 bytes.
    const std::size_t fixedPart = kRegionEntriesOffset + kRegionEntrySize * count;
    ReferencedRecordWriter out(fixedPart + 2 * characters, fixedPart);
    Check(out.bind(record));

    std::u16string text;
    // Both dimensions are required: a failed get throws and ends the encode, unlike the optional
    // region fields further down.
    Check(GetXmpText(metadata, value, kDimensionWidth, &text));
    const std::int32_t width = ipValueNs::TextToInt32(text.c_str());
    Check(GetXmpText(metadata, value, kDimensionHeight, &text));
    const std::int32_t height = ipValueNs::TextToInt32(text.c_str());
    out.fields().putI32(kRegionWidthOffset, width);
    out.fields().putI32(kRegionHeightOffset, height);
    out.fields().putU32(kRegionCountOffset, static_cast<std::uint32_t>(count));

    // The count bound keeps this second walk inside the entries sized above, even if more items
    // were to answer now.
    for (std::uint32_t k = 1; k <= count && RegionExists(metadata, value, k); ++k) {
        const std::size_t entry = kRegionEntriesOffset + kRegionEntrySize * (k - 1);
        // Storing the item number lets a later decode of this entry address the same region
        // instead of appending one.
        out.fields().putU32(entry + kRegionItemField, k);
        for (std::size_t f = 0; f < std::size(kAreaFields); ++f) {
            if (CipSucceeded(
                    GetXmpText(metadata, value, ItemPath(k, kAreaFields[f]).c_str(), &text)))
                out.fields().putFloat(entry + kAreaFieldOffsets[f],
                                      ipValueNs::TextToFloat(text.c_str()));
        }
        if (CipSucceeded(GetXmpText(metadata, value, ItemPath(k, kTypeField).c_str(), &text)))
            out.fields().putU32(entry + kRegionTypeField, TypeFromText(text));
        // The name's reference goes into the entry, its characters behind the names already added.
        // An unnamed region adds nothing there, matching the sizing pass.
        if (CipSucceeded(GetXmpText(metadata, value, ItemPath(k, kNameField).c_str(), &text)))
            out.putText(entry + kRegionNameField, text);
    }
    Check(out.writeTo(record));
    return cip::kOk;
}

// One record entry in decoded form, with its name already copied out, so that writing needs no
// further checks of the references. An item of 0 asks for a new region.
struct RegionEntry {
    std::uint32_t item = 0;
    float area[4] = {};
    std::uint32_t type = kRegionFace;
    std::optional<std::u16string> name;
    std::uint8_t deleteFlag = 0;
};

// Reads every entry and checks the whole record before anything is written, so a record that
// is refused leaves the destination as it was. Returns the item numbers to delete, highest
// first.
std::vector<std::uint32_t> ReadEntries(const ReferencedRecord& in, std::uint32_t existing,
                                       std::vector<RegionEntry>* entries) {
    const RecordReader& r = in.reader();
    const std::uint32_t count = r.u32(kRegionCountOffset);
    // The product is formed in 64 bits. In 32 bits a count of 130150525 would wrap to 29, and the
    // fixed part of 49 bytes would seem to fit a small record.
    const std::uint64_t fixedPart = kRegionEntriesOffset + std::uint64_t{kRegionEntrySize} * count;
    if (count == 0 || !in.holds(fixedPart)) Fail(cip::kRuleMalformed);

    // Follows the number of regions as the writing pass will see it. With two existing regions, an
    // entry for item 3 is refused before an append but accepted after one.
    std::uint32_t regions = existing;
    std::vector<std::uint32_t> deletions;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kRegionEntriesOffset + kRegionEntrySize * i;
        RegionEntry e;
        e.item = r.u32(at + kRegionItemField);
        for (std::size_t f = 0; f < 4; ++f)
            e.area[f] = r.f32(at + kAreaFieldOffsets[f]);
        e.type = r.u32(at + kRegionTypeField);
        e.name = in.text(at + kRegionNameField, static_cast<std::size_t>(fixedPart));
        e.deleteFlag = r.u8(at + kRegionDeleteField);
        // A flag of 1 queues a removal. Any other nonzero value leaves the region alone, since the
        // writing pass skips each flagged entry. Both need an item number.
        if (e.deleteFlag != 0) {
            if (e.item == 0) Fail(cip::kRuleMissing);
            if (e.deleteFlag == 1) deletions.push_back(e.item);
        } else if (e.item > regions) {
            Fail(cip::kRuleMalformed);
        } else if (e.item == 0) {
            ++regions;
        }
        entries->push_back(std::move(e));
    }
    // One removal per item: removing an item twice would take out the region that moved into
    // its place.
    std::sort(deletions.begin(), deletions.end(), std::greater<>());
    // unique drops only neighbouring duplicates and so relies on the sort: 5, 2, 5 becomes 5, 5, 2
    // and then 5, 2.
    deletions.erase(std::unique(deletions.begin(), deletions.end()), deletions.end());
    // The first number is the largest, so one comparison covers the list. The limit includes
    // appended regions, so a record may delete one it has just added.
    if (!deletions.empty() && deletions.front() > regions) Fail(cip::kRuleMalformed);
    return deletions;
}

// RegionRecord -> XMP.
[[nodiscard]] CipResult DecodeRegions(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                      CipVariant_i* value) {
    const XmpDecodeStart start =
        OpenXmpDecode(metadata, XmpDecodeTarget::kRegions, kDimensionsNode);
    CipVariant_i* text = start.text.get();
    CipMetadataTree_i* tree = start.tree.get();

    // Ends as the highest number in the unbroken run from 1, the base for both the checks and the
    // appended item numbers.
    std::uint32_t regions = 0;
    while (RegionExists(metadata, text, regions + 1))
        ++regions;

    ReferencedRecord in;
    Check(ReferencedRecord::Read(record, value, &in));
    std::vector<RegionEntry> entries;
    const std::vector<std::uint32_t> deletions = ReadEntries(in, regions, &entries);

    // Removing the old dimensions keeps a former width or height from surviving when the record
    // holds 0 for it. The region list is untouched by this.
    if (start.hadNode) Check(tree->RemoveNode(kDimensions));
    const std::int32_t width = in.reader().i32(kRegionWidthOffset);
    const std::int32_t height = in.reader().i32(kRegionHeightOffset);
    // A width or height of 0 means not given. The results of these text writes are dropped, so a
    // property the host refuses does not stop the others.
    if (width != 0)
        static_cast<void>(WriteXmpText(metadata, text, kDimensionWidth, DecimalText(width)));
    if (height != 0)
        static_cast<void>(WriteXmpText(metadata, text, kDimensionHeight, DecimalText(height)));
    static_cast<void>(WriteXmpText(metadata, text, kDimensionUnit, u"pixel"));

    for (const RegionEntry& e : entries) {
        if (e.deleteFlag != 0) continue;
        // Appends take the next number in entry order, just as ReadEntries counted them;
        // reordering the entries between the two passes would break its checks.
        const std::uint32_t target = e.item != 0 ? e.item : ++regions;
        for (std::size_t f = 0; f < 4; ++f) {
            // A 0 is not written, so a region updated in place keeps its former value for that
            // field.
            if (e.area[f] != 0.0f)
                static_cast<void>(WriteXmpText(metadata, text,
                                               ItemPath(target, kAreaFields[f]).c_str(),
                                               FixedText(e.area[f])));
        }
        static_cast<void>(
            WriteXmpText(metadata, text, ItemPath(target, kAreaUnit).c_str(), u"normalized"));
        static_cast<void>(
            WriteXmpText(metadata, text, ItemPath(target, kTypeField).c_str(), TypeText(e.type)));
        // An entry without a name leaves an existing name as it is; an empty name is written as an
        // empty text.
        if (e.name)
            static_cast<void>(
                WriteXmpText(metadata, text, ItemPath(target, kNameField).c_str(), *e.name));
    }
    // Highest item first, so the numbers still to remove keep naming the same regions.
    for (std::uint32_t item : deletions)
        Check(tree->RemoveNode(ItemPath(item).c_str()));
    return cip::kOk;
}

}  // namespace

// Nothing may be thrown past this noexcept function, so exceptions raised by the two handlers have
// to end inside RunCodingGroup.
[[nodiscard]] CipResult RuleMwgRegions(CipMetadataQuery_i* metadata, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return RunCodingGroup(metadata, mode, record, value, cip::kOk, EncodeRegions, DecodeRegions);
}

}  // namespace ipRulesNs
