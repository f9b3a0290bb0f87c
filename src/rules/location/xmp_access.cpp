/*
 * Moves XMP texts between the metadata object and a caller's reusable value, and decides by file
 * format whether a decoder may write at all. The get and write helpers hand back the first failing
 * host code, while OpenXmpDecode throws it, so decoders call it where exceptions are caught. A
 * decode starts there, before its first write, because the node probe must see the file as it was.
 */
#include "rules/location/xmp_access.h"

#include "meridel/result_codes.h"
#include "rules/common/guard.h"
#include "rules/common/number_text.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"

namespace ipRulesNs {

[[nodiscard]] CipResult GetXmpText(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                   const char16_t* path, std::u16string* text) {
    CipResult rc = metadata->GetValue(path, value);
    if (CipFailed(rc)) return rc;
    const char16_t* got = nullptr;
    rc = value->GetString(&got);
    if (CipFailed(rc)) return rc;
    // A null string after a successful get becomes an empty text. On a failure above, the caller's
    // text keeps its former content, so the code must be tested first.
    text->assign(got == nullptr ? u"" : got);
    return cip::kOk;
}

[[nodiscard]] CipResult WriteXmpText(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                     const char16_t* path, std::u16string_view text) {
    // A view need not end in a 0, but SetString gets only a pointer, so the text is copied to gain
    // its terminator.
    const std::u16string terminated(text);
    CipResult rc = value->Clear();
    if (CipFailed(rc)) return rc;
    rc = value->SetString(terminated.c_str());
    if (CipFailed(rc)) return rc;
    return metadata->SetValue(path, value);
}

std::u16string XmpItemPath(std::u16string_view before, std::uint32_t item,
                           std::u16string_view after) {
    // Item 12 gives "{uint=12}" between the two parts; no padding or hex is used here.
    std::u16string path(before);
    path += u"{uint=";
    path += DecimalText(item);
    path += u"}";
    path += after;
    return path;
}

namespace {

// A TIFF-based file whose XMP may not be written unless it is the one maker's raw format.
bool PassesMakerTest(CipMetadataQuery_i* metadata, CipMetadataTree_i* tree, CipVariant_i* value) {
    // The maker is read only when there is a maker note and no XMP yet. A failed read counts as
    // another maker, and the read overwrites the value.
    if (!HasTreeNode(tree, kMakerNoteRoot) || HasTreeNode(tree, kXmpRoot)) return true;
    std::u16string maker;
    return CipSucceeded(GetXmpText(metadata, value, u"/$(IFD)/{ushort=0x010f}", &maker)) &&
           maker == u"Varek";
}

}  // namespace

[[nodiscard]] CipResult CheckXmpDecodeFormat(XmpDecodeTarget target, CipMetadataQuery_i* metadata,
                                             CipMetadataTree_i* tree, CipVariant_i* value) {
    bool passes = false;
    switch (metadata->GetFormat()) {
        case 0x10E:
        case 0x10F:
        case 0x110:
        case 0x202:
        case 0x203:
            passes = true;
            break;
        case 0x308:
        case 0x309:
            // Only the description decoder needs existing XMP in these two formats; the other
            // targets pass without it.
            passes = target != XmpDecodeTarget::kDescription || HasTreeNode(tree, kXmpRoot);
            break;
        case 0x30A:
        case 0x30B:
            passes = PassesMakerTest(metadata, tree, value);
            break;
        case 0x917:
        case 0x918:
        case 0x919:
            passes = target == XmpDecodeTarget::kRegions || target == XmpDecodeTarget::kRating;
            break;
        default:
            break;
    }
    return passes ? cip::kOk : cip::kRuleNotApplicable;
}

XmpDecodeStart OpenXmpDecode(CipMetadataQuery_i* metadata, XmpDecodeTarget target,
                             const char16_t* probe) {
    XmpDecodeStart start;
    Check(ScratchValue::Make(metadata, start.text));
    start.tree = OpenTree(metadata);
    // The value and the tree come first because the format check below uses both.
    if (probe != nullptr) start.hadNode = HasTreeNode(start.tree.get(), probe);
    Check(CheckXmpDecodeFormat(target, metadata, start.tree.get(), start.text.get()));
    return start;
}

}  // namespace ipRulesNs
