// Thumbnail, preview and packet data: bytes of a value, host objects saved through a memory
// stream, the IFD0 pixel conversion, and the image data lists through the policy object.
#include "rules/image/image_data.h"

#include <gtest/gtest.h>

#include "meridel/operations.h"

#include <atomic>
#include <numeric>

#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "tables/rule_record.h"

namespace meridel_test {
namespace {

using ipRulesNs::ConvertFourSamplePixels;
using ipRulesNs::MakeBytesOfValue;
using ipRulesNs::RuleImageDataDecode;
using ipRulesNs::RuleImageDataEncode;
using ipRulesNs::RuleThumbnailFromIfd0;
using meridel_test::PrintTo;

// A host object holding an image that saves itself into a stream, the way the caller's image
// and packet objects do. Its reference count shows that the library releases what it takes.
class SavingObject final : public CipPacketWriter_i {
  public:
    // Save rewinds the stream after writing and SaveAndLeaveAtEnd does not. Fail returns an error
    // before writing, SaveNothing reports success without writing, and NoWriter refuses the writer
    // interface so that saving is never reached.
    enum class Behaviour { Save, SaveAndLeaveAtEnd, Fail, SaveNothing, NoWriter };

    SavingObject(std::vector<std::uint8_t> bytes, Behaviour behaviour)
        : bytes_(std::move(bytes)), behaviour_(behaviour) {}

    // Answers for the writer interface and for the base one. The output is cleared before the
    // check, so a refused request leaves null behind and not an old pointer.
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return cip::kNullPointer;
        *out = nullptr;
        const bool writer = iid == cip::kIidPacketWriter && behaviour_ != Behaviour::NoWriter;
        if (!writer && !(iid == cip::kIidUnknown)) return cip::kNoInterface;
        *out = static_cast<CipPacketWriter_i*>(this);
        // A pointer handed out carries its own reference, which the caller has to release. The
        // tests find a missing release through refs().
        AddRef();
        return cip::kOk;
    }
    std::uint32_t AddRef() override { return ++refs_; }
    // The count is lowered but nothing is deleted, since the object is a local variable. It must
    // therefore outlive every value that refers to it.
    std::uint32_t Release() override { return --refs_; }  // lives on the test's stack
    std::uint32_t refs() const { return refs_; }

    CipResult SaveToStream(CipStream_i* stream) override {
        // Counted before the failing paths return, so saves() counts attempts and not successes.
        ++saves_;
        // The tests expect kRuleMissing for this behaviour, so this code must not reach the caller
        // unchanged.
        if (behaviour_ == Behaviour::Fail) return static_cast<CipResult>(0x88994010);
        if (behaviour_ == Behaviour::SaveNothing) return cip::kOk;
        CipResult rc = stream->Write(bytes_.data(), bytes_.size(), nullptr);
        // Rewinds only after a successful write, so a write error is returned and not covered by
        // the result of the rewind.
        if (behaviour_ == Behaviour::Save && rc == cip::kOk) rc = stream->SetPosition(0);
        return rc;
    }
    int saves() const { return saves_; }

    // The interface's other methods do nothing here and report success; the behaviour under test
    // is all in SaveToStream.
    CipResult Placeholder3() override { return cip::kOk; }
    CipResult Placeholder4() override { return cip::kOk; }
    CipResult Placeholder5() override { return cip::kOk; }
    CipResult Placeholder6() override { return cip::kOk; }
    CipResult Placeholder7() override { return cip::kOk; }
    CipResult Placeholder8() override { return cip::kOk; }
    CipResult Placeholder9() override { return cip::kOk; }
    CipResult Placeholder10() override { return cip::kOk; }
    CipResult Placeholder11() override { return cip::kOk; }
    CipResult Placeholder12() override { return cip::kOk; }
    CipResult Placeholder13() override { return cip::kOk; }
    CipResult Placeholder14() override { return cip::kOk; }
    CipResult Placeholder15() override { return cip::kOk; }
    CipResult Placeholder16() override { return cip::kOk; }

