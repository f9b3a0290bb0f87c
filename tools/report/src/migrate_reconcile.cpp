// `copy-metadata` (the policy's migration) and `reconcile` (its tidy-up of an edited image).
#include "edit_support.h"
#include "edits.h"

namespace ipReportNs {

// Runs the policy's Migrate alone and turns its CipResult into an EditResult. An engine that is
// not ok returns its own error before policy() is used, so neither object has been touched.
EditResult CopyMetadataOnly(const Engine& engine, ipHostNs::MetadataObject* source,
                            ipHostNs::MetadataObject* destination) {
    EditResult result;
    if (!engine.ok()) {
        result.error = engine.error();
        return result;
    }
    const CipResult rc = engine.policy()->Migrate(source, destination, nullptr);
    result.ok = CipSucceeded(rc);
    if (!result.ok) result.error = "the migration failed (" + ResultText(rc) + ")";
    return result;
}

EditResult ReconcileMetadata(const Engine& engine, ipHostNs::MetadataObject* metadata,
                             std::uint32_t flags) {
    EditResult result;
    if (!engine.ok()) {
        result.error = engine.error();
        return result;
    }
    // The ComPtr holds the options through the Reconcile call and drops them on every path out.
    auto options = ipCOMNs::ComPtr<CipEditOptions_i>::Adopt(ipHostNs::CreateEditOptions(flags));
    const CipResult rc = engine.policy()->Reconcile(nullptr, metadata, options.get());
    result.ok = CipSucceeded(rc);
    if (!result.ok) result.error = "the reconciliation failed (" + ResultText(rc) + ")";
    return result;
}

EditResult CopyMetadata(const Engine& engine, ipHostNs::MetadataObject* source,
                        ipHostNs::MetadataObject* destination) {
    // The snapshot has to come before the migration, since the diff compares it with the
    // properties read afterwards.
    const Properties before = destination->Properties();
    EditResult result = CopyMetadataOnly(engine, source, destination);
    // Runs whether or not the migration succeeded, so changes made before a failure still show up
    // in the diff.
    ListChanges(&result, DescribeDiff(before, destination->Properties()), false);
    return result;
}

EditResult Reconcile(const Engine& engine, ipHostNs::MetadataObject* metadata,
                     std::uint32_t flags) {
    // Same order as in CopyMetadata: snapshot, edit, then diff against the object's new state.
    const Properties before = metadata->Properties();
    EditResult result = ReconcileMetadata(engine, metadata, flags);
    ListChanges(&result, DescribeDiff(before, metadata->Properties()), false);
    return result;
}

}  // namespace ipReportNs
