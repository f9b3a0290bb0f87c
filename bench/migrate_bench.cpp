// Migration over JPEG trees of growing size, per node, against a plain copy of the same tree
// through the host's tree view (no exclusions, no pairing).
#include <benchmark/benchmark.h>

#include <string>

#include "allocation_counter.h"
#include "bench_pairs.h"
#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel_host/reference_host.h"

namespace meridel_bench {
namespace {

using ipCOMNs::ComPtr;
using ipHostNs::MetadataObject;
using ipHostNs::Value;

// Times a policy migration between two in-memory JPEG trees and, as the yardstick, a bare
// recursive copy of the same tree. Both benchmarks build their trees with MakeSource and
// MakeDestination before the timed loop, at 1000, 10000 and 100000 nodes, and report their time
// per node. kPairs then ties the runs together by benchmark name, so a renamed function or a
// changed Arg has to be followed there.
constexpr std::uint32_t kJpeg = 0x203;

std::u16string Widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// A JPEG tree with about `nodes` property nodes spread over the EXIF directories and XMP.
ComPtr<MetadataObject> MakeSource(int nodes) {
    auto m = ComPtr<MetadataObject>::Adopt(ipHostNs::CreateMetadataObject(kJpeg));
    m->Put(u"/sof/width", Value::UInt16(4000));
    m->Put(u"/sof/height", Value::UInt16(3000));
    // Every three values of i share one tag: i = 6 gives IFD tag 0x1002, i = 7 the EXIF tag 0x1002
    // and i = 8 the XMP name bench:p8, so no path repeats. At 100000 nodes the last tag is 4096 +
    // 33333 = 37429, which still fits the ushort in the path; from i = 184320 on it would not.
    for (int i = 0; i < nodes; ++i) {
        const int bucket = i % 3;
        const int tag = 0x1000 + i / 3;
        std::string path;
        if (bucket == 0) {
            path = "/app1/ifd/{ushort=" + std::to_string(tag) + "}";
        } else if (bucket == 1) {
            path = "/app1/ifd/exif/{ushort=" + std::to_string(tag) + "}";
        } else {
            path = "/xmp/bench:p" + std::to_string(i);
        }
        m->Put(Widen(path), Value::UInt32(static_cast<std::uint32_t>(i)));
    }
    return m;
}

// The size differs from the source's 4000 x 3000, and the tree already holds a quantization table,
// so the migration meets a destination with content of its own.
ComPtr<MetadataObject> MakeDestination() {
    auto m = ComPtr<MetadataObject>::Adopt(ipHostNs::CreateMetadataObject(kJpeg));
    m->Put(u"/sof/width", Value::UInt16(800));
    m->Put(u"/sof/height", Value::UInt16(600));
    m->Put(u"/dqt", Value::Bytes({1, 2, 3, 4}));
    return m;
}

// The plain copy: every node the tree view lists, value by value, depth first.
void PlainCopy(CipMetadataTree_i* from, CipMetadataTree_i* to, CipVariant_i* value,
               const std::u16string& path) {
    ComPtr<CipVariant_i> names;
    // Each level of the recursion has its own list variant: items is still being walked while the
    // nested calls list their children, and a shared one would be overwritten under the loop. The
    // value variant can be shared, as it is written out before the recursion goes on.
    names = ComPtr<CipVariant_i>::Adopt(ipHostNs::CreateHostVariant());
    // The root is passed as an empty path and becomes "/" only for the listing. Child paths then
    // start with one slash: "" + "/" + "app1" is "/app1", where a root of "/" would give "//app1".
    // A failed listing ends this branch only.
    if (CipFailed(from->ListChildren(path.empty() ? u"/" : path.c_str(), names.get()))) return;
    const char16_t* const* items = nullptr;
    std::uint32_t count = 0;
    if (CipFailed(names->GetStringArray(&items, &count))) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::u16string child = path + u"/" + items[i];
        if (CipSucceeded(from->GetNodeValue(child.c_str(), value))) {
            static_cast<void>(to->SetNodeValue(child.c_str(), value));
        }
        // Goes down whether or not the node had a value, since a directory without one can still
        // have children that do.
        PlainCopy(from, to, value, child);
    }
}

ComPtr<CipPolicy_i> MakePolicy() {
    ComPtr<CipPolicyFactory_i> factory;
    ComPtr<CipPolicy_i> policy;
    static_cast<void>(
        CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()));
    // Without a factory the returned pointer stays empty; the result codes themselves are dropped.
    if (factory) static_cast<void>(factory->CreatePolicy(nullptr, nullptr, policy.put()));
    return policy;
}

void MigrateBench(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    auto source = MakeSource(nodes);
    auto destination = MakeDestination();
    auto policy = MakePolicy();
    // Read after the trees and the policy are made, so that their allocations stay out of
    // allocs/node.
    const std::uint64_t before = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(policy->Migrate(source.get(), destination.get(), nullptr));
    }
    // Inverting the rate turns nodes per second into seconds per node: 1000 nodes in 2 ms an
    // iteration give 0.002 / 1000 = 2e-6.
    state.counters["ns/node"] = benchmark::Counter(
        static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Divided by iterations, then by nodes: 2000000 allocations in 20 iterations over 1000 nodes
    // are 100 per node.
    state.counters["allocs/node"] = static_cast<double>(AllocationCount() - before) /
                                    static_cast<double>(state.iterations()) / nodes;
}

void PlainCopyBench(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    auto source = MakeSource(nodes);
    auto destination = MakeDestination();
    ComPtr<CipMetadataTree_i> from, to;
    static_cast<void>(source->GetTree(from.put()));
    static_cast<void>(destination->GetTree(to.put()));
    // One value variant serves the whole copy, and all iterations write into the same destination,
    // so after the first they mostly overwrite nodes that are already there.
    auto value = ComPtr<CipVariant_i>::Adopt(ipHostNs::CreateHostVariant());
    for (auto _ : state)
        PlainCopy(from.get(), to.get(), value.get(), u"");
    state.counters["ns/node"] = benchmark::Counter(
        static_cast<double>(nodes),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(MigrateBench)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopyBench)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The lambda runs during static initialization, for what it adds to RatioPairs; the bool only
// gives it a place to run.
const bool kPairs = [] {
    for (const char* n : {"1000", "10000", "100000"}) {
        RatioPairs().push_back(Pair(std::string("migrate/plain copy, ") + n + " nodes",
                                    std::string("MigrateBench/") + n,
                                    std::string("PlainCopyBench/") + n, 2.0));
    }
    RatioPair perNode = Pair("migrate per node, 100000 / 1000 nodes", "MigrateBench/100000",
                             "MigrateBench/1000", 1.2);
    // The scales are the node counts of the two runs named above and must change with them.
    perNode.measuredScale = 100000;
    perNode.baselineScale = 1000;
    RatioPairs().push_back(perNode);
    // What the walker adds over the plain copy, per node: the host's own cost per node grows
    // with the tree (hash table and cache), the walker's should not.
    perNode.label = "walker's own cost per node, 100000 / 1000";
    // Each side names the plain copy of its own size. The pair pushed before is a separate copy,
    // so reusing perNode leaves it as it was and keeps the scales for this one.
    perNode.measuredMinus = "PlainCopyBench/100000";
    perNode.baselineMinus = "PlainCopyBench/1000";
    RatioPairs().push_back(perNode);
    return true;
}();

}  // namespace
}  // namespace meridel_bench