  private:
    std::vector<std::uint8_t> bytes_;
    Behaviour behaviour_;
    // Starts at 1 for the test's own hold on the object. A count back at 1 at the end means that
    // each reference taken was given back.
    std::atomic<std::uint32_t> refs_{1};
    int saves_ = 0;
};

// Gives 1, 8, 15 and so on, modulo 256. Because 7 and 256 share no factor, the pattern repeats
// only after 256 bytes, so data shifted by a few bytes does not compare equal.
std::vector<std::uint8_t> Sequence(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// --- Making bytes of a value ------------------------------------------------------------------

struct SaveCase {
    const char* name;
    SavingObject::Behaviour behaviour;
    std::size_t size;
    CipResult rc;
};

class HostObjectBytes : public LeakCheckedTestWithParam<SaveCase> {};

TEST_P(HostObjectBytes, SavedThroughAMemoryStream) {
    const SaveCase& c = GetParam();
    const std::vector<std::uint8_t> image = Sequence(c.size);
    // Declared outside the inner block so that it is still alive when the value inside lets go of
    // it.
    SavingObject object(image, c.behaviour);
    {
        VariantRef value = MakeVariant();
        ASSERT_EQ(value->SetInterface(&object), cip::kOk);
        // The conversion works in place: the value that held the object now holds the bytes, and
        // the reference to the object is dropped.
        EXPECT_EQ(MakeBytesOfValue(value.get()), c.rc);
        const Value after = ipHostNs::ValueOf(value.get());
        if (c.rc == cip::kOk) {
            EXPECT_EQ(after, Value::Bytes(image));
        } else {
            EXPECT_EQ(after.type(), CipVT_Empty) << "a failed save leaves the value empty";
        }
    }
    // Checked after the inner block, when the value is gone as well. Any count above 1 would be a
    // reference left behind on either the successful or the failing path.
    EXPECT_EQ(object.refs(), 1u) << "the object and its writer interface are released";
}

// The second case leaves the stream at its end, so the reader must not start at the current
// position or it would find no bytes. The three failures share one code: the object's own error is
// not passed on, and a save that reports success but writes nothing counts as a failure too.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostObjectBytes,
    ::testing::Values(
        SaveCase{"Saves", SavingObject::Behaviour::Save, 6000, cip::kOk},
        SaveCase{"LeavesPositionAtEnd", SavingObject::Behaviour::SaveAndLeaveAtEnd, 3000, cip::kOk},
        SaveCase{"SaveFails", SavingObject::Behaviour::Fail, 10, cip::kRuleMissing},
        SaveCase{"SavesNothing", SavingObject::Behaviour::SaveNothing, 10, cip::kRuleMissing},
        SaveCase{"NoWriterInterface", SavingObject::Behaviour::NoWriter, 10, cip::kRuleMissing}),
    CaseName());

class ImageDataValues : public LeakCheckedTest {};

TEST_F(ImageDataValues, BytesStayAndOtherTypesAreRefused) {
    VariantRef value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::Bytes({1, 2, 3}));
    // A value that already holds bytes needs no conversion and is left as it is.
    EXPECT_EQ(MakeBytesOfValue(value.get()), cip::kOk);
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::Bytes({1, 2, 3}));

    // The same three numbers as an array of 8-bit integers are refused: the value's type decides,
    // not its content.
    ipHostNs::AssignTo(value.get(), Value::Array(CipVT_UInt8, {1, 2, 3}));
    EXPECT_EQ(MakeBytesOfValue(value.get()), cip::kRuleBadType);
    ipHostNs::AssignTo(value.get(), Value::String(u"abc"));
    EXPECT_EQ(MakeBytesOfValue(value.get()), cip::kRuleBadType);
    EXPECT_EQ(MakeBytesOfValue(nullptr), cip::kRuleNullPointer);
}

