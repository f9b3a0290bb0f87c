// The three walks of the rule applier. Each looks up one list and interprets it record by
// record; a tolerated failure lets the walk go on, any other failure ends it.
//
// Opcodes 0 (a small field filled by its callback) and 6 (an element-count field) appear in no
// list and are not supported: every phase passes over them without touching rc. Any opcode
// above 7 is read as a source record.
#include "policy/applier.h"

#include <limits>

#include "com/com_ptr.h"
#include "com/host_variant.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "policy/tolerated.h"
#include "policy/type_mask.h"

namespace ipPolicyNs {
namespace {

using ipCOMNs::ComPtr;

bool IsSource(const RuleRecord& r) {
    return r.opcode >= kOpSource;
}

std::uint64_t At(std::int64_t offset) {
    return static_cast<std::uint64_t>(offset);
}

// The one scratch value of an encode or decode walk: the caller's variant class.
[[nodiscard]] CipResult MakeScratchValue(CipMetadataQuery_i* metadata,
                                         ComPtr<CipVariant_i>& value) {
    return ipCOMNs::MakeHostVariant(metadata, value, cip::kNullPointer);
}

// How the three walks sort a source's result before its own step (the field write, the property
// write, the removal): not handled passes over the source, handled also skips the group's other
// sources, and a failure is the source's result; only another success lets the step run.
[[nodiscard]] bool SourceStepRuns(CipResult rc, bool* skipGroup) {
    if (rc == cip::kHandled) *skipGroup = true;
    return rc != cip::kNotHandled && rc != cip::kHandled && CipSucceeded(rc);
}

// ----- encode -----

struct EncodeWalk {
    CipMetadataQuery_i* metadata;
    CipBinaryRecord_i* record;
    CipVariant_i* value;
    const RuleRecord* header = nullptr;
    const RuleRecord* length = nullptr;
    const RuleRecord* group = nullptr;
    bool skip = false;
    bool groupsOk = true;
    bool applied = false;

    // Reads the source, lets its callback adjust the value and writes it into the group's field.
    [[nodiscard]] CipResult Source(const RuleRecord& source) {
        CipResult rc = cip::kNotHandled;
        if (source.path != nullptr) {
            rc = metadata->GetValue(source.path, value);
            if (CipFailed(rc)) return rc;
            if (!AcceptsValue(source.typeMask, value)) return cip::kEncodeTypeRefused;
        }
        if (source.callback != nullptr)
            rc = source.callback(metadata, ipRulesNs::kModeEncode, record, value);
        if (!SourceStepRuns(rc, &skip)) return rc;
        if (group == nullptr || !AcceptsValue(group->typeMask, value)) {
            return cip::kEncodeTypeRefused;
        }
        rc = record->WriteValue(At(group->offset), value);
        // The first source that fills the field ends the group, whatever the write returned.
        skip = true;
        return rc;
    }

    // An aborted record stays at least header-sized; its flag and length keep their zeros.
    [[nodiscard]] CipResult Abort(CipResult rc) {
        if (header != nullptr && record->GetSize() < At(header->size)) {
            const CipResult sized = record->SetSize(At(header->size));
            if (CipFailed(sized)) rc = sized;
        }
        return rc;
    }

    void Finish() {
        if (length != nullptr) {
            const std::uint64_t size = record->GetSize();
            const std::uint64_t fieldEnd = At(length->offset) + At(length->size);
            const auto payload = static_cast<std::uint32_t>(size > fieldEnd ? size - fieldEnd : 0);
            (void)record->WriteUInt32(At(length->offset), payload);
        }
        if (header != nullptr) (void)record->WriteUInt32(At(header->offset), 1);
    }
};

// ----- decode -----

struct DecodeWalk {
    CipMetadataQuery_i* metadata;
    CipBinaryRecord_i* record;
    CipVariant_i* value;
    bool skip = false;

