// A leak-checked fixture holding a host metadata object of a JPEG file (format 0x203), its tree
// view and a scratch host variant, all released after each test.
#pragma once

#include <gtest/gtest.h>

#include "meridel/result_codes.h"
#include "meridel_host/reference_host.h"
#include "support/leak_check.h"

namespace meridel_test {

class HostMetadataTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        metadata_ = ipHostNs::CreateMetadataObject(0x203);
        variant_ = ipHostNs::CreateHostVariant();
        ASSERT_EQ(metadata_->GetTree(&tree_), cip::kOk);
    }
    void TearDown() override {
        // SetUp may have stopped before the tree view was made.
        if (tree_ != nullptr) tree_->Release();
        variant_->Release();
        metadata_->Release();
        LeakCheckedTest::TearDown();
    }

    ipHostNs::MetadataObject* metadata_ = nullptr;
    CipMetadataTree_i* tree_ = nullptr;
    CipVariant_i* variant_ = nullptr;
};

}  // namespace meridel_test
