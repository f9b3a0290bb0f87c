// Value records that a callback builds whole and hands to WriteBytes: a write the record refuses
// is the encode's result, never a success over an unwritten record.
#include <gtest/gtest.h>

#include <string>

#include "meridel/com_ptr.h"
#include "meridel/operations.h"
#include "meridel_host/fixture.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/refusing_record.h"

namespace {

using cip::Op;
using meridel_test::PrintTo;

// Runs one parameterised test over pairs of an encode operation and a fixture file. Each case
// encodes the same metadata twice: first through a helper that must report success, then through a
// new policy into a record set up to refuse. The first pass gives the second its meaning, because
// it shows that the operation works on this fixture.
struct RefusedWriteCase {
    const char* name;
    // Relative to MERIDEL_EXAMPLES_DIR; several cases share a file, so the name tells them apart.
    const char* file;
    Op operation;
};

// The record is created with this code and the result is compared with it, so an encode that
// swapped it for another failure would fail the test too.
constexpr CipResult kRefused = cip::code(0x80990011);

class RefusedWriteTest : public meridel_test::LeakCheckedTestWithParam<RefusedWriteCase> {};

TEST_P(RefusedWriteTest, EncodeReturnsTheRefusal) {
    const RefusedWriteCase& c = GetParam();
    ipHostNs::FixtureError error;
    auto metadata = meridel_test::MetadataRef::Adopt(
        ipHostNs::LoadFixtureFile(std::string(MERIDEL_EXAMPLES_DIR) + "/" + c.file, &error));
    // A fixture that does not load ends the case here, before its null reference reaches an
    // encode.
    ASSERT_TRUE(metadata) << error.line << ":" << error.column << ": " << error.message;
    // The fixture answers the operation: with a record that takes the write it succeeds.
    ASSERT_EQ(meridel_test::EncodeThroughPolicy(cip::code(c.operation), metadata.get()).rc,
              cip::kOk);

    meridel_test::PolicyRef policy = meridel_test::MakePolicy();
    ASSERT_TRUE(policy);
    auto record =
        ipCOMNs::ComPtr<CipBinaryRecord_i>::Adopt(meridel_test::CreateRefusingRecord(kRefused));
    EXPECT_EQ(policy->Encode(cip::code(c.operation), metadata.get(), record.get()), kRefused);
}

// A new row needs a fixture on which its operation succeeds, or the case stops before the refusing
// record is made. The Flash row, for example, must give kOk first and 0x80990011 second.
INSTANTIATE_TEST_SUITE_P(
    ValueRecords, RefusedWriteTest,
    ::testing::Values(
        RefusedWriteCase{"DateRecord", "capture-jpeg-adobe-rgb.json", Op::DateTakenQuery},
        RefusedWriteCase{"GpsSummary", "jpeg-nikon-d3100-gps.json", Op::GpsSummaryQuery},
        RefusedWriteCase{"MakerNoteModelValue", "descriptive-jpeg-xmp.json",
                         Op::MakerNoteModelValue},
        RefusedWriteCase{"MakerNoteIdentifier", "descriptive-jpeg-xmp.json",
                         Op::MakerNoteIdentifier},
        RefusedWriteCase{"ImageSizeSummary", "geometry-jpeg-camera.json", Op::ImageSizeQuery},
        RefusedWriteCase{"ExposureBias", "descriptive-jpeg-xmp.json", Op::ExposureBiasQuery},
        RefusedWriteCase{"ShutterSpeed", "descriptive-jpeg-xmp.json", Op::ShutterSpeedQuery},
        RefusedWriteCase{"Aperture", "descriptive-jpeg-xmp.json", Op::ApertureQuery},
        RefusedWriteCase{"IsoSpeed", "capture-jpeg-adobe-rgb.json", Op::IsoSpeedQuery},
        RefusedWriteCase{"FocalLength", "geometry-jpeg-camera.json", Op::FocalLengthQuery},
        RefusedWriteCase{"Flash", "geometry-jpeg-camera.json", Op::FlashQuery},
        RefusedWriteCase{"ColorDescription", "capture-jpeg-adobe-rgb.json", Op::ColorQuery}),
    meridel_test::CaseName());

}  // namespace
