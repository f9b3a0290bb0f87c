// Property paths: containment stops at a step's end, and tag selectors are canonical.
#include <gtest/gtest.h>

#include "common/property_path.h"

namespace ipFilesNs {
namespace {

TEST(PropertyPath, ContainmentEndsAtAStep) {
    const struct {
        std::u16string_view path, prefix;
        bool under, below;
    } cases[] = {
        {u"/app1/xmp", u"/app1/xmp", true, false},
        {u"/app1/xmp/dc:title", u"/app1/xmp", true, true},
        {u"/app1/xmpx", u"/app1/xmp", false, false},  // a sibling whose name starts alike
        {u"/app1", u"/app1/xmp", false, false},
        {u"/app13/irb", u"/app1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Under(c.path, c.prefix), c.under) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(Below(c.path, c.prefix), c.below) << std::string(c.path.begin(), c.path.end());
    }
    EXPECT_EQ(TagSelector(0x112), u"{uint=0x0112}");
    EXPECT_EQ(TagSelector(0x1A2B3), u"{uint=0x1a2b3}");
}

}  // namespace
}  // namespace ipFilesNs