TEST_F(ImageDataValues, Modes) {
    VariantRef value = MakeVariant();
    // Text is a type the conversion refuses, so kRuleBadType below shows that the mode was
    // accepted and the conversion was tried.
    ipHostNs::AssignTo(value.get(), Value::String(u"abc"));
    // The encode rule does its work in mode 1 and the decode rule in mode 2, and each reports the
    // other's mode as not handled. Both accept mode 4 without touching the value, which may then
    // be null.
    EXPECT_EQ(RuleImageDataEncode(nullptr, 1, nullptr, value.get()), cip::kRuleBadType);
    EXPECT_EQ(RuleImageDataEncode(nullptr, 2, nullptr, value.get()), cip::kNotHandled);
    EXPECT_EQ(RuleImageDataEncode(nullptr, 4, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(RuleImageDataEncode(nullptr, 3, nullptr, value.get()), cip::kRuleBadMode);
    EXPECT_EQ(RuleImageDataDecode(nullptr, 2, nullptr, value.get()), cip::kRuleBadType);
    EXPECT_EQ(RuleImageDataDecode(nullptr, 1, nullptr, value.get()), cip::kNotHandled);
    EXPECT_EQ(RuleImageDataDecode(nullptr, 4, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(RuleImageDataDecode(nullptr, 8, nullptr, value.get()), cip::kRuleBadMode);
    EXPECT_EQ(RuleThumbnailFromIfd0(nullptr, 2, nullptr, value.get()), cip::kNotHandled);
    EXPECT_EQ(RuleThumbnailFromIfd0(nullptr, 4, nullptr, nullptr), cip::kOk);
    EXPECT_EQ(RuleThumbnailFromIfd0(nullptr, 0, nullptr, value.get()), cip::kRuleBadMode);
    // Mode 1 is this rule's working mode, and it needs the metadata to read the sample layout
    // from.
    EXPECT_EQ(RuleThumbnailFromIfd0(nullptr, 1, nullptr, value.get()), cip::kRuleNullPointer);
}

// --- Four-sample pixels to RGB triples --------------------------------------------------------

struct PixelCase {
    const char* name;
    std::string data;  // hex
    // The dimensions are 64-bit so that a case can claim sizes whose product no longer fits, which
    // the conversion has to notice itself.
    std::uint64_t width, height;
    CipResult rc;
    std::string out;  // hex
};

class FourSamplePixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(FourSamplePixels, TakeTheFirstThreeBytesOfEachPixel) {
    const PixelCase& c = GetParam();
    const std::vector<std::uint8_t> data = BytesFromHex(c.data);
    std::vector<std::uint8_t> out;
    // The data begins with an 8-byte header; the pixels after it are four bytes each, of which
    // three are kept.
    EXPECT_EQ(ConvertFourSamplePixels(data.data(), static_cast<std::uint32_t>(data.size()), c.width,
                                      c.height, &out),
              c.rc);
    if (c.rc == cip::kOk) {
        EXPECT_EQ(HexOf(out), c.out);
    }
}

// In "TwoByOne" the fourth byte of each pixel, 40 and 80, is dropped, leaving 6 bytes.
// "DataShortOfPixels" has 7 bytes where 2 x 2 pixels need 16. For "CountOverflows", 3 x 0x10000 x
// 0x5556 is 0x100020000, just past 32 bits. In "ProductOverflows64" the factor 3 carries the
// product past 64 bits, so a check made after a plain multiplication would see a wrapped number. A
// width of 0 is no error and gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Cases, FourSamplePixels,
    ::testing::Values(
        PixelCase{"TwoByOne", "01000000 00000000 10203040 50607080", 2, 1, cip::kOk,
                  "10 20 30 50 60 70"},
        // Fewer pixels than width x height: refused, nothing is allocated for the claim.
        PixelCase{"DataShortOfPixels", "01000000 00000000 10203040 506070", 2, 2,
                  cip::kRuleMalformed, ""},
        // 12 bytes (one pixel) claiming 0x5555 x 0x5555 pixels, almost 4 GiB of output.
        PixelCase{"TwelveBytesClaimingHugeImage", "01000000 00000000 10203040", 0x5555, 0x5555,
                  cip::kRuleMalformed, ""},
        PixelCase{"NoPixels", "01000000 00000000", 0, 5, cip::kOk, ""},
        PixelCase{"FirstWordZero", "00000000 01000000 10203040", 1, 1, cip::kRuleAbsent, ""},
        PixelCase{"ShorterThanHeader", "010000", 1, 1, cip::kRuleAbsent, ""},
        // 3 x width x height must fit a 32-bit count.
        PixelCase{"CountOverflows", "01000000 00000000", 0x10000, 0x5556, cip::kRuleMalformed, ""},
        PixelCase{"ProductOverflows64", "01000000 00000000", 0xFFFFFFFF, 0xFFFFFFFF,
                  cip::kRuleMalformed, ""}),
    CaseName());

// The cap on output sized from the image's claimed dimensions: exactly at it converts, one
// pixel more is refused before anything is allocated.
TEST(FourSamplePixelsCap, AtTheCapConvertsAndPastItIsRefused) {
    // Three complete pixels follow the header, so in both calls only the cap can cause a refusal.
    const std::vector<std::uint8_t> data =
        BytesFromHex("01000000 00000000 10203040 50607080 11213141 51617181");
    std::vector<std::uint8_t> out;
    // The last argument limits the output in bytes. A 3 x 1 image needs 3 x 3 = 9, which equals
    // the cap and is allowed.
    EXPECT_EQ(ConvertFourSamplePixels(data.data(), static_cast<std::uint32_t>(data.size()), 3, 1,
                                      &out, 9),
              cip::kOk);
    EXPECT_EQ(HexOf(out), "10 20 30 50 60 70 11 21 31");
    out.clear();
    // The same image with a cap of 8 is one byte too large, and is reported as out of memory
    // rather than as malformed data.
    EXPECT_EQ(ConvertFourSamplePixels(data.data(), static_cast<std::uint32_t>(data.size()), 3, 1,
                                      &out, 8),
              cip::kRuleOutOfMemory);
    // The output was cleared before the call and must still be empty, so a refusal leaves no
    // partial pixels.
    EXPECT_TRUE(out.empty());
}

// --- The image data lists through the policy object ------------------------------------------

class ImageDataLists : public LeakCheckedTest {};

TEST_F(ImageDataLists, JpegThumbnailHeldAsAHostObject) {
    const std::vector<std::uint8_t> image = Sequence(6000);
    SavingObject object(image, SavingObject::Behaviour::Save);
    {
        MetadataRef m = MakeMetadata(0x202, {{u"/app1/[1]ifd/image", Value::Interface(&object)}});
        const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::ThumbnailData), m.get());
        EXPECT_EQ(out.rc, cip::kOk);
        // Stops the test on a wrong size, because the comparison below reads 6000 bytes from
        // offset 8.
        ASSERT_EQ(out.record.size(), 8u + 6000u);
        EXPECT_EQ(U32At(out.record, 0), 1u);
        EXPECT_EQ(U32At(out.record, 4), 6000u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), out.record.begin() + 8));
        // The operation must convert its own value and not the stored one. Otherwise a second read
        // would find bytes where the object had been.
        EXPECT_TRUE(m->Find(u"/app1/[1]ifd/image")->object() == &object)
            << "the metadata keeps its object";
    }
    // By now the metadata is gone too, so only the test's own reference may remain.
    EXPECT_EQ(object.refs(), 1u);
}

