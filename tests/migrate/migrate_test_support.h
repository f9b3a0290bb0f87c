// Shared pieces of the migration tests: the leak-checked fixture (library, host and wrapper
// counts), the two ways to run a walk (the walker's entry and the policy object), and the
// image structure of a JPEG file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "interposed_metadata.h"
#include "meridel/meridel.h"
#include "support/builders.h"
#include "support/leak_check.h"

namespace meridel_test {

inline constexpr std::uint32_t kJpeg = 0x201;
inline constexpr std::uint32_t kTiff = 0x301;

class MigrateTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        wrappersBefore_ = LiveWrappers();
    }
    void TearDown() override {
        EXPECT_EQ(LiveWrappers(), wrappersBefore_) << "interposed objects leaked";
        LeakCheckedTest::TearDown();
    }

  private:
    int wrappersBefore_ = 0;
};

template <class Param>
class MigrateTestWithParam : public MigrateTest, public ::testing::WithParamInterface<Param> {};

// Names parameterised cases after their "name" member.
struct CaseName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& p) const {
        return p.param.name;
    }
};

// Runs the walk through the policy object, as a caller does.
CipResult MigrateThroughPolicy(CipMetadataQuery_i* source, CipMetadataQuery_i* destination);

// The four segments that make a JPEG destination count as holding image data.
std::vector<Property> JpegImageStructure();

}  // namespace meridel_test

namespace ipHostNs {
// Readable values in test messages.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << value.describe();
}
}  // namespace ipHostNs
