/*
 * Checks how a naming pattern becomes a path: Parse turns the text into a Pattern or an error, and
 * Expand fills it from a NameSource and a counter or refuses. Most cases run through one table
 * against the same clock, extension and base name, so only the pattern, the fields and the counter
 * vary. The tests after the table cover files without an extension, patterns that Parse must
 * reject, the fixed root folder and the list of fields.
 */
#include "meridel_organize/pattern.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using ipOrganizeNs::ClockReading;
using ipOrganizeNs::NameSource;
using ipOrganizeNs::Pattern;

// The clock is fixed at 15 June 2021, 14:30:45, which the expected paths spell out. The lookup
// captures the map by value because it outlives this function's parameter, and it returns no value
// for an unknown name, as opposed to an empty string.
NameSource Source(std::map<std::string, std::string> fields = {}, std::string ext = "JPG",
                  std::string base = "IMG_0001") {
    NameSource s;
    s.clock = ClockReading{2021, 6, 15, 14, 30, 45};
    s.extension = std::move(ext);
    s.baseName = std::move(base);
    s.field = [fields](const std::string& name) -> std::optional<std::string> {
        auto it = fields.find(name);
        return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    return s;
}

struct ExpandCase {
    const char* name;
    const char* pattern;
    std::map<std::string, std::string> fields;
    // 0 stands for the first try and adds nothing to the name; a higher number n adds "-n".
    unsigned counter;
    const char* expected;  // nullptr: refused
};

class Expand : public testing::TestWithParam<ExpandCase> {};

// Every pattern in the table must parse, so a refusal can only come from Expand, and it has to
// give a reason. *out in the message is evaluated only if the check fails, when there is a path to
// print.
TEST_P(Expand, GivesThePathOrRefuses) {
    const ExpandCase& c = GetParam();
    std::string error;
    std::optional<Pattern> p = Pattern::Parse(c.pattern, &error);
    ASSERT_TRUE(p) << error;
    std::optional<std::filesystem::path> out = p->Expand(Source(c.fields), c.counter, &error);
    if (!c.expected) {
        EXPECT_FALSE(out) << *out;
        EXPECT_FALSE(error.empty());
        return;
    }
    ASSERT_TRUE(out) << error;
    EXPECT_EQ(out->string(), c.expected);
}

// The day of the year is 31 + 28 + 31 + 30 + 31 + 15 = 166. Without %c the counter goes before the
// extension, so 2 gives 20210615-2.JPG. Slashes in a value become "_", which makes "../../etc" the
// single name ".._.._etc". A dot in the pattern plus "." from a field makes "..", so the finished
// path component has to be checked and not just the value.
INSTANTIATE_TEST_SUITE_P(
    Pattern, Expand,
    testing::Values(
        ExpandCase{"date_fields",
                   "DEST/%Y/%m/%Y%m%d-%H%M%S.%e",
                   {},
                   0,
                   "DEST/2021/06/20210615-143045.JPG"},
        ExpandCase{"day_of_year_weekday", "%j-%a-%F.%e", {}, 0, "166-Tue-2021-06-15.JPG"},
        ExpandCase{"base_name_and_percent", "%Y/%f 100%%.%e", {}, 0, "2021/IMG_0001 100%.JPG"},
        ExpandCase{"counter_before_extension", "d/%Y%m%d.%e", {}, 2, "d/20210615-2.JPG"},
        ExpandCase{"counter_placed_first_free", "d/%Y%c.%e", {}, 0, "d/2021.JPG"},
        ExpandCase{"counter_placed", "d/%Y%c.%e", {}, 3, "d/2021-3.JPG"},
        ExpandCase{"field",
                   "%Y/${make} ${model}/%f.%e",
                   {{"make", "Canon"}, {"model", "EOS R5"}},
                   0,
                   "2021/Canon EOS R5/IMG_0001.JPG"},
        ExpandCase{"missing_field_unknown", "${model}/%f.%e", {}, 0, "unknown/IMG_0001.JPG"},
        ExpandCase{
            "blank_field_unknown", "${model}/%f.%e", {{"model", "   "}}, 0, "unknown/IMG_0001.JPG"},
        ExpandCase{
            "padding_trimmed", "${make}/%f.%e", {{"make", "  NIKON  "}}, 0, "NIKON/IMG_0001.JPG"},
        // Values from the file never add, climb or drop a folder.
        ExpandCase{"slash_replaced",
                   "${model}/%f.%e",
                   {{"model", "EOS 5D/Mark II"}},
                   0,
                   "EOS 5D_Mark II/IMG_0001.JPG"},
        ExpandCase{"climbing_kept_in_one_name",
                   "out/${model}/%f.%e",
                   {{"model", "../../etc"}},
                   0,
                   "out/.._.._etc/IMG_0001.JPG"},
        ExpandCase{"nul_and_control_replaced",
                   "${model}/%f.%e",
                   {{"model", std::string("a\0b\nc", 5)}},
                   0,
                   "a_b_c/IMG_0001.JPG"},
        ExpandCase{"dot_dot_refused", "out/${model}/%f.%e", {{"model", ".."}}, 0, nullptr},
        ExpandCase{"dot_refused", "out/${model}/%f.%e", {{"model", "."}}, 0, nullptr},
        ExpandCase{
            "dot_dot_made_of_text_and_value", "out/.${model}/%f.%e", {{"model", "."}}, 0, nullptr},
        ExpandCase{"file_name_dot_dot_refused", "out/${model}", {{"model", ".."}}, 0, nullptr},
        // The pattern's own text is the user's: its ".." stays.
        ExpandCase{"pattern_text_dot_dot_kept",
                   "../sorted/%Y/%f.%e",
                   {},
                   0,
                   "../sorted/2021/IMG_0001.JPG"},
        ExpandCase{"absolute", "/photos/%Y/%f.%e", {}, 0, "/photos/2021/IMG_0001.JPG"}),
    [](const testing::TestParamInfo<ExpandCase>& p) { return std::string(p.param.name); });

// The dot before %e goes when the extension is empty, and the counter then lands at the very end
// of the name.
TEST(Pattern, ExtensionlessFileLeavesNoDot) {
    std::string error;
    std::optional<Pattern> p = Pattern::Parse("%Y/%f.%e", &error);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Expand(Source({}, "", "README"), 0, &error)->string(), "2021/README");
    EXPECT_EQ(p->Expand(Source({}, "", "README"), 1, &error)->string(), "2021/README-1");
}