// The reference host's own object leaves the stream positioned after what it wrote.
TEST_F(ImageDataLists, ThumbnailHeldAsTheHostsPacketObject) {
    // Six thousand bytes include zeros. Building the string from a range keeps them, where a C
    // string would end at the first.
    const std::vector<std::uint8_t> image = Sequence(6000);
    ipCOMNs::ComPtr<CipPacketWriter_i> object = ipCOMNs::ComPtr<CipPacketWriter_i>::Adopt(
        ipHostNs::CreatePacketObject(std::string(image.begin(), image.end())));
    ASSERT_TRUE(object);
    MetadataRef m = MakeMetadata(0x202, {{u"/app1/[1]ifd/image", Value::Interface(object.get())}});
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::ThumbnailData), m.get());
    EXPECT_EQ(out.rc, cip::kOk);
    ASSERT_EQ(out.record.size(), 8u + 6000u);
    // The size word shows that all the bytes were read, although the stream was left behind the
    // last of them.
    EXPECT_EQ(U32At(out.record, 4), 6000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), out.record.begin() + 8));
}

// The TIFF preview of 12 bytes of pixels claiming 0x5555 x 0x5555 of them: refused at once.
TEST_F(ImageDataLists, TiffPreviewOfTwelveBytesClaimingAHugeImageIsRefused) {
    // Four 8-bit samples and compression 1 send the preview to the pixel conversion. The stored
    // data holds a single pixel, far fewer than the claimed width and height need.
    MetadataRef m = MakeMetadata(
        0x303, {{u"/[0]ifd/image", Value::Bytes(BytesFromHex("01000000 00000000 10203040"))},
                {u"/$(IFD)/{uint=0x0102}", Value::Array(CipVT_UInt16, {8, 8, 8, 8})},
                {u"/$(IFD)/{uint=0x0103}", Value::UInt16(1)},
                {u"/$(IFD)/{uint=0x0100}", Value::UInt32(0x5555)},
                {u"/$(IFD)/{uint=0x0101}", Value::UInt32(0x5555)}});
    EXPECT_EQ(EncodeThroughPolicy(cip::code(cip::Op::PreviewData), m.get()).rc,
              cip::kRuleMalformed);
}

