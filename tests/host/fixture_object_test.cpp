// Objects in fixtures: an "object" property loads as a host object that saves its bytes through
// the packet writer interface, as a caller's thumbnail and preview objects do, and is written
// back by SaveFixture with the bytes it saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel/stream.h"
#include "meridel_host/fixture.h"
#include "meridel_host/reference_host.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace {

using ipHostNs::MetadataObject;
using ipHostNs::Value;
using meridel_test::PrintTo;
using MetadataRef = ipCOMNs::ComPtr<MetadataObject>;

// A stream that keeps what is written into it, on the stack; only Write is used by a packet
// writer's SaveToStream.
class SinkStream final : public CipStream_i {
  public:
    // Successive Write calls append here, so a save made in several pieces still ends up as one
    // run of bytes in the order written.
    std::string bytes;

    // Answers for the stream and unknown interfaces alone and clears *out for any other id. It
    // hands out this without counting, which fits the fixed counts below.
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return cip::kNullPointer;
        *out = iid == cip::kIidStream || iid == cip::kIidUnknown ? this : nullptr;
        return *out != nullptr ? cip::kOk : cip::kNoInterface;
    }
    // The count never moves and Release never deletes, because the stream is a local variable. A
    // writer that kept the pointer after SaveToStream returned would be left with a dangling one.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    CipResult Read(void*, std::uint64_t, std::uint64_t*) override { return cip::kUnexpected; }
    // Takes exactly count bytes and never looks for a terminator, so zero bytes inside an image
    // are kept. written may be null; otherwise it reports the whole count, so a caller never sees
    // a short write.
    CipResult Write(const void* source, std::uint64_t count, std::uint64_t* written) override {
        bytes.append(static_cast<const char*>(source), count);
        if (written != nullptr) *written = count;
        return cip::kOk;
    }
    // Writing only ever appends and seeking is refused, so the position is the same as the size.
    CipResult GetPosition(std::uint64_t* position) override {
        *position = bytes.size();
        return cip::kOk;
    }
    CipResult SetPosition(std::uint64_t) override { return cip::kUnexpected; }
    CipResult Seek(std::int64_t, std::uint32_t) override { return cip::kUnexpected; }
    CipResult SetSize(std::uint64_t) override { return cip::kUnexpected; }
    CipResult GetSize(std::uint64_t* size) override {
        *size = bytes.size();
        return cip::kOk;
    }
    CipResult CopyTo(CipStream_i*, std::uint64_t, std::uint64_t*, std::uint64_t*) override {
        return cip::kUnexpected;
    }
    CipResult Clone(CipStream_i**) override { return cip::kUnexpected; }
    CipResult ReservedFirst() override { return cip::kUnexpected; }
    CipResult ReservedSecond() override { return cip::kUnexpected; }
    bool IsValid() override { return true; }
    CipResult GetStreamKind(std::uint32_t* kind) override {
        *kind = 0;
        return cip::kOk;
    }
};

// What the object saves through its packet writer; "<no writer>" when it has none. The image
// rules read the same bytes through the library's memory stream (ExampleImages below).
std::string SavedBytes(const Value& value) {
    // The bracketed texts stand in for bytes when there is nothing to save, so a failed comparison
    // shows in its message which step stopped.
    if (value.type() != CipVT_Interface) return "<not an object>";
    ipCOMNs::ComPtr<CipPacketWriter_i> writer;
    // The smart pointer receives the reference that QueryInterface adds and gives it back on
    // return; without that the leak-checked tests would count the object as still alive.
    if (CipFailed(value.object()->QueryInterface(cip::kIidPacketWriter, writer.putVoid()))) {
        return "<no writer>";
    }
    SinkStream stream;
    EXPECT_EQ(writer->SaveToStream(&stream), cip::kOk);
    return stream.bytes;
}

// Adopt takes over the reference that LoadFixture returns instead of adding one. A failed load is
// only recorded here, since a fatal assertion cannot be used in a function that returns a value;
// callers therefore assert the pointer themselves before using it.
MetadataRef Load(const std::string& json) {
    ipHostNs::FixtureError error;
    MetadataRef metadata = MetadataRef::Adopt(ipHostNs::LoadFixture(json, &error));
    EXPECT_TRUE(metadata) << error.line << ":" << error.column << ": " << error.message;
    return metadata;
}

