// The operation names of meridel/operations.h against the dispatch table, and the list numbers
// the comments of the tables give against the numbering the table implies.
#include "meridel/operations.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tables/dispatch_table.h"

namespace tables_test {
namespace {

using ipPolicyNs::kDispatchEntryCount;
using ipPolicyNs::kDispatchTable;

// Lower-case letters and digits in words joined by single hyphens.
bool IsKebabCase(std::string_view name) {
    // The empty test has to come first, because front and back are undefined on an empty view.
    if (name.empty() || name.front() == '-' || name.back() == '-') return false;
    char previous = 0;
    for (const char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A hyphen passes only after a letter or digit: a-b is accepted, while a--b fails at the
        // second hyphen, where previous is already one.
        if (!word && (c != '-' || previous == '-')) return false;
        previous = c;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A closing newline adds no empty line: "a\nb\n" gives a and b.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The identifier that starts at `at` (letters, digits, underscores).
std::string WordAt(const std::string& line, std::size_t at) {
    std::size_t end = at;
    // Hyphens count as part of the word, so an operation name is taken whole and ends at the space
    // after it. The cast is needed because isalnum is undefined for negative char values.
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) ||
                                 line[end] == '_' || line[end] == '-'))
        ++end;
    return line.substr(at, end - at);
}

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
        EXPECT_TRUE(IsKebabCase(info.name)) << info.name;
        EXPECT_FALSE(info.description.empty()) << info.name;
        // Compares addresses, so both ways of looking up have to lead to this very element of
        // kOperations, not to an equal one.
        EXPECT_EQ(cip::findOperation(info.name), &info);
        EXPECT_EQ(cip::findOperation(cip::code(info.op)), &info);
    }
    // Set equality works both ways: it fails for an operation in the table without a name and for
    // a name whose operation has no entry.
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
        // Entries with a mask of 0 are passed over, so their format value needs no name.
        if (e.formatMask != 0) {
            EXPECT_NE(cip::findFormat(e.format), nullptr) << std::hex << e.format;
        }
    }
}

std::string ReadSource(const std::string& relative) {
    // A file that cannot be opened gives an empty string, not an error; the counts checked by the
    // caller then fail.
    std::ifstream in(std::filesystem::path(MERIDEL_SOURCE_DIR) / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The "list N" comments beside the declarations and above the lists are names for people; they
// must give the number the tool prints (first use in the table) and an operation that uses it.
TEST(OperationNamesTest, ListNumberCommentsFollowTheTable) {
    const std::string table = ReadSource("src/tables/dispatch_table.cpp");
    std::vector<std::string> listOfEntry;
    for (const std::string& line : Lines(table)) {
        // Matches the exact indentation and spelling of an entry line, so an entry laid out
        // otherwise is not collected and the size check below fails.
        if (line.rfind("    entry(Op::", 0) != 0) continue;
        // "    entry(Op::Name, format, kList),": the list is the last argument.
        const std::size_t end = line.rfind("),");
        // Searches backwards from the closing bracket. The + 2 skips the comma and space but keeps
        // the k, so the sample line above yields kList.
        const std::size_t start = line.rfind(", k", end);
        ASSERT_TRUE(end != std::string::npos && start != std::string::npos) << line;
        listOfEntry.push_back(line.substr(start + 2, end - start - 2));
    }
    // Also makes index i mean the same entry in listOfEntry and kDispatchTable, which the check
    // below relies on.
    ASSERT_EQ(listOfEntry.size(), kDispatchEntryCount) << "every entry of the table is one line";
    // Numbers lists by first use, from 1. emplace leaves a known list alone, so the sequence A, B,
    // A, C gives A 1, B 2 and C 3.
    std::map<std::string, int> numberOf;
    for (const std::string& list : listOfEntry)
        numberOf.emplace(list, static_cast<int>(numberOf.size()) + 1);
    ASSERT_EQ(numberOf.size(), 104u);

    std::string sources = ReadSource("src/tables/lists/lists.h");
    for (const auto& file : std::filesystem::directory_iterator(
             std::filesystem::path(MERIDEL_SOURCE_DIR) / "src/tables/lists"))
        if (file.path().extension() == ".cpp")
            sources += ReadSource("src/tables/lists/" + file.path().filename().string());

    int declaredCount = 0, definedCount = 0;
    // A failed ASSERT in here returns from the lambda only, so the scan goes on to the next
    // comment.
    auto check = [&](const std::string& list, int number, const std::string& opName) {
        ASSERT_TRUE(numberOf.count(list)) << list << " is in no entry";
        EXPECT_EQ(numberOf[list], number) << list;
        const cip::OperationInfo* info = cip::findOperation(opName);
        ASSERT_NE(info, nullptr) << opName;
        bool used = false;
        // List and operation have to meet in the same entry. A list shared by several operations
        // may be labelled with any one of them.
        for (std::uint32_t i = 0; i < kDispatchEntryCount; ++i)
            used |= listOfEntry[i] == list && kDispatchTable[i].operation == cip::code(info->op);
        EXPECT_TRUE(used) << list << " is not a list of " << opName;
    };
    // "extern const RuleRecord kName[];  // list N: name (operation ...": a declaration.
    // "// List N: name (operation ..." then comment lines, then "constexpr RuleRecord kName[]".
    const std::vector<std::string> lines = Lines(sources);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t declaration = line.find("[];  // list ");
        if (line.rfind("extern const RuleRecord k", 0) == 0 && declaration != std::string::npos) {
            const std::string list = WordAt(line, std::string("extern const RuleRecord ").size());
            const std::size_t number = declaration + std::string("[];  // list ").size();
            const std::size_t name = line.find(": ", number) + 2;
            // stoi stops at the colon, so text such as "12: name" gives 12.
            check(list, std::stoi(line.substr(number)), WordAt(line, name));
            ++declaredCount;
        }
        if (line.rfind("// List ", 0) == 0) {
            // Skips the rest of the comment block; the first line after it has to be the
            // definition the number belongs to.
            std::size_t next = i + 1;
            while (next < lines.size() && lines[next].rfind("//", 0) == 0)
                ++next;
            ASSERT_LT(next, lines.size()) << line;
            const std::string& definition = lines[next];
            ASSERT_EQ(definition.rfind("constexpr RuleRecord k", 0), 0u) << line;
            const std::size_t name = line.find(": ") + 2;
            check(WordAt(definition, std::string("constexpr RuleRecord ").size()),
                  std::stoi(line.substr(std::string("// List ").size())), WordAt(line, name));
            ++definedCount;
        }
    }
    // Without these counts a change in the comment wording would match no line, and the test would
    // pass having checked nothing.
    EXPECT_EQ(declaredCount, 104);
    EXPECT_EQ(definedCount, 104);
}

}  // namespace
}  // namespace tables_test