TEST_F(ImageDataLists, JpegThumbnailHeldAsBytes) {
    // Stored bytes are passed on as they are; three bytes that do not form a complete JPEG still
    // go through.
    MetadataRef m = MakeMetadata(0x203, {{u"/app1/[1]ifd/image", Value::Bytes({0xFF, 0xD8, 9})}});
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::ThumbnailData), m.get());
    EXPECT_EQ(out.rc, cip::kOk);
    EXPECT_EQ(HexOf(out.record), "01 00 00 00 03 00 00 00 ff d8 09");
}

TEST_F(ImageDataLists, FailingSaveFailsTheOperation) {
    SavingObject object({1, 2}, SavingObject::Behaviour::Fail);
    {
        MetadataRef m = MakeMetadata(0x202, {{u"/app1/[1]ifd/image", Value::Interface(&object)}});
        const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::ThumbnailData), m.get());
        EXPECT_EQ(out.rc, cip::kRuleMissing);
        // Nothing of the failed image reaches the record: its first word stays 0, which marks it
        // as holding no value.
        EXPECT_EQ(HexOf(out.record), "00 00 00 00 00 00 00 00 00");
        // The save is tried once and not repeated after the failure.
        EXPECT_EQ(object.saves(), 1);
    }
    // The failing path has to release the object and its writer interface just as the successful
    // one does.
    EXPECT_EQ(object.refs(), 1u);
}

TEST_F(ImageDataLists, DecodeWritesTheThumbnailBack) {
    // The metadata starts without a thumbnail, so decoding adds the value. The user comment
    // differs: it is only rewritten where one is already stored.
    MetadataRef m = MakeMetadata(0x203);
    EXPECT_EQ(DecodeThroughPolicy(cip::code(cip::Op::ThumbnailData), m.get(),
                                  BytesFromHex("01000000 03000000 ffd8d9")),
              cip::kOk);
    // The eight header bytes are stripped and only the three data bytes are stored.
    EXPECT_EQ(m->Find(u"/app1/[1]ifd/image"), Value::Bytes({0xFF, 0xD8, 0xD9}));
}

