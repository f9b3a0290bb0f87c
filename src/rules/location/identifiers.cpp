// Movie file identifiers, the image description and privacy removal.
#include "rules/location/identifiers.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/result_codes.h"
#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/common/whole_record.h"
#include "rules/location/gps_movie_forms.h"
#include "rules/location/xmp_access.h"

namespace ipRulesNs {
namespace {

// Movie identifier record: version, then three 16-byte identifiers.
constexpr std::size_t kVkfbRecordSize = 60;
constexpr std::size_t kVkfbVersionOffset = 8;
constexpr std::size_t kVkfbIdSize = 16;
struct VkfbIdField {
    const char16_t* name;
    std::size_t offset;
};
// The version takes 4 bytes at offset 8, so the identifiers start at 12 and step by 16; the last
// ends at 44 + 16 = 60, the record size. Encode and decode both walk this table, so a changed
// entry moves the field in both directions.
constexpr VkfbIdField kVkfbIds[] = {{u"UID", 12}, {u"NextID", 28}, {u"PreID", 44}};

// Only 0x816 has its own box path; any other format gets the udta path, and none is refused here.
std::u16string VkfbBox(std::uint32_t format) {
    return format == 0x816 ? u"/moov/uuid/VKOP/VKFB" : u"/moov/udta/VKOP/VKFB";
}
std::u16string VkfbProperty(std::uint32_t format, std::u16string_view name) {
    return VkfbBox(format) + u"/" + std::u16string(name);
}

// Collects the version and the three identifiers through the one value, each copied into the
// record buffer before the next read reuses it. The record is written last, once all four
// properties have been read.
[[nodiscard]] CipResult EncodeVkfb(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                   CipVariant_i* value) {
    RecordWriter out(kVkfbRecordSize);
    const std::uint32_t format = metadata->GetFormat();
    Check(metadata->GetValue(VkfbProperty(format, u"Version").c_str(), value));
    std::uint32_t version = 0;
    Check(value->GetUInt32(&version));
    out.putU32(kVkfbVersionOffset, version);
    for (const VkfbIdField& id : kVkfbIds) {
        Check(metadata->GetValue(VkfbProperty(format, id.name).c_str(), value));
        const std::uint8_t* bytes = nullptr;
        std::uint32_t count = 0;
        Check(value->GetUndefinedArray(&bytes, &count));
        // An identifier longer than its field is not cut: the field stays 0.
        if (bytes != nullptr && count <= kVkfbIdSize) out.putBytes(id.offset, bytes, count);
    }
    Check(WriteRecordBytes(record, value, out.bytes()));
    return cip::kOk;
}

// Fills the properties of a box that already exists. The value serves the record read, while the
// separate field carries each property to the metadata.
[[nodiscard]] CipResult DecodeVkfb(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                   CipVariant_i* value) {
    const std::uint32_t format = metadata->GetFormat();
    ipCOMNs::ComPtr<CipVariant_i> field;
    Check(ScratchValue::Make(metadata, field));
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    // Tested before the record is read: without the box nothing is created or written, and the
    // caller learns that there was no place for the identifiers.
    if (!HasTreeNode(tree.get(), VkfbBox(format).c_str())) return cip::kRuleAbsent;

    // A record shorter than 60 bytes reads as if zero-padded; nothing past it is read.
    std::vector<std::uint8_t> block;
    Check(ReadRecordBlock(record, value, kVkfbRecordSize, &block));
    const RecordReader in(block.data(), block.size());

    Check(field->Clear());
    Check(field->SetUInt32(in.u32(kVkfbVersionOffset)));
    Check(metadata->SetValue(VkfbProperty(format, u"Version").c_str(), field.get()));
    for (const VkfbIdField& id : kVkfbIds) {
        Check(field->Clear());
        // All 16 bytes are written whatever length the identifier had. One of 10 bytes that
        // EncodeVkfb stored comes back as those 10 bytes and 6 zeros. The 60-byte block keeps the
        // last read, 44 + 16, inside the buffer.
        Check(field->SetUndefinedArray(block.data() + id.offset, kVkfbIdSize));
        Check(metadata->SetValue(VkfbProperty(format, id.name).c_str(), field.get()));
    }
    return cip::kOk;
}

constexpr char16_t kDescription[] = u"/$(XMP)/<xmpalt>dc:description";
constexpr std::size_t kDescriptionOffset = 8;

// Opens the XMP side first and reads the record after it. The text is written through start.text,
// so the value is needed for the record read alone.
[[nodiscard]] CipResult DecodeDescription(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                          CipVariant_i* value) {
    const XmpDecodeStart start = OpenXmpDecode(metadata, XmpDecodeTarget::kDescription);

    std::vector<std::uint8_t> block;
    // No fixed size is asked for, unlike the 60 of DecodeVkfb, because the text runs to its 0 unit
    // or to the end of the record.
    Check(ReadRecordBlock(record, value, 0, &block));
    // A text without its 0 unit ends with the record, as if the record were zero-padded.
    const std::u16string description =
        RecordReader(block.data(), block.size()).text16(kDescriptionOffset);
    // An empty text writes nothing, so it does not blank a description that the file already has.
    // RuleDescription treats an empty text the same way on encode.
    if (description.empty()) return cip::kRuleAbsent;
    Check(WriteXmpText(metadata, start.text.get(), kDescription, description));
    return cip::kOk;
}

// Paths the privacy removal deletes, per file kind, in removal order.
constexpr const char16_t* kPrivacyPathsJpeg[] = {
    u"/$(EXIF)/{ushort=0xA430}",
    u"/$(MAKERNOTE)/{ushort=0x0009}",
    u"/$(IFD)/{ushort=0x013b}",
    u"/$(GPS)",
    u"/$(XMP)",
    u"/$(MAKERNOTE)/{ushort=0x0028}",
    u"/$(EXIF)/{ushort=0xA431}",
    u"/$(MAKERNOTE)/{ushort=0x000c}",
    u"/$(EXIF)/{ushort=0xA435}",
    u"/app0",
    u"/com",
    u"/app14",
    u"/app13",
    u"/$(IFD)/{ushort=0x010e}",
    u"/$(EXIF)/{ushort=0x9286}",
    u"/$(IFD)/{ushort=0x9c9b}",
    u"/$(IFD)/{ushort=0x9c9c}",
    u"/$(IFD)/{ushort=0x9c9d}",
    u"/$(IFD)/{ushort=0x9c9e}",
    u"/$(IFD)/{ushort=0x9c9f}",
    u"/app1/[1]ifd/image/app0",
    u"/app1/[1]ifd/image/app13",
    u"/app1/[1]ifd/image/app14",
};
// Unlike the JPEG list, the movie lists do not name the XMP packet as a whole; RemoveMoviePaths
// follows them with the paths of kXmpGpsPaths.
constexpr const char16_t* kPrivacyPathsQuickTime[] = {
    u"/$(EXIF)/{ushort=0xA430}",
    u"/$(MAKERNOTE)/{ushort=0x0009}",
    u"/$(IFD)/{ushort=0x013b}",
    u"/$(GPS)",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.date']",
    u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.name']",
    u"/moov/udta/\u00A9xyz",
    u"/$(MAKERNOTE)/{ushort=0x0028}",
    u"/$(EXIF)/{ushort=0xA431}",
    u"/$(MAKERNOTE)/{ushort=0x000c}",
    u"/$(EXIF)/{ushort=0xA435}",
    u"/$(IFD)/{ushort=0x010e}",
    u"/$(EXIF)/{ushort=0x9286}",
};
// Differs from the QuickTime list in two ways: it adds the auth and loci boxes, and it has no
// location.name key. A path meant for both movie kinds has to be entered in both lists.
constexpr const char16_t* kPrivacyPathsMp4[] = {
    u"/$(EXIF)/{ushort=0xA430}",
    u"/$(MAKERNOTE)/{ushort=0x0009}",
    u"/$(IFD)/{ushort=0x013b}",
    u"/$(GPS)",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']",
    u"/moov/meta/ilst['key:com.apple.quicktime.location.date']",
    u"/moov/meta/ilst['key:com.apple.quicktime.direction.facing']",
    u"/$(MAKERNOTE)/{ushort=0x0028}",
    u"/$(EXIF)/{ushort=0xA431}",
    u"/$(MAKERNOTE)/{ushort=0x000c}",
    u"/$(EXIF)/{ushort=0xA435}",
    u"/$(IFD)/{ushort=0x010e}",
    u"/$(EXIF)/{ushort=0x9286}",
    u"/moov/udta/auth",
    u"/moov/udta/loci",
    u"/moov/udta/\u00A9xyz",
};

// Nothing there to remove: a value too short, absent, or absent as the caller reports it.
constexpr std::uint32_t kFirstNothingToRemoveReason = 0x0080;
constexpr std::uint32_t kLastNothingToRemoveReason = 0x0082;

// Looks at the low 16 bits alone, so the upper half of the code makes no difference: 0x80100081
// gives reason 0x0081 and counts as nothing to remove, while 0x80100083 does not.
bool IsNothingToRemove(CipResult rc) {
    const std::uint32_t reason = static_cast<std::uint32_t>(rc) & 0xFFFFu;
    return reason >= kFirstNothingToRemoveReason && reason <= kLastNothingToRemoveReason;
}

// Removes the paths in list order and passes over those with nothing to remove, so a second run
// over the same file succeeds too. The first other failure is returned at once, with the earlier
// paths already removed and the later ones not tried.
[[nodiscard]] CipResult RemovePaths(CipMetadataQuery_i* metadata, const char16_t* const* paths,
                                    std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const CipResult rc = metadata->RemoveValue(paths[i]);
        if (CipFailed(rc) && !IsNothingToRemove(rc)) return rc;
    }
    return cip::kOk;
}

// Takes the count from the array type, so a list can grow or shrink without a number to keep in
// step.
template <std::size_t N>
[[nodiscard]] CipResult RemovePaths(CipMetadataQuery_i* metadata,
                                    const char16_t* const (&paths)[N]) {
    return RemovePaths(metadata, paths, N);
}

// A movie's position also lives in its XMP packet; privacy removal takes it with the rest.
[[nodiscard]] CipResult RemoveMoviePaths(CipMetadataQuery_i* metadata, const char16_t* const* paths,
                                         std::size_t count) {
    // The XMP paths are tried only after the whole list has gone through; a failure in the list is
    // returned before the packet is touched.
    const CipResult rc = RemovePaths(metadata, paths, count);
    if (CipFailed(rc)) return rc;
    return RemovePaths(metadata, kXmpGpsPaths, kXmpGpsPathCount);
}

}  // namespace

