/*
 * Checks how source files are grouped and where each group is placed, using real files in a
 * temporary directory of the test's own. A test creates files with Touch, passes some of them to
 * GroupFiles through Sources, sets the facts of the resulting groups by hand, and lets Place fill
 * in either a destination for the members or a reason for leaving the group. Files that are
 * touched but not passed as sources matter too, since sidecars and taken names are found on disk.
 * Results are compared relative to the temporary root, so the expected strings do not depend on
 * the machine.
 */
#include "meridel_organize/plan.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ipOrganizeNs::ClockReading;
using ipOrganizeNs::Group;
using ipOrganizeNs::Role;

class Plan : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's directories.
        root_ = fs::temp_directory_path() /
                ("organize-plan-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left under the same name; a stale
        // file would count as a taken destination.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path Touch(const std::string& relative) {
        const fs::path p = root_ / relative;
        // An ofstream creates no directories, so the parents must exist before the file is opened.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << relative;
        return p;
    }
    // Pairs the absolute path with the relative name as display text, which is why a display can
    // be compared without Rel.
    std::vector<ipOrganizeNs::SourceFile> Sources(const std::vector<std::string>& names) {
        std::vector<ipOrganizeNs::SourceFile> out;
        for (const std::string& n : names)
            out.push_back({root_ / n, n});
        return out;
    }
    // Works on the text of the path alone, so it also serves destinations that do not exist on
    // disk.
    std::string Rel(const fs::path& p) const { return p.lexically_relative(root_).string(); }
    // The text must be a valid pattern: the parse result is dereferenced at once and the error
    // text is dropped.
    static ipOrganizeNs::Pattern MakePattern(const std::string& text) {
        std::string error;
        return *ipOrganizeNs::Pattern::Parse(text, &error);
    }
    fs::path root_;
};

// With %Y%m%d this reading gives 20210615, and with %Y-%m-%d it gives 2021-06-15.
constexpr ClockReading kJune{2021, 6, 15, 14, 30, 45};

TEST_F(Plan, SidecarsAndLivePairJoinTheirFile) {
    for (const char* n : {"a/IMG_1.JPG", "a/IMG_1.MOV", "a/IMG_1.xmp", "a/IMG_1.MOV.xmp",
                          "a/IMG_2.jpg", "a/IMG_2.jpg.XMP", "a/orphan.xmp", "b/IMG_1.mov"})
        Touch(n);
    // The movie first: it still finds its still.
    ipOrganizeNs::Grouping g =
        ipOrganizeNs::GroupFiles(Sources({"a/IMG_1.MOV", "a/IMG_1.JPG", "a/IMG_1.MOV.xmp",
                                          "a/IMG_2.jpg", "a/orphan.xmp", "b/IMG_1.mov"}));
    // One group each for a/IMG_1, a/IMG_2 and b/IMG_1; the orphan sidecar has no file to join and
    // starts no group.
    ASSERT_EQ(g.groups.size(), 3u);
    std::vector<std::tuple<std::string, Role, int>> first;
    for (const auto& m : g.groups[0].members)
        first.emplace_back(Rel(m.from), m.role, m.sidecarOf);
    // The still leads although the movie was listed first. IMG_1.xmp was not a source and is
    // picked up from disk; named after the shared stem, it has sidecarOf -1. IMG_1.MOV.xmp names
    // the movie, so it holds 1, the movie's index among the members, and it appears once although
    // it was also a source.
    EXPECT_EQ(first, (std::vector<std::tuple<std::string, Role, int>>{
                         {"a/IMG_1.JPG", Role::File, -1},
                         {"a/IMG_1.MOV", Role::Pair, -1},
                         {"a/IMG_1.xmp", Role::Sidecar, -1},
                         {"a/IMG_1.MOV.xmp", Role::Sidecar, 1}}));
    ASSERT_EQ(g.groups[1].members.size(), 2u);
    // This sidecar was not a source either, and its upper-case extension is still recognised.
    EXPECT_EQ(Rel(g.groups[1].members[1].from), "a/IMG_2.jpg.XMP");
    ASSERT_EQ(g.groups[2].members.size(), 1u);  // another folder: no pair
    EXPECT_EQ(Rel(g.groups[2].members[0].from), "b/IMG_1.mov");
    ASSERT_EQ(g.left.size(), 1u);
    EXPECT_EQ(g.left[0].display, "a/orphan.xmp");
}

