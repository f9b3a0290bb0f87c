/*
 * Serves the policy interface by narrowing the dispatch table to one operation's run, letting the
 * applier walk it and translating the result code. Migration keeps the result code of its own
 * walker. Reconcile edits the metadata directly: the flags in the edit options choose which
 * properties go, and a failing step is passed over. No call depends on an earlier one, Initialize
 * included.
 */
#include "policy/reconciler.h"

#include "com/com_ptr.h"
#include "com/host_variant.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "migrate/migrate.h"
#include "policy/caller_result.h"
#include "policy/dispatch_index.h"
#include "tables/dispatch_table.h"

namespace ipPolicyNs {
namespace {

// Flag words of the edit options: bit 1 alone, or bits 0 and 31 together, call for tidying.
constexpr std::uint32_t kFlagLayoutChanged = 0x2;
constexpr std::uint32_t kFlagsResolutionStale = 0x80000001u;

// Focal-plane resolution and subject area no longer fit an edited image. The paths are passed
// exactly as written, without a leading "/".
constexpr const char16_t* kResolutionPaths[] = {
    u"$(EXIF)/{ushort=0xA20E}",
    u"$(EXIF)/{ushort=0xA20F}",
    u"$(EXIF)/{ushort=0xA210}",
    u"$(EXIF)/{ushort=0x9214}",
};
constexpr const char16_t* kOrientationPath = u"/$(IFD)/{ushort=0x0112}";
constexpr const char16_t* kMultiPicturePath = u"/app2/mpf";

// Results are dropped so that one path failing does not keep the rest from being tried.
void RemoveResolutionProperties(CipMetadataQuery_i* metadata) {
    for (const char16_t* path : kResolutionPaths)
        (void)metadata->RemoveValue(path);
}

}  // namespace

CipResult CipMeridelReconciler::Encode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                                       CipBinaryRecord_i* record) {
    const DispatchRange entries = EntriesFor(operation);
    // For example, 0x4020C000 has class 01 and reason 0xC000, so the caller sees 0; a failure such
    // as 0x80100040 comes through unchanged.
    return ToCallerResult(
        applier_.Encode(operation, entries.first, entries.count, metadata, record));
}

CipResult CipMeridelReconciler::Decode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                                       CipBinaryRecord_i* record) {
    const DispatchRange entries = EntriesFor(operation);
    return ToCallerResult(
        applier_.Decode(operation, entries.first, entries.count, metadata, record));
}

CipResult CipMeridelReconciler::Remove(std::uint32_t operation, CipMetadataQuery_i* metadata) {
    const DispatchRange entries = EntriesFor(operation);
    return ToCallerResult(applier_.Remove(operation, entries.first, entries.count, metadata));
}

CipResult CipMeridelReconciler::CheckFormat(CipMetadataQuery_i* metadata) {
    if (metadata == nullptr) return cip::kNullPointer;
    // The low byte is masked off, so 0x202 and 0x203 both give 0x0200 and pass, while 0x0400 is
    // refused.
    const std::uint32_t family = metadata->GetFormat() & 0xFF00u;
    return family == 0x0200 || family == 0x0300 ? cip::kOk : cip::kFormatNotHandled;
}

CipResult CipMeridelReconciler::Migrate(CipMetadataQuery_i* source, CipMetadataQuery_i* destination,
                                        void*) {
    return ipMigrateNs::MigrateMetadata(source, destination);
}

CipResult CipMeridelReconciler::Reconcile(void*, CipMetadataQuery_i* metadata,
                                          CipEditOptions_i* options) {
    // Reconcile never reports a failure; without a metadata object there is nothing to tidy.
    if (metadata == nullptr) return cip::kOk;
    ipCOMNs::ComPtr<CipVariant_i> value;
    // The scratch value is obtained before anything is deleted, so a failure here leaves the
    // properties untouched.
    if (CipFailed(ipCOMNs::MakeHostVariant(metadata, value, cip::kNullPointer))) return cip::kOk;
    const std::uint32_t format = metadata->GetFormat();
    std::uint32_t flags = 0;
    if (options != nullptr) (void)options->GetFlags(0, &flags);

    // Tested first because this branch includes the other one's work: flags 0x80000003 also reset
    // the orientation and drop the multi-picture block.
    if ((flags & kFlagLayoutChanged) != 0) {
        RemoveResolutionProperties(metadata);
        if (format == 0x202 || format == 0x203) {
            // An orientation present becomes 1 (normal); none is created where there was none.
            if (CipSucceeded(metadata->GetValue(kOrientationPath, value.get()))) {
                (void)value->SetUInt16(1);
                (void)metadata->SetValue(kOrientationPath, value.get());
            }
        }
        (void)metadata->RemoveValue(kMultiPicturePath);
    } else if ((flags & kFlagsResolutionStale) == kFlagsResolutionStale) {
        RemoveResolutionProperties(metadata);
    }
    return cip::kOk;
}

CipResult CipMeridelReconciler::Initialize() {
    return cip::kOk;
}

// The interfaces are separate base subobjects, so the cast must come before the conversion to
// void*. The unknown identifier gets the same pointer as the policy one, which keeps the object's
// identity stable. No reference is added here.
void* CipMeridelReconciler::FindInterface(const CipGuid& iid) noexcept {
    if (iid == cip::kIidPolicy) return static_cast<CipPolicy_i*>(this);
    if (iid == cip::kIidPolicyInitialize) return static_cast<CipPolicyInitialize_i*>(this);
    if (iid == cip::kIidUnknown) return static_cast<CipPolicy_i*>(this);
    return nullptr;
}

}  // namespace ipPolicyNs
