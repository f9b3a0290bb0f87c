// Many threads share one factory and one policy object; each uses its own metadata objects and
// records, runs every operation family and migration many times, and must get the answers one
// thread alone gets. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel/records/rule_table.h"
#include "meridel_host/fixture.h"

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
    const std::vector<std::uint32_t>& table = meridel::tables::TableOperations();
    const std::set<std::uint32_t> ops(table.begin(), table.end());
    return {ops.begin(), ops.end()};
}

// What one pass over the fixtures answered: a line per call with its result (and for an
// encode the size of the record), and the property paths each file holds after its pass.
// Records themselves are not compared: some carry addresses of their own storage.
using Transcript = std::vector<std::string>;

std::string Line(const char* call, std::size_t fixture, std::uint32_t op, CipResult rc) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s fixture %zu op %08x: %08x", call, fixture,
                  static_cast<unsigned>(op), static_cast<unsigned>(rc));
    return buffer;
}

std::string PathsOf(ipHostNs::MetadataObject* metadata) {
    std::string paths;
    for (const auto& [path, value] : metadata->Properties()) {
        for (char16_t unit : path)
            paths.push_back(static_cast<char>(unit));
        paths.push_back(' ');
    }
    return paths;
}

// One pass: every operation in every phase on fresh copies of each fixture, then a migration
// between consecutive fixtures.
Transcript RunAll(CipPolicy_i* policy, const std::vector<std::string>& fixtures,
                  const std::vector<std::uint32_t>& ops) {
    Transcript out;
    for (std::size_t f = 0; f < fixtures.size(); ++f) {
        ipHostNs::FixtureError error;
        auto metadata =
            ComPtr<ipHostNs::MetadataObject>::Adopt(ipHostNs::LoadFixtureFile(fixtures[f], &error));
        if (!metadata) {
            out.push_back("fixture " + std::to_string(f) + " does not load");
            continue;
        }
        for (std::uint32_t op : ops) {
            auto record = ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
            out.push_back(Line("encode", f, op, policy->Encode(op, metadata.get(), record.get())) +
                          " size " + std::to_string(record->Bytes().size()));
            out.push_back(Line("decode", f, op, policy->Decode(op, metadata.get(), record.get())));
            out.push_back(Line("remove", f, op, policy->Remove(op, metadata.get())));
        }
        out.push_back(Line("check", f, 0, policy->CheckFormat(metadata.get())));
        auto options = ComPtr<CipEditOptions_i>::Adopt(ipHostNs::CreateEditOptions(0x2));
        out.push_back(
            Line("reconcile", f, 0, policy->Reconcile(nullptr, metadata.get(), options.get())));
        auto destination = ComPtr<ipHostNs::MetadataObject>::Adopt(
            ipHostNs::LoadFixtureFile(fixtures[(f + 1) % fixtures.size()], &error));
        if (destination) {
            out.push_back(
                Line("migrate", f, 0, policy->Migrate(metadata.get(), destination.get(), nullptr)));
            out.push_back("destination " + PathsOf(destination.get()));
        }
        out.push_back("file " + PathsOf(metadata.get()));
    }
    return out;
}

// The first line where a pass differs from the serial one, or "" where none does.
std::string FirstDifference(const Transcript& serial, const Transcript& pass) {
    for (std::size_t i = 0; i < serial.size() && i < pass.size(); ++i) {
        if (serial[i] != pass[i])
            return "serial \"" + serial[i] + "\", threaded \"" + pass[i] + "\"";
    }
    if (serial.size() != pass.size()) return "the passes differ in length";
    return "";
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

    // The answers of one thread alone are what every thread must get.
    const Transcript serial = RunAll(policy.get(), fixtures, ops);
    ASSERT_GT(serial.size(), fixtures.size() * ops.size());

    constexpr int kThreads = 8;
    constexpr int kRounds = 3;
    std::vector<CipResult> created(kThreads, cip::kUnexpected);
    std::vector<std::vector<Transcript>> passes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Every thread also makes and drops policy objects through the shared factory.
            ComPtr<CipPolicy_i> own;
            created[t] = factory->CreatePolicy(nullptr, nullptr, own.put());
            CipPolicy_i* use = (t % 2 == 0) ? policy.get() : own.get();
            if (use == nullptr) return;
            for (int round = 0; round < kRounds; ++round)
                passes[t].push_back(RunAll(use, fixtures, ops));
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(created[t], cip::kOk) << "thread " << t;
        ASSERT_EQ(passes[t].size(), static_cast<std::size_t>(kRounds)) << "thread " << t;
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_EQ(FirstDifference(serial, passes[t][round]), "")
                << "thread " << t << " round " << round;
        }
    }

    policy.reset();
    factory.reset();
    EXPECT_EQ(GetLivingObjectCount(), libraryBefore);
    EXPECT_EQ(ipHostNs::LiveObjectCount(), hostBefore);
}

}  // namespace
