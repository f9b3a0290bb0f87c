// The capture, colour space, maker-note and identity example fixtures give the records they
// were written to show, so the examples stay true as the rules change.
#include <gtest/gtest.h>

#include <string>

#include "meridel_host/fixture.h"
#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace {

using meridel_test::PrintTo;
// One encode of an example file. Several rows share a file and differ in the operation, since one
// set of metadata can feed many records. The expected record is the whole output as spaced hex,
// and it stays empty in a row whose rc is a failure.
struct ExampleCase {
    const char* name;
    const char* file;
    std::uint32_t operation;
    CipResult rc;
    std::string record;  // hex, when the encode succeeds
};

class CaptureExamplesTest : public meridel_test::LeakCheckedTestWithParam<ExampleCase> {};

TEST_P(CaptureExamplesTest, EncodesTheShownRecord) {
    const ExampleCase& c = GetParam();
    ipHostNs::FixtureError error;
    auto metadata = meridel_test::MetadataRef::Adopt(
        ipHostNs::LoadFixtureFile(std::string(MERIDEL_EXAMPLES_DIR) + "/" + c.file, &error));
    // Stops here when the file does not load, because the encode below needs the metadata. The
    // line, column and message go into the failure text, so the broken spot in a fixture can be
    // found.
    ASSERT_TRUE(metadata) << error.line << ":" << error.column << ": " << error.message;
    const auto out = meridel_test::EncodeThroughPolicy(c.operation, metadata.get());
    EXPECT_EQ(out.rc, c.rc);
    // A failed encode is judged by its code alone; the bytes are compared only on success.
    if (c.rc == cip::kOk) {
        EXPECT_EQ(meridel_test::HexOf(out.record), c.record);
    }
}

// A successful record opens with two little-endian 32-bit numbers: 1, then the count of bytes that
// follow. The serial number has 22 there, which is 34 bytes of text padded with zeros. In the
// capture time rows 75 72 17 4c is 0x4C177275, or 1276605045 seconds, the UTC count for 2010:06:15
// 12:30:45. The rotations 5a and b4 are 90 and 180.
INSTANTIATE_TEST_SUITE_P(
    Examples, CaptureExamplesTest,
    ::testing::Values(
        ExampleCase{"JpegAdobeRgbCalibration", "capture-jpeg-adobe-rgb.json", 0x80000013, cip::kOk,
                    "01 00 00 00 02 00 00 00 02 00"},
        ExampleCase{"JpegCaptureTime", "capture-jpeg-adobe-rgb.json", 0x8000000D, cip::kOk,
                    "01 00 00 00 0c 00 00 00 75 72 17 4c 00 00 00 00 00 00 00 00"},
        ExampleCase{"JpegSecondLayoutRotation", "capture-jpeg-adobe-rgb.json", 0x80000010, cip::kOk,
                    "01 00 00 00 04 00 00 00 5a 00 00 00"},
        ExampleCase{"JpegSerialNumber", "capture-jpeg-adobe-rgb.json", 0x80000052, cip::kOk,
                    "01 00 00 00 22 00 00 00 30 30 31 39 31 31 34 39 35 37 00 00 00 00 00 00 00 "
                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        ExampleCase{"TiffFirstLayoutRotation", "capture-tiff-first-layout.json", 0x80000010,
                    cip::kOk, "01 00 00 00 04 00 00 00 b4 00 00 00"},
        ExampleCase{"TiffMakerNoteColor", "capture-tiff-first-layout.json", 0x8000004B, cip::kOk,
                    "01 00 00 00 02 00 00 00 01 00"},
        ExampleCase{"RawImagePropertyTime", "capture-raw-image-property.json", 0x8000000D, cip::kOk,
                    "01 00 00 00 0c 00 00 00 75 72 17 4c 00 00 00 00 00 00 00 00"},
        ExampleCase{"RawPrivateColor", "capture-raw-image-property.json", 0x80000013, cip::kOk,
                    "01 00 00 00 02 00 00 00 02 00"},
        ExampleCase{"MovieVkcvBox", "capture-movie-vkcv.json", 0x8000002F, cip::kOk,
                    "01 00 00 00 02 00 00 00 0a 40"},
        ExampleCase{"Mp4Item130", "capture-mp4-maker-note.json", 0x80000032, cip::kOk,
                    "01 00 00 00 02 00 00 00 f4 01"},
        ExampleCase{"Mp4DatePast2038", "capture-mp4-maker-note.json", 0x8000000D,
                    cip::kRuleMalformed, ""}),
    meridel_test::CaseName());

}  // namespace
