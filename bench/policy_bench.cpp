// Encode and decode through the policy object against the replay of the same host calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "allocation_counter.h"
#include "bench_pairs.h"
#include "call_recorder.h"
#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel_host/fixture.h"

namespace meridel_bench {
namespace {

using ipCOMNs::ComPtr;

// Times single encode and decode calls on the policy object and, as the baseline, a replay of the
// host calls that such a call makes. During static initialization kRegistered goes through kCases,
// finds a fixture for each operation and registers a "policy/" and a "baseline/" benchmark, joined
// in RatioPairs by those names. Both get their state from Prepare, which encodes once, so that a
// decode has a filled record to read. A case with no fitting fixture, or with nothing to decode,
// is left out.
struct Case {
    const char* label;
    std::uint32_t operation;
    bool decode;
};

// A representative set: GPS block, capture time, dimensions, orientation, rating, regions,
// thumbnail size and the value queries.
const Case kCases[] = {
    {"gps_block", 0x80000034, false},
    {"gps_block", 0x80000034, true},
    {"capture_time", 0x8000000D, false},
    {"capture_time", 0x8000000D, true},
    {"dimensions", 0x80000005, false},
    {"thumbnail_size", 0x80000006, false},
    {"thumbnail_size", 0x80000006, true},
    {"orientation", 0x8000000E, false},
    {"orientation", 0x8000000E, true},
    {"rating", 0x80000012, false},
    {"rating", 0x80000012, true},
    {"regions", 0x80000045, false},
    {"regions", 0x80000045, true},
    {"query_date", 0x40000004, false},
    {"query_shutter", 0x40000009, false},
    {"query_aperture", 0x4000000A, false},
    {"query_image_size", 0x40000014, false},
    {"query_gps_summary", 0x40000039, false},
};

ComPtr<CipPolicy_i> MakePolicy() {
    ComPtr<CipPolicyFactory_i> factory;
    ComPtr<CipPolicy_i> policy;
    static_cast<void>(
        CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()));
    // Reached only with a factory in hand; without one the caller gets an empty pointer.
    if (factory) static_cast<void>(factory->CreatePolicy(nullptr, nullptr, policy.put()));
    return policy;
}

ComPtr<ipHostNs::MetadataObject> Load(const std::string& path) {
    ipHostNs::FixtureError error;
    // A fixture that does not load is told by an empty pointer, which FixtureFor tests; the error
    // details are dropped.
    return ComPtr<ipHostNs::MetadataObject>::Adopt(ipHostNs::LoadFixtureFile(path, &error));
}

// The first example fixture on which the operation's encode succeeds.
std::string FixtureFor(CipPolicy_i* policy, std::uint32_t op) {
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(MERIDEL_EXAMPLES_DIR)) {
        if (item.path().extension() == ".json") files.push_back(item.path().string());
    }
    // Sorted so that "first" means the same file on every machine, whatever order the directory
    // lists them in.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        auto metadata = Load(file);
        // A new record for each file, so that a failed encode leaves nothing behind for the next
        // attempt. Only a result of exactly 0 counts as a fit, and decode cases are chosen by
        // their encode too, as that fills their record.
        auto record = ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
        if (metadata && policy->Encode(op, metadata.get(), record.get()) == 0) return file;
    }
    // The empty string stands for "no fixture fits"; kRegistered skips the case on it.
    return {};
}

struct Prepared {
    ComPtr<ipHostNs::MetadataObject> metadata;
    ComPtr<ipHostNs::BinaryRecord> record;
    std::vector<std::uint8_t> encoded;
};

Prepared Prepare(CipPolicy_i* policy, const std::string& file, std::uint32_t op) {
    Prepared p{
        Load(file), ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord()), {}};
    // The result can be dropped because the file comes from FixtureFor, which has already seen
    // this operation encode from it with result 0.
    static_cast<void>(policy->Encode(op, p.metadata.get(), p.record.get()));
    p.encoded = p.record->Bytes();
    return p;
}

CipResult Run(CipPolicy_i* policy, const Case& c, CipMetadataQuery_i* metadata,
              CipBinaryRecord_i* record) {
    // The record changes its part with the direction: a decode reads what Prepare left in it, an
    // encode writes to it.
    return c.decode ? policy->Decode(c.operation, metadata, record)
                    : policy->Encode(c.operation, metadata, record);
}

void LibraryBench(benchmark::State& state, Case c, std::string file) {
    auto policy = MakePolicy();
    Prepared p = Prepare(policy.get(), file, c.operation);
    // Taken after the set-up, so that creating the policy, loading the fixture and the first
    // encode are not counted.
    const std::uint64_t before = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Run(policy.get(), c, p.metadata.get(), p.record.get()));
    }
    // kAvgIterations divides by the iterations: 3000 allocations in 1000 iterations show as 3 per
    // call.
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(AllocationCount() - before), benchmark::Counter::kAvgIterations);
}

void BaselineBench(benchmark::State& state, Case c, std::string file) {
    auto policy = MakePolicy();
    Prepared p = Prepare(policy.get(), file, c.operation);
    // Recorded once, before the count and the loop, so that only the replay is measured. It is
    // given the same operation, direction and kind of prepared state as LibraryBench uses, which
    // makes the two comparable.
    const std::vector<HostCall> calls =
        RecordWalk(c.operation, c.decode, p.metadata.get(), p.record.get());
    const std::uint64_t before = AllocationCount();
    for (auto _ : state)
        Replay(calls, p.metadata.get(), p.record.get());
    state.counters["allocs/call"] = benchmark::Counter(
        static_cast<double>(AllocationCount() - before), benchmark::Counter::kAvgIterations);
    // A plain number, not averaged: the list is fixed, and each iteration replays all of it.
    state.counters["host_calls"] = static_cast<double>(calls.size());
}

const bool kRegistered = [] {
    auto policy = MakePolicy();
    for (const Case& c : kCases) {
        // The search is done here, once per case, and both benchmarks receive the same path, so
        // they work on the same data.
        const std::string file = FixtureFor(policy.get(), c.operation);
        if (file.empty()) continue;
        if (c.decode) {
            // Only lists with decode groups: otherwise the call is a lookup and nothing else.
            Prepared p = Prepare(policy.get(), file, c.operation);
            // This trial decode uses a Prepared of its own; the benchmarks build theirs again
            // later and see none of its effects.
            if (policy->Decode(c.operation, p.metadata.get(), p.record.get()) ==
                cip::kNothingToDo) {
                continue;
            }
        }
        // The direction is part of the name because a label can occur twice in kCases: gps_block
        // gives gps_block/encode and gps_block/decode.
        const std::string name = std::string(c.label) + (c.decode ? "/decode" : "/encode");
        const std::string measured = "policy/" + name, baseline = "baseline/" + name;
        benchmark::RegisterBenchmark(measured.c_str(), LibraryBench, c, file);
        benchmark::RegisterBenchmark(baseline.c_str(), BaselineBench, c, file);
        // The pair holds the very strings registered above, so the two runs can be found by name.
        RatioPairs().push_back(Pair(name, measured, baseline, 1.3));
    }
    return true;
}();

}  // namespace
}  // namespace meridel_bench
