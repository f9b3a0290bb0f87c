// Shared pieces of the migration tests: the leak-checked fixture (library, host and wrapper
// counts) and the image structure of a JPEG file.
#pragma once

#include <vector>

#include "meridel/meridel.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/interposed_metadata.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {

inline constexpr std::uint32_t kJpeg = 0x201;
inline constexpr std::uint32_t kTiff = 0x301;

class MigrateTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        wrappersBefore_ = LiveCountedObjects();
    }
    void TearDown() override {
        EXPECT_EQ(LiveCountedObjects(), wrappersBefore_) << "interposed objects leaked";
        LeakCheckedTest::TearDown();
    }

  private:
    int wrappersBefore_ = 0;
};

template <class Param>
class MigrateTestWithParam : public MigrateTest, public ::testing::WithParamInterface<Param> {};

// The four segments that make a JPEG destination count as holding image data.
std::vector<Property> JpegImageStructure();

}  // namespace meridel_test
