// Base fixture that checks, after every test, that the library and the host released every
// object created during the test.
#pragma once

#include <gtest/gtest.h>

#include "meridel/meridel.h"
#include "meridel_host/reference_host.h"

namespace meridel_test {

class LeakCheckedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        libraryBefore_ = GetLivingObjectCount();
        hostBefore_ = ipHostNs::LiveObjectCount();
    }
    void TearDown() override {
        EXPECT_EQ(GetLivingObjectCount(), libraryBefore_) << "library objects leaked";
        EXPECT_EQ(ipHostNs::LiveObjectCount(), hostBefore_) << "host objects leaked";
    }

  private:
    std::int32_t libraryBefore_ = 0;
    std::int32_t hostBefore_ = 0;
};

// Parameterised variant of the same check.
template <class Param>
class LeakCheckedTestWithParam : public LeakCheckedTest,
                                 public ::testing::WithParamInterface<Param> {};

}  // namespace meridel_test