// The list covers an empty pattern, one without a file name, unknown letters, a lone "%" at the
// end, an unclosed field and a field without a name. error is new for each pattern, so an earlier
// message cannot satisfy the check.
TEST(Pattern, ParseRefusesBadPatterns) {
    for (const char* bad : {"", "DEST/", "%Y/%Q.%e", "x%", "${model", "${}/x", "%z/x", "%s"}) {
        std::string error;
        EXPECT_FALSE(Pattern::Parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// The root is made of the whole folders before the first variable part: "DEST/x%Y" gives DEST,
// because x is only the start of a name. With no fixed folder it is ".", and "./" and doubled
// slashes are cleaned away.
TEST(Pattern, RootIsTheFixedFolders) {
    const std::pair<const char*, const char*> cases[] = {
        {"DEST/sub/%Y/%m/%f.%e", "DEST/sub"},
        {"%Y/%f.%e", "."},
        {"/photos/%Y/%f", "/photos"},
        {"DEST/x%Y/%f", "DEST"},
        {"./DEST//%Y/%f", "DEST"},
    };
    for (const auto& [text, root] : cases) {
        std::string error;
        std::optional<Pattern> p = Pattern::Parse(text, &error);
        ASSERT_TRUE(p) << text << ": " << error;
        EXPECT_EQ(p->root().string(), root) << text;
    }
}

TEST(Pattern, FieldsListed) {
    std::string error;
    std::optional<Pattern> p = Pattern::Parse("${make}/${model}/%f", &error);
    ASSERT_TRUE(p);
    // Names come in the order in which the pattern uses them.
    EXPECT_EQ(p->fields(), (std::vector<std::string>{"make", "model"}));
    // Only a %c written in the pattern counts here, although Expand can add a counter to a pattern
    // without one.
    EXPECT_FALSE(p->hasCounter());
}

}  // namespace