    // Reads the group's field into the scratch value. Sets *fatal when the walk must end at once.
    [[nodiscard]] CipResult ReadField(const RuleRecord& group, bool* fatal) {
        FieldType field{};
        if (!FieldTypeOf(group.typeMask, &field)) {
            *fatal = true;
            return cip::kBadTypeMask;
        }
        const std::uint64_t size = record->GetSize();
        if (group.offset < 0 || size <= At(group.offset)) {
            *fatal = true;
            return cip::kDecodeOffsetPastEnd;
        }
        const std::uint64_t available = size - At(group.offset);
        // A text field always runs to the end of the record: several lists declare text fields
        // of size 2, and reading only that would keep the first character of a longer text.
        const bool toEnd = group.size <= 0 || (field.type == CipVT_String);
        const std::uint64_t bytes = toEnd ? available : At(group.size);
        std::uint64_t count = bytes / field.elementSize;
        if (count > std::numeric_limits<std::uint32_t>::max()) {
            count = std::numeric_limits<std::uint32_t>::max();
        }
        return record->ReadValues(At(group.offset), field.type, static_cast<std::uint32_t>(count),
                                  value);
    }

    // Writes the field's value to the source's path; every source of the group gets it.
    [[nodiscard]] CipResult Source(const RuleRecord& source) {
        CipResult rc = cip::kOk;
        if (source.callback != nullptr)
            rc = source.callback(metadata, ipRulesNs::kModeDecode, record, value);
        if (!SourceStepRuns(rc, &skip)) return rc;
        if (!AcceptsValue(source.typeMask, value)) return cip::kBadTypeMask;
        if (source.path != nullptr) rc = metadata->SetValue(source.path, value);
        return rc;
    }
};

// ----- remove -----

// Removes the source's path unless its callback handled or passed over the source. The source's
// type mask plays no part in removal.
[[nodiscard]] CipResult RemoveSource(const RuleRecord& source, CipMetadataQuery_i* metadata,
                                     bool* skip) {
    CipResult rc = cip::kOk;
    if (source.callback != nullptr) {
        rc = source.callback(metadata, ipRulesNs::kModeRemove, nullptr, nullptr);
        if (!SourceStepRuns(rc, skip)) return rc;
    }
    if (source.path != nullptr) rc = metadata->RemoveValue(source.path);
    return rc;
}

}  // namespace

// The list for the metadata object's format and sub-key (read in that order), or null.
const RuleRecord* CipBasicPolicyApplier::ListFor(std::uint32_t operation,
                                                 const DispatchEntry* table, std::uint32_t count,
                                                 CipMetadataQuery_i* metadata) {
    const std::uint32_t format = metadata->GetFormat();
    const std::uint32_t subKey = metadata->GetSubKey();
    return Lookup(operation, subKey, format, table, count);
}

CipResult CipBasicPolicyApplier::Encode(std::uint32_t operation, const DispatchEntry* table,
                                        std::uint32_t count, CipMetadataQuery_i* metadata,
                                        CipBinaryRecord_i* record) {
    if (metadata == nullptr || record == nullptr || table == nullptr) return cip::kNullPointer;
    ComPtr<CipVariant_i> value;
    CipResult rc = MakeScratchValue(metadata, value);
    if (CipFailed(rc)) return rc;
    const RuleRecord* list = ListFor(operation, table, count, metadata);
    if (list == nullptr) return cip::kNothingToDo;

    EncodeWalk walk{metadata, record, value.get()};
    for (const RuleRecord* r = list; r->opcode != kOpEndList; ++r) {
        switch (r->opcode) {
            case kOpHeader:
                walk.header = r;
                rc = record->SetSize(At(r->size));
                if (CipSucceeded(rc)) rc = record->WriteUInt32(At(r->offset), 0);
                break;
            case kOpLength:
                walk.length = r;
                rc = record->ClearField(At(r->offset), 0);
                break;
            case kOpGroup:
                if ((r->phases & kEncode) == 0) {
                    walk.skip = true;
                    break;
                }
                walk.skip = false;
                walk.applied = true;
                walk.group = r;
                if (r->callback != nullptr) {
                    rc = r->callback(metadata, ipRulesNs::kModeEncode, record, value.get());
                    if (rc == cip::kHandled) walk.skip = true;
                }
                break;
            case kOpEndGroup:
                // A group that ends on a failure, tolerated or not, ends the walk.
                if (CipFailed(rc)) walk.groupsOk = false;
                break;
            default:
                if (IsSource(*r) && !walk.skip) rc = walk.Source(*r);
                break;
        }
        if (EndsWalk(rc) || !walk.groupsOk) return walk.Abort(rc);
    }
    walk.Finish();
    return walk.applied ? rc : cip::kNothingToDo;
}

CipResult CipBasicPolicyApplier::Decode(std::uint32_t operation, const DispatchEntry* table,
                                        std::uint32_t count, CipMetadataQuery_i* metadata,
                                        CipBinaryRecord_i* record) {
    if (metadata == nullptr || record == nullptr || table == nullptr) return cip::kNullPointer;
    ComPtr<CipVariant_i> value;
    CipResult rc = MakeScratchValue(metadata, value);
    if (CipFailed(rc)) return rc;
    const RuleRecord* list = ListFor(operation, table, count, metadata);
    if (list == nullptr) return cip::kNothingToDo;
    std::uint64_t address = 0;
    std::uint64_t unused = 0;
    if (CipFailed(record->GetDataAddress(&address, &unused))) return cip::kDecodeNoDataAddress;

    DecodeWalk walk{metadata, record, value.get()};
    rc = cip::kOk;
    bool applied = false;
    for (const RuleRecord* r = list; r->opcode != kOpEndList; ++r) {
        if (r->opcode == kOpGroup) {
            if ((r->phases & kDecode) == 0) {
                walk.skip = true;
                continue;
            }
            walk.skip = false;
            applied = true;
            bool readField = true;
            if (r->callback != nullptr) {
                rc = r->callback(metadata, ipRulesNs::kModeDecode, record, value.get());
                if (rc == cip::kHandled) walk.skip = true;
                // Anything but "not handled" stands: the callback filled the value or failed.
                readField = rc == cip::kNotHandled;
            }
            if (readField) {
                bool fatal = false;
                rc = walk.ReadField(*r, &fatal);
                if (fatal) return rc;
            }
            // A group whose field could not be read (a tolerated failure of the read or of the
            // group's callback) writes nothing: its sources would otherwise store whatever the
            // scratch value still holds, the previous group's value.
            if (CipFailed(rc)) walk.skip = true;
        } else if (IsSource(*r) && !walk.skip) {
            rc = walk.Source(*r);
        }
        if (EndsWalk(rc)) return rc;
    }
    return applied ? rc : cip::kNothingToDo;
}

CipResult CipBasicPolicyApplier::Remove(std::uint32_t operation, const DispatchEntry* table,
                                        std::uint32_t count, CipMetadataQuery_i* metadata) {
    if (metadata == nullptr || table == nullptr) return cip::kNullPointer;
    const RuleRecord* list = ListFor(operation, table, count, metadata);
    if (list == nullptr) return cip::kNothingToDo;

    CipResult rc = cip::kOk;
    bool skip = false;
    bool applied = false;
    for (const RuleRecord* r = list; r->opcode != kOpEndList; ++r) {
        if (r->opcode == kOpGroup) {
            if ((r->phases & kRemove) == 0) {
                skip = true;
                continue;
            }
            skip = false;
            applied = true;
            rc = cip::kNotHandled;
            if (r->callback != nullptr) {
                rc = r->callback(metadata, ipRulesNs::kModeRemove, nullptr, nullptr);
                if (rc == cip::kHandled) skip = true;
            }
        } else if (IsSource(*r) && !skip) {
            rc = RemoveSource(*r, metadata, &skip);
        }
        if (EndsWalk(rc)) return rc;
    }
    return applied ? rc : cip::kNothingToDo;
}

}  // namespace ipPolicyNs