// The thumbnail's digits mix upper and lower case on purpose: they must load as the four bytes FF
// D8 FF D9 and come back from a save in lower case. The preview covers an object that is present
// but holds no bytes.
constexpr char kObjects[] = R"({
  "format": "0x10E",
  "properties": [
    {"path": "/ZPXThumbnail", "type": "object", "value": "FFD8ffd9"},
    {"path": "/ZPXPreview", "type": "object", "value": ""}
  ]
})";

// Objects that a test creates as raw pointers have to be released before it ends, or the leak
// check reports them.
class FixtureObjectTest : public meridel_test::LeakCheckedTest {};

TEST_F(FixtureObjectTest, LoadsAsAnObjectThatSavesTheBytes) {
    MetadataRef m = Load(kObjects);
    ASSERT_TRUE(m);
    const auto thumbnail = m->Find(u"/ZPXThumbnail");
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->type(), CipVT_Interface);
    // Building the expected string from a plain literal works because none of the four bytes is
    // zero; a zero byte would end it early and need an explicit length.
    EXPECT_EQ(SavedBytes(*thumbnail), std::string("\xff\xd8\xff\xd9"));
    const auto preview = m->Find(u"/ZPXPreview");
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(SavedBytes(*preview), "") << "an empty object saves nothing";
}

TEST_F(FixtureObjectTest, SavedWithItsBytesAndLoadedBackTheSame) {
    MetadataRef m = Load(kObjects);
    ASSERT_TRUE(m);
    const std::string saved = ipHostNs::SaveFixture(*m.get());
    // The search text has to match the saved spacing and key order exactly. Finding "ffd8ffd9"
    // where the input had "FFD8ffd9" shows that the digits are written anew from the bytes and not
    // carried over from the source text.
    EXPECT_NE(saved.find(R"({"path": "/ZPXThumbnail", "type": "object", "value": "ffd8ffd9"})"),
              std::string::npos)
        << saved;
    // An empty object keeps its type and an empty value, which sets it apart from an object
    // without a packet writer, saved as a "node" with no value at all.
    EXPECT_NE(saved.find(R"({"path": "/ZPXPreview", "type": "object", "value": ""})"),
              std::string::npos)
        << saved;

    MetadataRef back = Load(saved);
    ASSERT_TRUE(back);
    // Packet objects compare by the bytes they hold, so two loads of one fixture are equal.
    EXPECT_EQ(back->Properties(), m->Properties());
    // Saving what was loaded from a save must give the identical text, so repeated round trips do
    // not drift.
    EXPECT_EQ(ipHostNs::SaveFixture(*back.get()), saved);
}

TEST_F(FixtureObjectTest, PacketObjectsCompareByTheirBytes) {
    // Each create call returns a reference that this test owns and releases at the end. first and
    // same are separate objects with equal bytes, so their equality cannot come from comparing
    // pointers.
    CipPacketWriter_i* first = ipHostNs::CreatePacketObject("abc");
    CipPacketWriter_i* same = ipHostNs::CreatePacketObject("abc");
    CipPacketWriter_i* other = ipHostNs::CreatePacketObject("abd");
    CipEditOptions_i* options = ipHostNs::CreateEditOptions(0);
    EXPECT_EQ(Value::Interface(first), Value::Interface(same));
    EXPECT_FALSE(Value::Interface(first) == Value::Interface(other));
    // The options object is no packet object, yet it equals itself, and it differs from a packet
    // object whichever bytes that one holds.
    EXPECT_EQ(Value::Interface(options), Value::Interface(options));
    EXPECT_FALSE(Value::Interface(options) == Value::Interface(first));
    EXPECT_EQ(Value::Interface(first).describe(), "interface object (3 bytes)");
    options->Release();
    other->Release();
    same->Release();
    first->Release();
}

// An object that saves nothing through a packet writer has no bytes to write: its node is kept.
TEST_F(FixtureObjectTest, ObjectWithoutPacketWriterIsSavedAsNode) {
    MetadataRef m = MetadataRef::Adopt(ipHostNs::CreateMetadataObject(0x10E));
    CipEditOptions_i* options = ipHostNs::CreateEditOptions(0);
    ASSERT_TRUE(m->Put(u"/ZPXThumbnail", Value::Interface(options)));
    // The test's own reference goes before the save, so SaveFixture relies on the one held by the
    // stored value.
    options->Release();
    const std::string saved = ipHostNs::SaveFixture(*m.get());
    EXPECT_NE(saved.find(R"({"path": "/ZPXThumbnail", "type": "node"})"), std::string::npos)
        << saved;
}