TEST_F(ImageDataLists, ObjectOnlySourcesRefuseBytes) {
    // This source is accepted only as a host object. Bytes are refused by type, even though the
    // conversion rule by itself would take them.
    MetadataRef m = MakeMetadata(0x10E, {{u"/ZPXPreview", Value::Bytes({1, 2})}});
    EXPECT_EQ(EncodeThroughPolicy(cip::code(cip::Op::PreviewData), m.get()).rc,
              cip::kEncodeTypeRefused);
}

TEST_F(ImageDataLists, ZpxPreviewAndThumbnailObjects) {
    // The sizes 20 and 9 differ so that the size word alone tells which of the two objects was
    // read.
    SavingObject preview(Sequence(20), SavingObject::Behaviour::Save);
    SavingObject thumbnail(Sequence(9), SavingObject::Behaviour::Save);
    {
        MetadataRef m = MakeMetadata(0x10E, {{u"/ZPXPreview", Value::Interface(&preview)},
                                             {u"/ZPXThumbnail", Value::Interface(&thumbnail)}});
        const PolicyOutcome p = EncodeThroughPolicy(cip::code(cip::Op::PreviewData), m.get());
        EXPECT_EQ(p.rc, cip::kOk);
        EXPECT_EQ(U32At(p.record, 4), 20u);
        const PolicyOutcome t = EncodeThroughPolicy(cip::code(cip::Op::ThumbnailData), m.get());
        EXPECT_EQ(t.rc, cip::kOk);
        EXPECT_EQ(U32At(t.record, 4), 9u);
    }
    EXPECT_EQ(preview.refs(), 1u);
    EXPECT_EQ(thumbnail.refs(), 1u);
}

TEST_F(ImageDataLists, XmpPacketBytes) {
    MetadataRef m = MakeMetadata(0x202);
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    m->SetPacket(packet);
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::XmpPacket), m.get());
    EXPECT_EQ(out.rc, cip::kOk);
    // The packet's bytes follow the header without a terminator, so the size is exact.
    ASSERT_EQ(out.record.size(), 8 + packet.size());
    EXPECT_EQ(std::string(out.record.begin() + 8, out.record.end()), packet);
}

// A sample layout with its compression, and the whole record expected, header included, as hex
// text.
struct TiffPreviewCase {
    const char* name;
    std::vector<std::uint64_t> bitsPerSample;
    std::uint16_t compression;
    const char* record;
};

class TiffPreview : public LeakCheckedTestWithParam<TiffPreviewCase> {};

// An 8-byte header whose first word is 1, then two pixels of four bytes each: 16 bytes in all.
const char* kPixels = "01000000 00000000 10203040 50607080";

TEST_P(TiffPreview, UncompressedFourSampleImageBecomesRgb) {
    const TiffPreviewCase& c = GetParam();
    // The width is stored as a 32-bit number and the height as a 16-bit one, so the rule has to
    // read both types.
    MetadataRef m = MakeMetadata(
        0x303, {{u"/[0]ifd/image", Value::Bytes(BytesFromHex(kPixels))},
                {u"/$(IFD)/{uint=0x0102}", Value::Array(CipVT_UInt16, c.bitsPerSample)},
                {u"/$(IFD)/{uint=0x0103}", Value::UInt16(c.compression)},
                {u"/$(IFD)/{uint=0x0100}", Value::UInt32(2)},
                {u"/$(IFD)/{uint=0x0101}", Value::UInt16(1)}});
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::PreviewData), m.get());
    EXPECT_EQ(out.rc, cip::kOk);
    EXPECT_EQ(HexOf(out.record), c.record);
}

