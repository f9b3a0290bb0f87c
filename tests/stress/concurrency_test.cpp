// Many threads share one factory and one policy object; each uses its own metadata objects and
// records and runs every operation family and migration many times. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel_host/fixture.h"
#include "policy/dispatch_table.h"

namespace {

using ipCOMNs::ComPtr;

std::vector<std::string> ExampleFixtures() {
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(MERIDEL_EXAMPLES_DIR)) {
        if (item.path().extension() == ".json") files.push_back(item.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint32_t> Operations() {
    std::set<std::uint32_t> ops;
    for (std::size_t i = 0; i < ipPolicyNs::kDispatchEntryCount; ++i) {
        ops.insert(ipPolicyNs::kDispatchTable[i].operation);
    }
    return {ops.begin(), ops.end()};
}

// One thread's work: every operation in every phase on fresh copies of each fixture, then a
// migration between consecutive fixtures. Returns the number of calls made.
int RunAll(CipPolicy_i* policy, const std::vector<std::string>& fixtures,
           const std::vector<std::uint32_t>& ops, int rounds) {
    int calls = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t f = 0; f < fixtures.size(); ++f) {
            ipHostNs::FixtureError error;
            auto metadata = ComPtr<ipHostNs::MetadataObject>::Adopt(
                ipHostNs::LoadFixtureFile(fixtures[f], &error));
            if (!metadata) continue;
            for (std::uint32_t op : ops) {
                auto record = ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
                policy->Encode(op, metadata.get(), record.get());
                policy->Decode(op, metadata.get(), record.get());
                policy->Remove(op, metadata.get());
                calls += 3;
            }
            policy->CheckFormat(metadata.get());
            auto options = ComPtr<CipEditOptions_i>::Adopt(ipHostNs::CreateEditOptions(0x2));
            policy->Reconcile(nullptr, metadata.get(), options.get());
            auto destination = ComPtr<ipHostNs::MetadataObject>::Adopt(ipHostNs::LoadFixtureFile(
                fixtures[(f + 1) % fixtures.size()], &error));
            if (destination) policy->Migrate(metadata.get(), destination.get(), nullptr);
            calls += 3;
        }
    }
    return calls;
}

TEST(Concurrency, ThreadsShareOneFactoryAndOnePolicy) {
    const std::vector<std::string> fixtures = ExampleFixtures();
    ASSERT_FALSE(fixtures.empty());
    const std::vector<std::uint32_t> ops = Operations();
    const std::int32_t libraryBefore = GetLivingObjectCount();
    const std::int32_t hostBefore = ipHostNs::LiveObjectCount();

    ComPtr<CipPolicyFactory_i> factory;
    ASSERT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()), 0);
    ComPtr<CipPolicy_i> policy;
    ASSERT_EQ(factory->CreatePolicy(nullptr, nullptr, policy.put()), 0);

    constexpr int kThreads = 8;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread also makes and drops policy objects through the shared factory.
            ComPtr<CipPolicy_i> own;
            factory->CreatePolicy(nullptr, nullptr, own.put());
            CipPolicy_i* use = (t % 2 == 0) ? policy.get() : own.get();
            calls += RunAll(use, fixtures, ops, 3);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_GT(calls.load(), kThreads * static_cast<int>(ops.size()));

    policy.reset();
    factory.reset();
    EXPECT_EQ(GetLivingObjectCount(), libraryBefore);
    EXPECT_EQ(ipHostNs::LiveObjectCount(), hostBefore);
}

}  // namespace