// property is pasted in as the only entry of the fixture's property list, and message is compared
// in full, so a reworded error needs its case changed too.
struct BadObjectCase {
    const char* name;
    const char* property;
    const char* message;
};

class BadObject : public meridel_test::LeakCheckedTestWithParam<BadObjectCase> {};

TEST_P(BadObject, IsRefusedAtItsValue) {
    const BadObjectCase& c = GetParam();
    const std::string json =
        std::string("{\"format\": \"0x10E\", \"properties\": [\n") + c.property + "\n]}";
    ipHostNs::FixtureError error;
    // Held as a raw pointer because null is the expected result. If a load wrongly succeeds, the
    // object is released so that the failure does not also show up as a leak.
    MetadataObject* m = ipHostNs::LoadFixture(json, &error);
    EXPECT_EQ(m, nullptr);
    if (m != nullptr) m->Release();
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.message, c.message);
}

// "abc" fails on its three digits, while "zz" has an even count and so gets as far as the digit
// check. The number 12 gets the same message as an odd count, and a missing value has a message of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadObject,
    ::testing::Values(BadObjectCase{"OddDigits",
                                    R"({"path": "/x", "type": "object", "value": "abc"})",
                                    "expected an even number of hexadecimal digits for object"},
                      BadObjectCase{"NotHex", R"({"path": "/x", "type": "object", "value": "zz"})",
                                    "a non-hexadecimal digit in object"},
                      BadObjectCase{"NotAString",
                                    R"({"path": "/x", "type": "object", "value": 12})",
                                    "expected an even number of hexadecimal digits for object"},
                      BadObjectCase{"NoValue", R"({"path": "/x", "type": "object"})",
                                    "a property needs a \"value\""}),
    meridel_test::CaseName());

// The bundled examples hold their thumbnails and previews as objects where the image rules
// accept only objects, and encoding them gives exactly the bytes the objects save.
struct ImageCase {
    const char* name;
    const char* file;
    std::uint32_t operation;
    const char16_t* path;
};

class ExampleImages : public meridel_test::LeakCheckedTestWithParam<ImageCase> {};

TEST_P(ExampleImages, EncodeToTheObjectsBytes) {
    const ImageCase& c = GetParam();
    ipHostNs::FixtureError error;
    MetadataRef m = MetadataRef::Adopt(
        ipHostNs::LoadFixtureFile(std::string(MERIDEL_EXAMPLES_DIR) + "/" + c.file, &error));
    ASSERT_TRUE(m) << error.message;
    const auto image = m->Find(c.path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->type(), CipVT_Interface);
    const std::string bytes = SavedBytes(*image);
    // With no bytes the record would be just its eight-byte head, and the comparison below would
    // prove nothing about the image.
    ASSERT_FALSE(bytes.empty());

    const meridel_test::PolicyOutcome out = meridel_test::EncodeThroughPolicy(c.operation, m.get());
    EXPECT_EQ(out.rc, cip::kOk);
    // The expected record is 1 as four bytes, the length as four bytes, both lowest byte first,
    // then the saved bytes. A length of 300, for example, is 0x12C and gives 2C 01 00 00.
    std::vector<std::uint8_t> expected = {1, 0, 0, 0};
    const auto length = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        expected.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(out.record, expected);
}

// Each operation is tried on both files, since the path of the image depends on the format: the
// JPEG example keeps its preview at the root "/", the other one under a named property.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExampleImages,
    ::testing::Values(
        ImageCase{"JpegThumbnail", "geometry-jpeg-camera.json", 0x80000008, u"/app1/[1]ifd/image"},
        ImageCase{"JpegPreviewIsTheFile", "geometry-jpeg-camera.json", 0x80000009, u"/"},
        ImageCase{"ZpxThumbnail", "geometry-raw-zpx.json", 0x80000008, u"/ZPXThumbnail"},
        ImageCase{"ZpxPreview", "geometry-raw-zpx.json", 0x80000009, u"/ZPXPreview"}),
    meridel_test::CaseName());

}  // namespace