[[nodiscard]] CipResult RuleVkfbIdentifiers(CipMetadataQuery_i* metadata, std::int32_t mode,
                                            CipBinaryRecord_i* record,
                                            CipVariant_i* value) noexcept {
    // EncodeVkfb and DecodeVkfb call through the metadata without a null test, and EncodeVkfb
    // through the value too, so non-null arguments are a precondition of both.
    return RunCodingGroup(metadata, mode, record, value, cip::kNotHandled, EncodeVkfb, DecodeVkfb);
}

// Encode only inspects the text already in the value and leaves it there, which is why it tests no
// other pointer. Remove succeeds without doing anything, and decode hands the work to
// DecodeDescription.
[[nodiscard]] CipResult RuleDescription(CipMetadataQuery_i* metadata, std::int32_t mode,
                                        CipBinaryRecord_i* record, CipVariant_i* value) noexcept {
    return Guarded([&]() -> CipResult {
        switch (mode) {
            case kModeEncode: {
                if (value == nullptr) return cip::kRuleNullPointer;
                const char16_t* text = nullptr;
                Check(value->GetString(&text));
                // An empty description counts as none, so the walk treats it as absent.
                return text == nullptr || *text == u'\0' ? cip::kRuleAbsent : cip::kOk;
            }
            case kModeRemove:
                return cip::kOk;
            case kModeDecode: {
                if (metadata == nullptr || record == nullptr) return cip::kRuleNullPointer;
                // The value is not null-tested in this mode: it goes to the scratch value together
                // with the metadata, and the status has to be checked before get() is used.
                ScratchValue scratch(metadata, value);
                Check(scratch.status());
                return DecodeDescription(metadata, record, scratch.get());
            }
            default:
                return cip::kRuleBadMode;
        }
    });
}

[[nodiscard]] CipResult RuleRemovePrivacyTags(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i*, CipVariant_i*) noexcept {
    return Guarded([&]() -> CipResult {
        // The mode is judged before the pointer, so encode and decode answer kNotHandled even when
        // the metadata is null.
        if (mode == kModeEncode || mode == kModeDecode) return cip::kNotHandled;
        if (mode != kModeRemove) return cip::kRuleBadMode;
        if (metadata == nullptr) return cip::kRuleNullPointer;
        // The format picks the list. A format without one is refused before anything is removed,
        // so a new file kind needs both a case here and a list of its own.
        switch (metadata->GetFormat()) {
            case 0x202:
            case 0x203:
                return RemovePaths(metadata, kPrivacyPathsJpeg);
            case 0x614:
                return RemoveMoviePaths(metadata, kPrivacyPathsQuickTime,
                                        std::size(kPrivacyPathsQuickTime));
            case 0x816:
                return RemoveMoviePaths(metadata, kPrivacyPathsMp4, std::size(kPrivacyPathsMp4));
            default:
                return cip::kRuleNotApplicable;
        }
    });
}

}  // namespace ipRulesNs
