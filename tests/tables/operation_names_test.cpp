// The operation names of meridel/operations.h against the dispatch table, and the list numbers
// the comments of the tables give against the numbering the table implies.
#include "meridel/operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tables/dispatch_table.h"

namespace tables_test {
namespace {

using ipPolicyNs::kDispatchEntryCount;
using ipPolicyNs::kDispatchTable;

TEST(OperationNamesTest, EveryOperationOfTheTableHasExactlyOneUniqueName) {
    std::set<std::uint32_t> tableOps;
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i)
        tableOps.insert(kDispatchTable[i].operation);

    std::set<std::uint32_t> namedOps;
    std::set<std::string_view> names;
    for (const cip::OperationInfo& info : cip::kOperations) {
        EXPECT_TRUE(namedOps.insert(cip::code(info.op)).second)
            << "operation named twice: " << info.name;
        EXPECT_TRUE(names.insert(info.name).second) << "name used twice: " << info.name;
        EXPECT_TRUE(std::regex_match(std::string(info.name), std::regex("[a-z0-9]+(-[a-z0-9]+)*")))
            << info.name;
        EXPECT_FALSE(info.description.empty()) << info.name;
        EXPECT_EQ(cip::findOperation(info.name), &info);
        EXPECT_EQ(cip::findOperation(cip::code(info.op)), &info);
    }
    EXPECT_EQ(namedOps, tableOps);
    EXPECT_EQ(cip::findOperation("no-such-operation"), nullptr);
    EXPECT_EQ(cip::findOperation(0x80000000u), nullptr);
}

TEST(OperationNamesTest, FormatsOfTheTableHaveNames) {
    std::set<std::string_view> names;
    for (const cip::FormatInfo& info : cip::kFormats) {
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        EXPECT_EQ(cip::findFormat(info.name), &info);
    }
    for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i) {
        const auto& e = kDispatchTable[i];
        if (e.formatMask != 0) {
            EXPECT_NE(cip::findFormat(e.format), nullptr) << std::hex << e.format;
        }
    }
}

std::string ReadSource(const std::string& relative) {
    std::ifstream in(std::filesystem::path(MERIDEL_SOURCE_DIR) / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The "list N" comments beside the declarations and above the lists are names for people; they
// must give the number the tool prints (first use in the table) and an operation that uses it.
TEST(OperationNamesTest, ListNumberCommentsFollowTheTable) {
    const std::string table = ReadSource("src/tables/dispatch_table.cpp");
    const std::regex entryLine(R"(\n\s+entry\(Op::\w+, .*, (k\w+)\),)");
    std::vector<std::string> listOfEntry;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), entryLine);
         it != std::sregex_iterator(); ++it)
        listOfEntry.push_back((*it)[1]);
    ASSERT_EQ(listOfEntry.size(), kDispatchEntryCount) << "every entry of the table is one line";
    std::map<std::string, int> numberOf;
    for (const std::string& list : listOfEntry)
        numberOf.emplace(list, static_cast<int>(numberOf.size()) + 1);
    ASSERT_EQ(numberOf.size(), 104u);

    std::string sources = ReadSource("src/tables/lists/lists.h");
    for (const auto& file : std::filesystem::directory_iterator(
             std::filesystem::path(MERIDEL_SOURCE_DIR) / "src/tables/lists"))
        if (file.path().extension() == ".cpp")
            sources += ReadSource("src/tables/lists/" + file.path().filename().string());

    // "kName[];  // list N: name (operation 0x...)" and "// List N: name (operation 0x...)...
    // constexpr RuleRecord kName[]"
    const std::regex declared(R"(RuleRecord (k\w+)\[\];\s+// list (\d+): ([a-z0-9-]+) )");
    const std::regex defined(
        R"(// List (\d+): ([a-z0-9-]+) \(operations?[^\n]*\n(?://[^\n]*\n)*constexpr RuleRecord (k\w+)\[\])");
    int declaredCount = 0, definedCount = 0;
    auto check = [&](const std::string& list, int number, const std::string& opName) {
        ASSERT_TRUE(numberOf.count(list)) << list << " is in no entry";
        EXPECT_EQ(numberOf[list], number) << list;
        const cip::OperationInfo* info = cip::findOperation(opName);
        ASSERT_NE(info, nullptr) << opName;
        bool used = false;
        for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i)
            used |= listOfEntry[i] == list && kDispatchTable[i].operation == cip::code(info->op);
        EXPECT_TRUE(used) << list << " is not a list of " << opName;
    };
    for (auto it = std::sregex_iterator(sources.begin(), sources.end(), declared);
         it != std::sregex_iterator(); ++it, ++declaredCount)
        check((*it)[1], std::stoi((*it)[2]), (*it)[3]);
    for (auto it = std::sregex_iterator(sources.begin(), sources.end(), defined);
         it != std::sregex_iterator(); ++it, ++definedCount)
        check((*it)[3], std::stoi((*it)[1]), (*it)[2]);
    EXPECT_EQ(declaredCount, 104);
    EXPECT_EQ(definedCount, 104);
}

}  // namespace
}  // namespace tables_test