// Only four 8-bit samples with compression 1 are converted here, giving 2 x 3 = 6 bytes. Changing
// either the compression or the sample count passes all 16 bytes on, with their own 8-byte header
// still in front of the pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffPreview,
    ::testing::Values(
        TiffPreviewCase{"Converted", {8, 8, 8, 8}, 1, "01 00 00 00 06 00 00 00 10 20 30 50 60 70"},
        TiffPreviewCase{"Compressed",
                        {8, 8, 8, 8},
                        7,
                        "01 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 10 20 30 40 50 60 70 80"},
        TiffPreviewCase{"ThreeSamples",
                        {8, 8, 8},
                        1,
                        "01 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 10 20 30 40 50 60 70 80"}),
    CaseName());

TEST_F(ImageDataLists, TiffPreviewWithoutSampleLayoutFailsWithTheReadsCode) {
    // The bits-per-sample read fails (absent): the callback returns that code, the walk ends on
    // it at the end of the group and the record stays header-sized and invalid.
    MetadataRef m = MakeMetadata(0x303, {{u"/[0]ifd/image", Value::Bytes({1, 0, 0, 0, 5})}});
    const PolicyOutcome out = EncodeThroughPolicy(cip::code(cip::Op::PreviewData), m.get());
    // This is the host's code for an absent value, handed on without being translated into one of
    // the rules' codes.
    EXPECT_EQ(out.rc, ipHostNs::kHostAbsent);
    EXPECT_EQ(HexOf(out.record), "00 00 00 00 00 00 00 00 00");
}

// Both dimensions are the largest 32-bit value, so the size calculation must detect the overflow.
// A wrapped product could look small enough to allocate.
TEST_F(ImageDataLists, TiffPreviewTooLargeIsRefused) {
    MetadataRef m =
        MakeMetadata(0x303, {{u"/[0]ifd/image", Value::Bytes(BytesFromHex(kPixels))},
                             {u"/$(IFD)/{uint=0x0102}", Value::Array(CipVT_UInt16, {8, 8, 8, 8})},
                             {u"/$(IFD)/{uint=0x0103}", Value::UInt16(1)},
                             {u"/$(IFD)/{uint=0x0100}", Value::UInt32(0xFFFFFFFF)},
                             {u"/$(IFD)/{uint=0x0101}", Value::UInt32(0xFFFFFFFF)}});
    EXPECT_EQ(EncodeThroughPolicy(cip::code(cip::Op::PreviewData), m.get()).rc,
              cip::kRuleMalformed);
}

}  // namespace
}  // namespace meridel_test

// --- The IFD0 preview conversion when the sample layout or the compression cannot be read: the
// failing read's own code, not a pass-through.