TEST_F(Plan, NeverNamesATakenDestination) {
    for (const char* n : {"in/A.JPG", "in/A.MOV", "in/A.xmp", "in/B.JPG", "out/2021/20210615.JPG"})
        Touch(n);
    ipOrganizeNs::Grouping g =
        ipOrganizeNs::GroupFiles(Sources({"in/A.JPG", "in/A.MOV", "in/B.JPG"}));
    ASSERT_EQ(g.groups.size(), 2u);
    // Both groups get the same time, so they compete for the same name, 20210615.JPG.
    for (Group& group : g.groups)
        group.facts.capture = kJune;
    // Each member keeps its own extension through %e, so one pattern serves the still, the movie
    // and the sidecar.
    ipOrganizeNs::Place(&g.groups, MakePattern((root_ / "out/%Y/%Y%m%d.%e").string()), {});
    std::vector<std::string> a;
    for (const auto& m : g.groups[0].members)
        a.push_back(Rel(m.to));
    // The name on disk is taken, so the whole group moves to the next counter.
    EXPECT_EQ(a, (std::vector<std::string>{"out/2021/20210615-1.JPG", "out/2021/20210615-1.MOV",
                                           "out/2021/20210615-1.xmp"}));
    // The next counter is claimed by the first group of this run.
    EXPECT_EQ(Rel(g.groups[1].members[0].to), "out/2021/20210615-2.JPG");
}

TEST_F(Plan, TimeSourcesAndLeftFiles) {
    for (const char* n : {"s/P.jpg", "s/P.mov", "s/N.jpg", "s/M.jpg", "s/bad.jpg"})
        Touch(n);
    ipOrganizeNs::Grouping g = ipOrganizeNs::GroupFiles(
        Sources({"s/P.jpg", "s/P.mov", "s/N.jpg", "s/M.jpg", "s/bad.jpg"}));
    // Five files give four groups because P.jpg and P.mov pair up; the others follow in source
    // order as N, M and bad.
    ASSERT_EQ(g.groups.size(), 4u);
    g.groups[0].pairFacts.emplace().capture = kJune;  // the still has none: the movie's
    // Only a modification time is known here, so whether this group is placed depends on the
    // fallback option.
    g.groups[1].facts.modified = ClockReading{2020, 1, 2, 3, 4, 5};
    g.groups[2].facts.capture = ClockReading{2019, 7, 8, 9, 10, 11};
    g.groups[3].facts.error = "bad.jpg: truncated";
    const auto pattern = MakePattern((root_ / "o/%Y-%m-%d/%f.%e").string());

    // Place writes its results into the groups, so the first run works on a copy and the second
    // starts from groups not yet placed.
    std::vector<Group> withoutFallback = g.groups;
    ipOrganizeNs::Place(&withoutFallback, pattern, {});
    EXPECT_EQ(withoutFallback[0].timeSource, "movie capture time");
    EXPECT_EQ(Rel(withoutFallback[0].members[1].to), "o/2021-06-15/P.mov");
    // The reason for leaving the file names the option that would let it be placed.
    EXPECT_NE(withoutFallback[1].left.find("--fallback mtime"), std::string::npos);
    EXPECT_EQ(Rel(withoutFallback[2].members[0].to), "o/2019-07-08/M.jpg");
    // An error met while reading the file is passed on unchanged as the reason.
    EXPECT_EQ(withoutFallback[3].left, "bad.jpg: truncated");

    ipOrganizeNs::Place(&g.groups, pattern, {.fallbackModified = true});
    EXPECT_EQ(g.groups[1].timeSource, "modification time");
    EXPECT_EQ(Rel(g.groups[1].members[0].to), "o/2020-01-02/N.jpg");
    // The capture time wins over the modification time.
    EXPECT_EQ(g.groups[2].timeSource, "capture time");
}

TEST_F(Plan, AFileAtItsDestinationIsInPlace) {
    Touch("o/2021/A.jpg");
    Touch("o/2021/A.jpg.xmp");
    ipOrganizeNs::Grouping g = ipOrganizeNs::GroupFiles(Sources({"o/2021/A.jpg"}));
    ASSERT_EQ(g.groups.size(), 1u);
    g.groups[0].facts.capture = kJune;
    // For 2021 the pattern gives o/2021/A.jpg, the path the file already has. Its own presence
    // must not count as a taken name, or it would be moved to A-1.jpg.
    ipOrganizeNs::Place(&g.groups, MakePattern((root_ / "o/%Y/%f.%e").string()), {});
    ASSERT_TRUE(g.groups[0].left.empty()) << g.groups[0].left;
    for (const auto& m : g.groups[0].members) {
        EXPECT_TRUE(m.inPlace) << m.display;
        EXPECT_EQ(m.to, m.from);
    }
}

}  // namespace
