// Decisions of a parsed exclusion table: table order decides, mode flags select, and a row
// that cannot be parsed counts only where a scan in table order reaches it.
#include "migrate/exclusion_rows.h"

#include <gtest/gtest.h>

#include "meridel_host/query_path_parser.h"
#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using ipMigrateNs::MigrationItem;
using meridel_test::PrintTo;

// The mode values, used in two places: as the flags a row carries and as the mode passed to
// Decide(). A matching row excludes its node only when the two agree.
constexpr std::uint32_t kWith = ipMigrateNs::kWithImageData;
constexpr std::uint32_t kWithout = ipMigrateNs::kWithoutImageData;

// One call of Decide(): the table, the node asked about and the mode go in, and the expected
// result and skip flag come out.
struct DecisionCase {
    const char* name;
    std::vector<MigrationItem> rows;
    const char16_t* node;
    std::uint32_t mode;
    CipResult result;
    bool skip;
};
class ExclusionRowsTest : public MigrateTestWithParam<DecisionCase> {};

TEST_P(ExclusionRowsTest, FirstMatchingRowDecides) {
    const DecisionCase& c = GetParam();
    ipCOMNs::ComPtr<CipQueryPathParser_i> parser;
    ASSERT_EQ(ipHostNs::CreateQueryPathParser(cip::kIidQueryPathParser, parser.putVoid()),
              cip::kOk);
    ipMigrateNs::ExclusionRows rows;
    // Parses the whole table once, ahead of the decisions. A row that cannot be parsed does not
    // stop the test here, as its error is expected from Decide() and only if the scan reaches that
    // row.
    rows.Prepare(parser.get(), c.rows, kJpeg);
    ipMigrateNs::PathSnapshot node;
    // The node goes through the same parser and format as the rows, so that both sides are
    // compared in the same form.
    ASSERT_EQ(ipMigrateNs::SnapshotPath(parser.get(), c.node, kJpeg, &node), cip::kOk);

    // Starts as the opposite of the expected answer, so a Decide() that leaves the flag untouched
    // fails. This holds for the error cases too, where the flag must be set to false.
    bool skip = !c.skip;
    EXPECT_EQ(rows.Decide(node, c.mode, &skip), c.result);
    EXPECT_EQ(skip, c.skip);
}

// In EarlierRowWins both rows name the same JPEG node. The first is for kWithout and the mode is
// kWith, so the node is kept and the second row, which would skip it, is not consulted. A bad
// row's error depends on its path: "/a//b" gives kHostInvalidPath and a null path gives
// kMigrateNullArgument.
INSTANTIATE_TEST_SUITE_P(
    Decisions, ExclusionRowsTest,
    ::testing::Values(
        DecisionCase{"NoRowMatches",
                     {{0, u"/dqt", kWith, nullptr, nullptr}},
                     u"/app1",
                     kWith,
                     cip::kOk,
                     false},
        DecisionCase{
            "MatchInMode", {{0, u"/dqt", kWith, nullptr, nullptr}}, u"/dqt", kWith, cip::kOk, true},
        DecisionCase{"MatchInOtherMode",
                     {{0, u"/dqt", kWith, nullptr, nullptr}},
                     u"/dqt",
                     kWithout,
                     cip::kOk,
                     false},
        // The first of two matching rows decides, even when it keeps the node.
        DecisionCase{"EarlierRowWins",
                     {{0, u"/app1/ifd", kWithout, nullptr, nullptr},
                      {0, u"/$(IFD)", kWith, nullptr, nullptr}},
                     u"/app1/ifd",
                     kWith,
                     cip::kOk,
                     false},
        DecisionCase{
            "UnparsableRowBeforeTheMatch",
            {{0, u"/a//b", kWith, nullptr, nullptr}, {0, u"/dqt", kWith, nullptr, nullptr}},
            u"/dqt",
            kWith,
            ipHostNs::kHostInvalidPath,
            false},
        DecisionCase{
            "UnparsableRowAfterTheMatch",
            {{0, u"/dqt", kWith, nullptr, nullptr}, {0, u"/a//b", kWith, nullptr, nullptr}},
            u"/dqt",
            kWith,
            cip::kOk,
            true},
        DecisionCase{"UnparsableRowWithoutAMatch",
                     {{0, u"/dqt", kWith, nullptr, nullptr}, {0, nullptr, kWith, nullptr, nullptr}},
                     u"/sos",
                     kWith,
                     cip::kMigrateNullArgument,
                     false}),
    CaseName());

}  // namespace
}  // namespace meridel_test