namespace {

using namespace meridel_test;
using meridel_test::PrintTo;

// Named here because a case uses each path twice: to store the value and to say which read should
// fail.
constexpr const char16_t* kBitsPerSample = u"/$(IFD)/{uint=0x0102}";
constexpr const char16_t* kCompression = u"/$(IFD)/{uint=0x0103}";
const Value kFourSamples = Value::Array(CipVT_UInt16, {8, 8, 8, 8});
// Inside this unnamed namespace the name hides the text constant kPixels declared earlier, which
// the using directive also makes visible. Here it is the decoded bytes.
const std::vector<std::uint8_t> kPixels = BytesFromHex("01000000 00000000 10203040 50607080");

// One layout with a single unreadable part. The function pointer is the typed getter to repeat on
// that part, so that the test can ask the host for the expected code.
struct LayoutCase {
    const char* name;
    std::vector<Property> layout;  // bits per sample and compression, as the file has them
    const char16_t* failingPath;   // the read that must fail, or null
    CipResult (*failingRead)(CipVariant_i*);
};

// Only the result code is of interest; the items and their count are dropped.
CipResult ReadUInt16Array(CipVariant_i* v) {
    const std::uint16_t* items = nullptr;
    std::uint32_t count = 0;
    return v->GetUInt16Array(&items, &count);
}
CipResult ReadUInt16(CipVariant_i* v) {
    std::uint16_t out = 0;
    return v->GetUInt16(&out);
}

// The code the host gives for the read of the case: its get, then its typed getter.
CipResult ExpectedCode(ipHostNs::MetadataObject* file, const LayoutCase& c) {
    // Asking the host avoids writing its codes into the table. A missing value already fails in
    // GetValue; a value of the wrong type is fetched without trouble and fails in the typed
    // getter, as with the 32-bit sample array.
    auto probe = MakeVariant();
    const CipResult got = file->GetValue(c.failingPath, probe.get());
    return CipFailed(got) ? got : c.failingRead(probe.get());
}

class ThumbnailLayoutRead : public LeakCheckedTestWithParam<LayoutCase> {};

TEST_P(ThumbnailLayoutRead, UnreadableLayoutFailsWithTheReadsCode) {
    const LayoutCase& c = GetParam();
    std::vector<Property> file = c.layout;
    // Width and height are added to each case in readable form, so the failure can come only from
    // the sample layout or the compression.
    file.push_back({u"/$(IFD)/{uint=0x0100}", Value::UInt32(2)});
    file.push_back({u"/$(IFD)/{uint=0x0101}", Value::UInt32(1)});
    auto metadata = MakeMetadata(0x303, file);
    auto value = MakeVariant();
    // The rule gets the preview as bytes already in the value and decides from the metadata
    // whether to convert them.
    ipHostNs::AssignTo(value.get(), Value::Bytes(kPixels));

    const CipResult expected = ExpectedCode(metadata.get(), c);
    // Guards the table: a case whose read succeeds would otherwise compare a success code and
    // prove nothing.
    ASSERT_TRUE(CipFailed(expected));
    EXPECT_EQ(ipRulesNs::RuleThumbnailFromIfd0(metadata.get(), ipRulesNs::kModeEncode, nullptr,
                                               value.get()),
              expected);
}

// The samples are read before the compression. In the last case the three samples alone would rule
// out a conversion, but the missing compression still fails the call, so both reads must succeed
// before the layout is judged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailLayoutRead,
    ::testing::Values(
        LayoutCase{
            "NoBitsPerSample", {{kCompression, Value::UInt16(1)}}, kBitsPerSample, ReadUInt16Array},
        LayoutCase{"BitsPerSampleOf32Bits",
                   {{kBitsPerSample, Value::Array(CipVT_UInt32, {8, 8, 8, 8})},
                    {kCompression, Value::UInt16(1)}},
                   kBitsPerSample,
                   ReadUInt16Array},
        LayoutCase{"NoCompression", {{kBitsPerSample, kFourSamples}}, kCompression, ReadUInt16},
        LayoutCase{"CompressionAsText",
                   {{kBitsPerSample, kFourSamples}, {kCompression, Value::String(u"1")}},
                   kCompression,
                   ReadUInt16},
        // A readable layout of another kind still passes the bytes on unchanged.
        LayoutCase{"ThreeSamplesStillReadFirst",
                   {{kBitsPerSample, Value::Array(CipVT_UInt16, {8, 8, 8})}},
                   kCompression,
                   ReadUInt16}),
    CaseName());

class ThumbnailLayout : public LeakCheckedTest {};

TEST_F(ThumbnailLayout, AnotherReadableLayoutPassesUnchanged) {
    // Width and height are left out. The call still succeeds, so the dimensions are not required
    // unless the pixels are to be converted.
    auto metadata = MakeMetadata(0x303, {{kBitsPerSample, Value::Array(CipVT_UInt16, {8, 8, 8})},
                                         {kCompression, Value::UInt16(1)}});
    auto value = MakeVariant();
    ipHostNs::AssignTo(value.get(), Value::Bytes(kPixels));
    EXPECT_EQ(ipRulesNs::RuleThumbnailFromIfd0(metadata.get(), ipRulesNs::kModeEncode, nullptr,
                                               value.get()),
              cip::kOk);
    // The bytes come back complete, header and fourth samples included.
    EXPECT_EQ(ipHostNs::ValueOf(value.get()), Value::Bytes(kPixels));
}

}  // namespace
