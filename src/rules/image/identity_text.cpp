// Text values: the XMP creator list joined into one text, and the user comment written back over
// the stored one.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "rules/common/callback_frame.h"
#include "rules/common/guard.h"
#include "rules/image/identity.h"

namespace ipRulesNs {
namespace {

constexpr char16_t kCreatorSeparator = u':';
constexpr std::uint32_t kZpxFormat = 0x10E;
constexpr const char16_t* kZpxUserCommentPath = u"/ImageProp/{ushort=0x0805}";
constexpr const char16_t* kExifUserCommentPath = u"/$(EXIF)/{ushort=0x9286}";
// The record's comment starts after the two header words.
constexpr std::uint64_t kCommentOffset = 8;

// Rewrites the stored comment in place with the record's comment.
[[nodiscard]] CipResult DecodeUserComment(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                          CipVariant_i* value) {
    const std::uint64_t size = record->GetSize();
    if (size < kCommentOffset) return cip::kRuleMalformed;
    const std::uint64_t length = size - kCommentOffset;

    const char16_t* target =
        metadata->GetFormat() == kZpxFormat ? kZpxUserCommentPath : kExifUserCommentPath;
    Check(metadata->GetValue(target, value));
    std::uint32_t stored = 0;
    Check(value->GetCount(&stored));
    // Rewritten in place: the new comment may not be longer than the stored one.
    if (stored < length) return cip::kRuleValueTooShort;

    std::vector<std::uint8_t> comment(stored, 0);
    if (length > 0) {
        Check(record->ReadValues(kCommentOffset, CipVT_Array | CipVT_Undefined,
                                 static_cast<std::uint32_t>(length), value));
        const std::uint8_t* items = nullptr;
        std::uint32_t count = 0;
        Check(value->GetUndefinedArray(&items, &count));
        if (items != nullptr)
            std::copy(items, items + (count < length ? count : length), comment.begin());
    }
    // An empty comment still needs a valid element pointer: the value refuses a null one.
    static const std::uint8_t kNoByte = 0;
    Check(value->Clear());
    Check(value->SetUndefinedArray(comment.empty() ? &kNoByte : comment.data(), stored));
    Check(metadata->SetValue(target, value));
    return cip::kOk;
}

}  // namespace

[[nodiscard]] CipResult RuleDcCreator(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i*,
                                      CipVariant_i* value) noexcept {
    return RunEncodeSource(mode, value, [](CipVariant_i* v) -> CipResult {
        const char16_t* const* names = nullptr;
        std::uint32_t count = 0;
        // Not a list of names: the value is left as it is for the walk's type check.
        if (CipFailed(v->GetStringArray(&names, &count))) return cip::kOk;
        std::u16string joined;
        try {
            for (std::uint32_t i = 0; i < count; ++i) {
                if (i != 0) joined.push_back(kCreatorSeparator);
                if (names != nullptr && names[i] != nullptr) joined += names[i];
            }
        } catch (const std::bad_alloc&) {
            return cip::kOutOfMemory;
        }
        Check(v->SetString(joined.c_str()));
        return cip::kOk;
    });
}

[[nodiscard]] CipResult RuleUserCommentDecode(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record,
                                              CipVariant_i* value) noexcept {
    return RunDecodeGroup(metadata, mode, record, value, DecodeUserComment);
}

}  // namespace ipRulesNs
