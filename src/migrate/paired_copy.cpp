/*
 * Merges two property lists by identifier and copies each matching pair through one variant.
 * PairedCopy moves a cursor through the source list as it walks the destination list; copyPair
 * then reads the value, lets the hooks of both sides change or veto it, and stores it. One
 * HookState lasts for the whole walk, so a hook can influence later pairs.
 */
#include "migrate/paired_copy.h"

#include "meridel/result_codes.h"

namespace ipMigrateNs {
namespace {

constexpr std::uint32_t kSourceSide = 1;
constexpr std::uint32_t kDestinationSide = 2;

// An item without a path has nothing to read or store, but its hooks still run.
bool hasPath(const MigrationItem& item) {
    return item.path != nullptr && item.path[0] != u'\0';
}

// A hook that sets lowerBound to 500 makes PairedCopy pass over later destination items with
// identifiers below 500.
struct HookState {
    std::uint32_t counter = 0;
    std::int32_t lowerBound = 0;
};

[[nodiscard]] CipResult callHook(MigrationHook hook, std::uint32_t modeCode,
                                 const MigrationParties& parties, HookState* state,
                                 CipVariant_i* value) {
    return hook(modeCode, parties.source, parties.destination, parties.sourceTree,
                parties.destinationTree, &state->counter, &state->lowerBound, value);
}

// Copies one pair; every failure skips it.
void copyPair(const MigrationItem& from, const MigrationItem& to, const MigrationParties& parties,
              std::uint32_t mode, HookState* state, CipVariant_i* value) {
    // Source side: a hook may prepare the value itself (0x4020C003) or drop the pair.
    const std::uint32_t sourceMode = mode | kSourceSide;
    CipResult rc = cip::kOk;
    // On the source side secondHook runs before the read and firstHook after it; on the
    // destination side firstHook runs first and both precede the store.
    if (from.secondHook != nullptr) {
        rc = callHook(from.secondHook, sourceMode, parties, state, value);
        if (rc == cip::kMigrateSkipEntry || CipFailed(rc)) return;
    }
    // Reading here after a hook prepared the value would overwrite its work.
    if (hasPath(from) && rc != cip::kMigrateValuePrepared) {
        if (CipFailed(parties.sourceTree->GetNodeValue(from.path, value))) return;
    }
    if (from.firstHook != nullptr) {
        if (CipFailed(callHook(from.firstHook, sourceMode, parties, state, value))) return;
    }

    // Destination side: a hook may store the value itself (0x4020C003) or drop the pair. Only
    // the destination's own hooks decide here, so a value a source hook prepared is stored.
    const std::uint32_t destinationMode = mode | kDestinationSide;
    rc = cip::kOk;
    if (to.firstHook != nullptr) {
        rc = callHook(to.firstHook, destinationMode, parties, state, value);
        if (CipFailed(rc)) return;
    }
    // When both hooks exist, this code replaces the first one's, so the last hook to run decides
    // about the store.
    if (to.secondHook != nullptr) {
        rc = callHook(to.secondHook, destinationMode, parties, state, value);
        if (rc == cip::kMigrateSkipEntry) return;
    }
    if (hasPath(to) && CipSucceeded(rc) && rc != cip::kMigrateValuePrepared) {
        static_cast<void>(parties.destinationTree->SetNodeValue(
            to.path, value));  // a refused property is skipped
    }
}

}  // namespace

[[nodiscard]] CipResult PairedCopy(const MigrationParties& parties,
                                   std::span<const MigrationItem> sourceList,
                                   std::span<const MigrationItem> destinationList,
                                   std::uint32_t mode, CipVariant_i* value) {
    if (parties.sourceTree == nullptr || parties.destinationTree == nullptr || value == nullptr) {
        return cip::kMigrateNullArgument;
    }
    HookState state;
    std::size_t cursor = 0;
    for (const MigrationItem& to : destinationList) {
        if (cursor >= sourceList.size()) break;
        if ((to.modeFlags & mode) == 0 || to.identifier < state.lowerBound) continue;
        // With source identifiers 1, 3, 5 and destination identifiers 3, 4, 5, the cursor passes
        // 1, pairs 3, passes 3 on the way to 4, finds no partner for it, and pairs 5. This relies
        // on both lists ascending, as the cursor does not go back.
        while (cursor < sourceList.size() && sourceList[cursor].identifier < to.identifier) {
            ++cursor;
        }
        if (cursor >= sourceList.size() || sourceList[cursor].identifier != to.identifier) {
            continue;
        }
        copyPair(sourceList[cursor], to, parties, mode, &state, value);
        // Clearing here covers copyPair's early returns too, so no value leaks into the next pair.
        static_cast<void>(value->Clear());
    }
    return cip::kOk;
}

}  // namespace ipMigrateNs
