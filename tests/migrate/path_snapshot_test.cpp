// The three component comparisons and the two list matches of the tree copy.
#include "migrate/path_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using ipMigrateNs::ComponentSnapshot;
using ipMigrateNs::PathSnapshot;
using meridel_test::PrintTo;

// Makes a consistent snapshot from the few fields that vary: the name also serves as the text, and
// the prefix keeps its default.
ComponentSnapshot Component(std::uint32_t kind, std::int32_t index, std::uint32_t id,
                            std::u16string name, std::vector<std::uint32_t> qualifiers = {}) {
    ComponentSnapshot c;
    c.kind = kind;
    c.index = index;
    c.id = id;
    c.name = name;
    c.text = name;
    c.qualifiers = qualifiers;
    // Both orders are kept because the comparisons differ in which one they use. Qualifiers {2, 1}
    // stay as written in one field and become {1, 2} in the other.
    c.sortedQualifiers = qualifiers;
    std::sort(c.sortedQualifiers.begin(), c.sortedQualifiers.end());
    return c;
}

// Two components and the verdict of each of the three comparisons on them.
struct EqualityCase {
    const char* name;
    ComponentSnapshot a;
    ComponentSnapshot b;
    // Ignores the kind and takes a missing index, -1, as 0, but compares qualifiers in their
    // written order.
    bool loose;
    // Any difference in the cases below makes this false, even -1 against 0.
    bool strict;
    // Ignores the index whatever it is, and the order of qualifiers, but not the kind.
    bool indexBlind;
};
class ComponentEqualityTest : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(ComponentEqualityTest, ComparesTheFieldsEachRuleLooksAt) {
    const EqualityCase& c = GetParam();
    EXPECT_EQ(ipMigrateNs::LooseEqual(c.a, c.b), c.loose);
    EXPECT_EQ(ipMigrateNs::StrictEqual(c.a, c.b), c.strict);
    EXPECT_EQ(ipMigrateNs::IndexBlindEqual(c.a, c.b), c.indexBlind);
}

// The base for the cases that change a single field, so that a wrong verdict points at that field.
const ComponentSnapshot kDqt = Component(2, -1, 0xFFDB, u"dqt");

// Works on a copy, so the shared constants stay as they are. Derived fields are not updated: a
// change to the qualifiers would have to set the sorted list too.
ComponentSnapshot With(ComponentSnapshot c, void (*change)(ComponentSnapshot&)) {
    change(c);
    return c;
}

// With {1, 2} against {2, 1} the sorted lists are equal and only the index-blind rule accepts the
// pair. With {1, 2} against {1, 1} the sorted lists differ as well, so no rule does.
INSTANTIATE_TEST_SUITE_P(
    Fields, ComponentEqualityTest,
    ::testing::Values(
        EqualityCase{"Same", kDqt, kDqt, true, true, true},
        EqualityCase{"NoIndexAndIndexZero", kDqt,
                     With(kDqt, [](ComponentSnapshot& c) { c.index = 0; }), true, false, true},
        EqualityCase{"OtherIndex", kDqt, With(kDqt, [](ComponentSnapshot& c) { c.index = 1; }),
                     false, false, true},
        EqualityCase{"OtherKind", kDqt, With(kDqt, [](ComponentSnapshot& c) { c.kind = 3; }), true,
                     false, false},
        EqualityCase{"OtherId", kDqt, With(kDqt, [](ComponentSnapshot& c) { c.id = 0xFFC4; }),
                     false, false, false},
        EqualityCase{"OtherPrefix", kDqt, With(kDqt, [](ComponentSnapshot& c) { c.prefix = u"x"; }),
                     false, false, false},
        EqualityCase{"OtherText", kDqt, With(kDqt, [](ComponentSnapshot& c) { c.text = u"x"; }),
                     false, false, false},
        EqualityCase{"QualifiersInAnotherOrder", Component(3, -1, 2, u"t", {1, 2}),
                     Component(3, -1, 2, u"t", {2, 1}), false, false, true},
        EqualityCase{"OtherQualifiers", Component(3, -1, 2, u"t", {1, 2}),
                     Component(3, -1, 2, u"t", {1, 1}), false, false, false}),
    CaseName());

// The two sides are not interchangeable: the node is a concrete place in the tree, the item is the
// path it is matched against.
struct MatchCase {
    const char* name;
    PathSnapshot node;
    PathSnapshot item;
    bool general;     // MatchesNode
    bool repeatable;  // MatchesRepeatableSegment
};
class PathMatchTest : public ::testing::TestWithParam<MatchCase> {};

// Keep the order of node first and item second. A node with index 2 matches an item without an
// index as a repeatable segment, while a node without an index does not match an item with index
// 1.
TEST_P(PathMatchTest, MatchesFollowTheirRule) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(ipMigrateNs::MatchesNode(c.node, c.item), c.general);
    EXPECT_EQ(ipMigrateNs::MatchesRepeatableSegment(c.node, c.item), c.repeatable);
}

const ComponentSnapshot kApp1 = Component(2, -1, 0xFFE1, u"app1");
const ComponentSnapshot kIfd = Component(1, -1, 0, u"ifd");
// Index 1 is the second instance, since counting starts at 0 and a missing index stands for the
// first.
const ComponentSnapshot kSecondIfd = Component(1, 1, 0, u"ifd");
const ComponentSnapshot kWidth = Component(3, -1, 256, u"{uint=0x0100}");

// Both matches need paths of equal length; neither accepts a mere beginning. LaterInstance sets
// index 2 against -1: the general match refuses it, the repeatable one ignores the index of the
// last component. KindDiffersInTheLast turns this round, because only the repeatable match looks
// at the kind there.
INSTANTIATE_TEST_SUITE_P(
    Lists, PathMatchTest,
    ::testing::Values(MatchCase{"Equal", {kApp1, kIfd, kWidth}, {kApp1, kIfd, kWidth}, true, true},
                      MatchCase{"NodeLonger", {kApp1, kIfd, kWidth}, {kApp1, kIfd}, false, false},
                      MatchCase{"ItemLonger", {kApp1}, {kApp1, kIfd}, false, false},
                      // An item without an index covers every instance of the last segment ...
                      MatchCase{"LaterInstance",
                                {With(kDqt, [](ComponentSnapshot& c) { c.index = 2; })},
                                {kDqt},
                                false,
                                true},
                      // ... but not when the instance differs further up,
                      MatchCase{"InstanceAboveTheLast",
                                {kApp1, kSecondIfd, kWidth},
                                {kApp1, kIfd, kWidth},
                                false,
                                false},
                      // and an item with an index names that instance only.
                      MatchCase{"ItemWithIndex",
                                {kDqt},
                                {With(kDqt, [](ComponentSnapshot& c) { c.index = 1; })},
                                false,
                                false},
                      MatchCase{"KindDiffersInTheLast",
                                {kDqt},
                                {With(kDqt, [](ComponentSnapshot& c) { c.kind = 9; })},
                                true,
                                false}),
    CaseName());

}  // namespace
}  // namespace meridel_test
