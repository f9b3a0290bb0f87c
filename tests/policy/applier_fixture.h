// A fixture that runs the applier over one hand-built list, reached through a one-entry table.
#pragma once

#include "policy/applier.h"
#include "policy/callback_probe.h"
#include "support/builders.h"
#include "support/leak_check.h"

namespace policy_test {

using namespace ipPolicyNs;

// A JPEG file (format 0x203), and paths of it that the hand-built lists read and write.
inline constexpr std::uint32_t kFormat = 0x203;
inline constexpr const char16_t* kWidth = u"/$(IFD)/{ushort=0x0100}";
inline constexpr const char16_t* kHeight = u"/$(IFD)/{ushort=0x0101}";
inline constexpr const char16_t* kExifWidth = u"/$(EXIF)/{ushort=0xA002}";
inline constexpr const char16_t* kExifHeight = u"/$(EXIF)/{ushort=0xA003}";
inline constexpr const char16_t* kArtist = u"/$(IFD)/{ushort=0x013B}";

class ApplierTest : public meridel_test::LeakCheckedTest {
  protected:
    static constexpr std::uint32_t kOperation = 0x80001234;

    void SetUp() override {
        LeakCheckedTest::SetUp();
        Calls().clear();
    }

    CipResult Encode(const RuleRecord* list, CipMetadataQuery_i* metadata,
                     CipBinaryRecord_i* record) {
        const DispatchEntry table[] = {entry(kOperation, anyFormat(), list)};
        return applier_.Encode(kOperation, table, 1, metadata, record);
    }
    CipResult Decode(const RuleRecord* list, CipMetadataQuery_i* metadata,
                     CipBinaryRecord_i* record) {
        const DispatchEntry table[] = {entry(kOperation, anyFormat(), list)};
        return applier_.Decode(kOperation, table, 1, metadata, record);
    }
    CipResult Remove(const RuleRecord* list, CipMetadataQuery_i* metadata) {
        const DispatchEntry table[] = {entry(kOperation, anyFormat(), list)};
        return applier_.Remove(kOperation, table, 1, metadata);
    }

    CipBasicPolicyApplier applier_;
};

}  // namespace policy_test
