// The camera's model class and the two maker-note values that depend on it.
#include "com/com_ptr.h"
#include "meridel/result_codes.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"
#include "rules/common/record_header.h"
#include "rules/common/rule_callback.h"
#include "rules/common/scratch_value.h"
#include "rules/common/tree_nodes.h"
#include "rules/location/identifiers.h"
#include "value/text_helpers.h"
#include "value/variant.h"

namespace ipRulesNs {
namespace {

constexpr std::uint32_t kMovieContainerKind = 11;

// Model identifiers that carry the serial number in the maker note whatever their range.
constexpr std::uint32_t kSerialModelA = 0x01140000;
constexpr std::uint32_t kSerialModelB = 0x01668000;

// The order of the tests decides the class. Without a model the answer is plain, whatever the
// selector says; with one, the selector outranks the model. A model of 0x00000001 alone gives
// class 4, but with selector 0x10 it gives class 2.
std::uint32_t ClassOf(bool modelRead, std::uint32_t model, bool selectorRead,
                      std::uint32_t selector) {
    if (!modelRead) return kModelClassPlain;
    // Matches when bit 4 is set or when the two low bits are exactly 01: 0x10, 0x01 and 0x05
    // match, 0x02 and 0x03 do not.
    if (selectorRead && ((selector & 0x10) != 0 || (selector & 0x3) == 1))
        return kModelClassSerialInMakerNote;
    // Both constants have 0 as their top hexadecimal digit, so without this test they would fall
    // through to the extended class below.
    if (model == kSerialModelA || model == kSerialModelB) return kModelClassSerialInMakerNote;
    // Zero also has a top digit of 0 and must be taken out before that digit is tested.
    if (model == 0) return kModelClassPlain;
    // The top digit settles the rest: 0x80000001 gives class 2, 0x00000001 class 4 and 0x40000000
    // the plain class.
    if ((model >> 28) == 0x8) return kModelClassSerialInMakerNote;
    if ((model >> 28) == 0x0) return kModelClassExtendedMakerNote;
    return kModelClassPlain;
}

// Reads a node of the tree as an unsigned 32-bit number into the value. A value that cannot be
// cleared ends the whole check, which then leaves the plain class.
bool ReadNodeUInt32(CipMetadataTree_i* tree, CipVariant_i* value, const char16_t* path,
                    std::uint32_t* out) {
    if (CipFailed(value->Clear())) Fail(cip::kUnexpected);
    // A failed node read skips the conversion, so the result flag, not the number, tells whether
    // anything was read.
    return CipSucceeded(tree->GetNodeValue(path, value)) && CipSucceeded(value->GetUInt32(out));
}

// The model class of the metadata object's tree view; the tree view is released on return.
void TakeModelClass(CipMetadataQuery_i* metadata, std::uint32_t* modelClass) {
    // GetModelClass tests the pointer itself, so a null tree shows up here as its kNullPointer
    // result.
    ipCOMNs::ComPtr<CipMetadataTree_i> tree = OpenTree(metadata);
    Check(GetModelClass(tree.get(), modelClass));
}

// Formats whose maker note carries the class-4 tags.
bool ServesExtendedMakerNote(std::uint32_t format) {
    // Compares the second-lowest byte, so 0x202 and 0x20F both belong to family 0x200. From the
    // 0x1xx formats only 0x110 is accepted; 0x10F is not.
    const std::uint32_t family = format & 0xFF00;
    return family == 0x200 || family == 0x300 || family == 0x600 || family == 0x800 ||
           format == 0x110;
}

constexpr std::size_t kTag2EValueOffset = 8;
constexpr std::size_t kTag33FieldOffset = 8;
// Four numbers of 8 digits make 32 characters; the terminating NUL and one more zero byte fill the
// field to 34.
constexpr std::size_t kTag33FieldSize = 34;

RecordWriter Tag2ERecord(std::uint16_t value) {
    RecordWriter out = PayloadRecord(2);
    out.putU16(kTag2EValueOffset, value);
    return out;
}

// The class picks the source: class 2 reads element 1 of tag 0x35, class 4 element 8 of tag
// 0x002E, and the plain class has none. The absent codes differ as well, kMakerValueAbsent for
// class 2 and kValueAbsent for a missing class 4 value.
[[nodiscard]] CipResult EncodeTag2E(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record,
                                    std::uint32_t modelClass) {
    ipCOMNs::ComPtr<CipVariant_i> value;
    if (modelClass == kModelClassSerialInMakerNote) {
        Check(ScratchValue::Make(metadata, value));
        if (CipFailed(metadata->GetValue(u"/$(MAKERNOTE)/{ushort=0x35}[1]", value.get())))
            return cip::kMakerValueAbsent;
        std::uint32_t raw = 0;
        Check(value->GetUInt32(&raw));
        // Keeps the low 16 bits: a raw value of 0x12345 is stored as 0x2345.
        Check(Tag2ERecord(static_cast<std::uint16_t>(raw)).writeTo(record));
        return cip::kOk;
    }
    if (modelClass == kModelClassExtendedMakerNote) {
        const CipResult made = ScratchValue::Make(metadata, value);
        if (made != cip::kOk) return made;
        if (!ServesExtendedMakerNote(metadata->GetFormat())) return cip::kValueAbsent;
        // Stricter than a failure test: a success code other than kOk counts as absent too.
        if (metadata->GetValue(u"/$(MAKERNOTE)/{ushort=0x002E}[8]", value.get()) != cip::kOk)
            return cip::kValueAbsent;
        std::uint16_t raw = 0;
        // A value that is present but does not read as a 16-bit number is written as 0, where the
        // class 2 branch ends with the error.
        if (CipFailed(value->GetUInt16(&raw))) raw = 0;
        return FailureOnly(Tag2ERecord(raw).writeTo(record));
    }
    return cip::kMakerValueAbsent;
}

[[nodiscard]] CipResult EncodeTag33(CipMetadataQuery_i* metadata, CipBinaryRecord_i* record) {
    RecordWriter out = PayloadRecord(kTag33FieldSize);
    ipCOMNs::ComPtr<CipVariant_i> value;
    const CipResult made = ScratchValue::Make(metadata, value);
    if (made != cip::kOk) return made;
    if (!ServesExtendedMakerNote(metadata->GetFormat())) return cip::kValueAbsent;
    if (metadata->GetValue(u"/$(MAKERNOTE)/{ushort=0x0033}", value.get()) != cip::kOk)
        return cip::kValueAbsent;
    const std::uint32_t* items = nullptr;
    std::uint32_t count = 0;
    // Digits are put in only for exactly four items; otherwise the record is still written,
    // without them. The items 1, 0xAB, 0 and 0 give 00000001000000AB0000000000000000.
    if (CipSucceeded(value->GetUInt32Array(&items, &count)) && items != nullptr && count == 4) {
        char digits[kTag33FieldSize] = {};
        ipValueNs::SafePrint(digits, sizeof digits, "%.8X%.8X%.8X%.8X", items[0], items[1],
                             items[2], items[3]);
        out.putBytes(kTag33FieldOffset, digits, kTag33FieldSize);
    }
    return FailureOnly(out.writeTo(record));
}

}  // namespace

[[nodiscard]] CipResult GetModelClass(CipMetadataTree_i* tree, std::uint32_t* modelClass) noexcept {
    if (tree == nullptr || modelClass == nullptr) return cip::kNullPointer;
    *modelClass = kModelClassPlain;
    std::uint32_t container = 0;
    // A container of the 0x08xx family with this kind is plain without a look at its properties.
    // If the container format cannot be read, the model decides as usual.
    if (CipSucceeded(tree->GetContainerFormat(&container)) && (container & 0xFF00) == 0x0800 &&
        tree->GetContainerKind() == kMovieContainerKind)
        return cip::kOk;

    ipCOMNs::ComPtr<CipVariant_i> value;
    const CipResult made = ipValueNs::CreateVariant(value.put());
    // The output already holds the plain class here, so it is defined even when this failure is
    // returned.
    if (CipFailed(made)) return made;
    // A failing Clear or any exception while reading leaves the plain class, with success.
    std::uint32_t found = kModelClassPlain;
    // The result is dropped on purpose. The class is assigned only after both reads, so leaving
    // between them keeps the plain class.
    static_cast<void>(Guarded([&]() -> CipResult {
        std::uint32_t model = 0, selector = 0;
        const bool modelRead = ReadNodeUInt32(tree, value.get(), u"/$(MODELID)", &model);
        const bool selectorRead =
            ReadNodeUInt32(tree, value.get(), u"/$(MAKERNOTE)/{ushort=0x003f}", &selector);
        found = ClassOf(modelRead, model, selectorRead, selector);
        return cip::kOk;
    }));
    *modelClass = found;
    return cip::kOk;
}

// The class is worked out before the mode is looked at, so a failure there is returned in every
// mode. Decode and remove then succeed without a change, for any class.
[[nodiscard]] CipResult RuleMakerNoteTag2E(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return Guarded([&]() -> CipResult {
        if (metadata == nullptr) return cip::kRuleNullPointer;
        std::uint32_t modelClass = kModelClassPlain;
        TakeModelClass(metadata, &modelClass);
        if (mode == kModeDecode || mode == kModeRemove) return cip::kOk;
        if (mode != kModeEncode) return cip::kRuleBadMode;
        if (record == nullptr) return cip::kRuleNullPointer;
        return EncodeTag2E(metadata, record, modelClass);
    });
}

[[nodiscard]] CipResult RuleMakerNoteTag33Hex(CipMetadataQuery_i* metadata, std::int32_t mode,
                                              CipBinaryRecord_i* record, CipVariant_i*) noexcept {
    return Guarded([&]() -> CipResult {
        if (metadata == nullptr) return cip::kRuleNullPointer;
        std::uint32_t modelClass = kModelClassPlain;
        TakeModelClass(metadata, &modelClass);
        // Comes before the mode tests, unlike in RuleMakerNoteTag2E: for a class other than 4,
        // decode, remove and even an unknown mode answer kMakerValueAbsent.
        if (modelClass != kModelClassExtendedMakerNote) return cip::kMakerValueAbsent;
        if (mode == kModeDecode || mode == kModeRemove) return cip::kOk;
        if (mode != kModeEncode) return cip::kRuleBadMode;
        if (record == nullptr) return cip::kRuleNullPointer;
        return EncodeTag33(metadata, record);
    });
}

}  // namespace ipRulesNs
