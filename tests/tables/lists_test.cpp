// The lists that name no callback, each through the policy object and the reference host:
// encode from a file's properties, decode the record into an empty file, remove.
#include <gtest/gtest.h>

#include "support/builders.h"
#include "support/case_name.h"
#include "support/leak_check.h"
#include "support/policy_call.h"
#include "support/src/policy_internals.h"

namespace policy_test {
namespace {

using ipCOMNs::ComPtr;
using ipHostNs::Value;
using meridel_test::HexOf;
using meridel_test::MakeMetadata;
using meridel_test::MakeRecord;
using meridel_test::PrintTo;
using meridel_test::Property;
using meridel_test::Utf16Hex;

// One row of the table: a file's properties and what the three operations of one list are expected
// to make of them. The test body reads the row in order: properties go through Encode and must
// give record, record goes through Decode and must give decoded, and Remove then works on the file
// that was encoded. The return codes of Decode and Remove have no field of their own. They follow
// from whether decoded and removed are empty, so a row must leave those empty exactly when the
// operation does nothing.
struct ListCase {
    // Not read by the test body. GoogleTest accepts only unique names of letters, digits and
    // underscores for parameterised tests, so a new row should keep to the plain form used here.
    const char* name;
    std::uint32_t operation;
    std::uint32_t format;
    // Zero except in the row of a movie with a sub key, which passes 0x80000327 to both metadata
    // objects.
    std::uint32_t subKey;
    std::vector<Property> properties;  // the file encoded from and removed from
    // Kept apart from record because the two do not go together: the GPS rows expect kNothingToDo
    // and still get a record with two zero bytes.
    CipResult encodeRc;
    // The rows share one layout: 01 00 00 00, the payload's byte count as a little-endian 32-bit
    // number, then the payload. Width 640 and height 480 are 0x0280 and 0x01e0, so the count is 04
    // 00 00 00 and the payload 80 02 e0 01. A rational stands with its denominator first: 50/1 is
    // 01 00 00 00 32 00 00 00.
    std::string record;                   // hex after encode
    // Can be more than was encoded. The resolution rows put each of the three values into both
    // $(IFD) and $(1stIFD), so three values in the record become six properties here. Empty means
    // that Decode writes nothing and says so in its return code.
    std::vector<Property> decoded;        // everything decode writes into an empty file
    // An entry may be a parent path and then stands for what lies below it: /$(GPS) covers both
    // GPS tags of its row, while the $(IFD) tag beside them has to survive.
    std::vector<std::u16string> removed;  // what remove deletes; the rest stays
};

// Builds the expected record of a string list, so that the text stays readable in the table. The
// head has to end with a space, or its last byte would run into the first byte of the text. The
// count in the head is written by hand and includes a terminating NUL: "Zeta" has four characters,
// so (4 + 1) * 2 = 10, written 0a 00 00 00.
std::string Hex(std::string head, std::string_view ascii) {
    return head + Utf16Hex(ascii);
}

// Shared by the JPEG thumbnail and preview rows, whose operations read the same frame size and
// differ in the operation number and the format.
const std::u16string kSofWidth = u"@[1:1],/sof/width";
const std::u16string kSofHeight = u"@[1:1],/sof/height";
// One constant serves as the encoded, the decoded and the removed path, so the row cannot drift
// apart in its spelling.
const std::u16string kLocationName =
    u"@[1:1],/moov/meta/ilst['key:com.apple.quicktime.location.name']";

// The rows fall into groups by what Decode and Remove do. Some lists only read, so both of their
// last fields are empty. Others, such as the ICC profiles and the frame sizes, write back and
// delete the same paths they read. The resolution rows write but delete nothing, and the GPS rows
// delete without writing. When adding a row, find its group first, since the expected return codes
// follow from it.
std::vector<ListCase> Cases() {
    // Used by the first IFD and the THM thumbnail rows. As little-endian 16-bit numbers they give
    // the payload a0 00 78 00.
    const Value w160 = Value::UInt16(160), h120 = Value::UInt16(120);
    // Several rows pin which source wins. LensModel has a name in both the EXIF tag and the maker
    // note and expects the EXIF one, while LensModelFromMakerNote has only the second and expects
    // that. Resolution prefers 72/1 from $(IFD) to 1/1 from $(1stIFD), and ResolutionFromFirstIfd
    // falls back to $(1stIFD). App1SegmentPadded expects six zero bytes before its two bytes, so
    // its count is 8, where App1Segment stores the bytes as they are.
    return {
        {"ThumbnailSizeIfd0",
         0x80000006,
         0x10F,
         0,
         {{u"@[1:1],/[0]ifd/{ushort=0x0100}", w160}, {u"@[1:1],/[0]ifd/{ushort=0x0101}", h120}},
         0,
         "01 00 00 00 04 00 00 00 a0 00 78 00",
         {},
         {}},
        {"ThumbnailSizeJpeg",
         0x80000006,
         0x205,
         0,
         {{kSofWidth, Value::UInt16(640)}, {kSofHeight, Value::UInt16(480)}},
         0,
         "01 00 00 00 04 00 00 00 80 02 e0 01",
         {{kSofWidth, Value::UInt16(640)}, {kSofHeight, Value::UInt16(480)}},
         {kSofWidth, kSofHeight}},
        {"ThumbnailSizeThm",
         0x80000006,
         0x9A0,
         0,
         {{u"@[1:1],/$(THM)/sof/width", w160}, {u"@[1:1],/$(THM)/sof/height", h120}},
         0,
         "01 00 00 00 04 00 00 00 a0 00 78 00",
         {{u"@[1:1],/$(THM)/sof/width", w160}, {u"@[1:1],/$(THM)/sof/height", h120}},
         {u"@[1:1],/$(THM)/sof/width", u"@[1:1],/$(THM)/sof/height"}},
        {"PreviewSizeJpeg",
         0x80000007,
         0x202,
         0,
         {{kSofWidth, Value::UInt16(1920)}, {kSofHeight, Value::UInt16(1080)}},
         0,
         "01 00 00 00 04 00 00 00 80 07 38 04",
         {{kSofWidth, Value::UInt16(1920)}, {kSofHeight, Value::UInt16(1080)}},
         {kSofWidth, kSofHeight}},
        {"PreviewSizePrvw",
         0x80000007,
         0x905,
         0,
         {{u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/width", Value::UInt16(1024)},
          {u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/height", Value::UInt16(768)}},
         0,
         "01 00 00 00 04 00 00 00 00 04 00 03",
         {{u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/width", Value::UInt16(1024)},
          {u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/height", Value::UInt16(768)}},
         {u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/width",
          u"@[1:1],/PreviewImages/PRVW/PreviewImageData/sof/height"}},
        {"MakerNoteTag05Items",
         0x8000002B,
         0x203,
         0,
         {{u"@[1:1],/$(MAKERNOTE)/{ushort=0x0005}",
           Value::Array(CipVT_UInt16, {1, 2, 3, 4, 5, 6})}},
         0,
         "01 00 00 00 0c 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00",
         {},
         {}},
        {"FocalLength",
         0x8000003C,
         0x203,
         0,
         {{u"@[1:1],/$(EXIF)/{ushort=0x920A}", Value::URational(50, 1)}},
         0,
         "01 00 00 00 08 00 00 00 01 00 00 00 32 00 00 00",
         {},
         {}},
        {"Flash",
         0x8000003D,
         0x203,
         0,
         {{u"@[1:1],/$(EXIF)/{ushort=0x9209}", Value::UInt16(0x19)}},
         0,
         "01 00 00 00 02 00 00 00 19 00",
         {},
         {}},
        {"WhiteBalance",
         0x8000003E,
         0x203,
         0,
         {{u"@[1:1],/$(EXIF)/{ushort=0xA403}", Value::UInt16(1)}},
         0,
         "01 00 00 00 02 00 00 00 01 00",
         {},
         {}},
        {"MakerNoteTag28",
         0x80000048,
         0x816,
         0,
         {{u"@[1:1],/$(MAKERNOTE)/{ushort=0x0028}",
           Value::Array(CipVT_UInt8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})}},
         0,
         "01 00 00 00 10 00 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f",
         {},
         {}},
        {"MakerName",
         0x80000004,
         0x203,
         0,
         {{u"@[1:1],/$(IFD)/{ushort=0x010f}", Value::String(u"Zeta")}},
         0,
         Hex("01 00 00 00 0a 00 00 00 ", "Zeta"),
         {},
         {}},
        {"ExifVersion",
         0x8000004E,
         0x203,
         0,
         {{u"@[1:1],/$(EXIF)/{ushort=0x9000}", Value::Bytes({0x30, 0x32, 0x33, 0x32})}},
         0,
         "01 00 00 00 04 00 00 00 30 32 33 32",
         {},
         {}},
        {"IccProfileJpeg",
         0x80000015,
         0x203,
         0,
         {{u"@[1:1],/app2/icc", Value::Bytes({1, 2, 3, 4, 5})}},
         0,
         "01 00 00 00 05 00 00 00 01 02 03 04 05",
         {{u"@[1:1],/app2/icc", Value::Bytes({1, 2, 3, 4, 5})}},
         {u"@[1:1],/app2/icc"}},
        {"IccProfileTiff",
         0x80000015,
         0x30A,
         0,
         {{u"@[1:1],/[0]ifd/icc", Value::Bytes({9, 8, 7})}},
         0,
         "01 00 00 00 03 00 00 00 09 08 07",
         {{u"@[1:1],/[0]ifd/icc", Value::Bytes({9, 8, 7})}},
         {u"@[1:1],/[0]ifd/icc"}},
        {"GpsRemovalExif",
         0x80000035,
         0x203,
         0,
         {{u"/$(GPS)/{ushort=0x0001}", Value::String(u"N")},
          {u"/$(GPS)/{ushort=0x0005}", Value::UInt8(0)},
          {u"/$(IFD)/{ushort=0x010f}", Value::String(u"Zeta")}},
         cip::kNothingToDo,
         "01 00 00 00 02 00 00 00 00 00",
         {},
         {u"/$(GPS)"}},
        {"GpsRemovalExifOfMovieWithSubKey",
         0x80000035,
         0x614,
         0x80000327,
         {{u"/$(GPS)/{ushort=0x0001}", Value::String(u"S")},
          {u"/$(IFD)/{ushort=0x010f}", Value::String(u"Zeta")}},
         cip::kNothingToDo,
         "01 00 00 00 02 00 00 00 00 00",
         {},
         {u"/$(GPS)"}},
        {"LensModel",
         0x8000003B,
         0x203,
         0,
         {{u"@[1:1],/$(EXIF)/{ushort=0xA434}", Value::String(u"Prime 50")},
          {u"@[1:1],/$(MAKERNOTE)/{ushort=0x0095}", Value::String(u"other")}},
         0,
         Hex("01 00 00 00 12 00 00 00 ", "Prime 50"),
         {},
         {}},
        {"LensModelFromMakerNote",
         0x8000003B,
         0x30A,
         0,
         {{u"@[1:1],/$(MAKERNOTE)/{ushort=0x0095}", Value::String(u"Zoom")}},
         0,
         Hex("01 00 00 00 0a 00 00 00 ", "Zoom"),
         {},
         {}},
        {"Copyright",
         0x80000041,
         0x203,
         0,
         {{u"@[1:1],/$(IFD)/{ushort=0x8298}", Value::String(u"(c) Ann")}},
         0,
         Hex("01 00 00 00 10 00 00 00 ", "(c) Ann"),
         {},
         {}},
        {"App1Segment",
         0x8000000C,
         0x202,
         0,
         {{u"@[1:1],/app1", Value::Bytes({0x45, 0x78, 0x69, 0x66})}},
         0,
         "01 00 00 00 04 00 00 00 45 78 69 66",
         {},
         {}},
        {"App1SegmentPadded",
         0x80000058,
         0x203,
         0,
         {{u"@[1:1],/app1", Value::Bytes({0xaa, 0xbb})}},
         0,
         "01 00 00 00 08 00 00 00 00 00 00 00 00 00 aa bb",
         {},
         {}},
        {"LocationName",
         0x8000004D,
         0x614,
         0,
         {{kLocationName, Value::String(u"Lake Geneva")}},
         0,
         Hex("01 00 00 00 18 00 00 00 ", "Lake Geneva"),
         {{kLocationName, Value::String(u"Lake Geneva")}},
         {kLocationName}},
        {"DeVarekPrivateTag1039",
         0x8000000A,
         0x10E,
         0,
         {{u"@[1:1],/$(DEVAREKPVT)/{uint=0x1039}", Value::Array(CipVT_UInt16, {10, 20, 30, 40})}},
         0,
         "01 00 00 00 08 00 00 00 0a 00 14 00 1e 00 28 00",
         {},
         {}},
        {"Resolution",
         0x80000057,
         0x203,
         0,
         {{u"@[1:1],/$(IFD)/{ushort=282}", Value::URational(72, 1)},
          {u"@[1:1],/$(IFD)/{ushort=283}", Value::URational(96, 1)},
          {u"@[1:1],/$(IFD)/{ushort=296}", Value::UInt16(2)},
          {u"@[1:1],/$(1stIFD)/{ushort=282}", Value::URational(1, 1)}},
         0,
         "01 00 00 00 12 00 00 00 01 00 00 00 48 00 00 00 01 00 00 00 60 00 00 00 02 00",
         {{u"@[1:1],/$(IFD)/{ushort=282}", Value::URational(72, 1)},
          {u"@[1:1],/$(1stIFD)/{ushort=282}", Value::URational(72, 1)},
          {u"@[1:1],/$(IFD)/{ushort=283}", Value::URational(96, 1)},
          {u"@[1:1],/$(1stIFD)/{ushort=283}", Value::URational(96, 1)},
          {u"@[1:1],/$(IFD)/{ushort=296}", Value::UInt16(2)},
          {u"@[1:1],/$(1stIFD)/{ushort=296}", Value::UInt16(2)}},
         {}},
        {"ResolutionFromFirstIfd",
         0x80000057,
         0x30B,
         0,
         {{u"@[1:1],/$(1stIFD)/{ushort=282}", Value::URational(300, 1)},
          {u"@[1:1],/$(1stIFD)/{ushort=283}", Value::URational(300, 1)},
          {u"@[1:1],/$(1stIFD)/{ushort=296}", Value::UInt16(3)}},
         0,
         "01 00 00 00 12 00 00 00 01 00 00 00 2c 01 00 00 01 00 00 00 2c 01 00 00 03 00",
         {{u"@[1:1],/$(IFD)/{ushort=282}", Value::URational(300, 1)},
          {u"@[1:1],/$(1stIFD)/{ushort=282}", Value::URational(300, 1)},
          {u"@[1:1],/$(IFD)/{ushort=283}", Value::URational(300, 1)},
          {u"@[1:1],/$(1stIFD)/{ushort=283}", Value::URational(300, 1)},
          {u"@[1:1],/$(IFD)/{ushort=296}", Value::UInt16(3)},
          {u"@[1:1],/$(1stIFD)/{ushort=296}", Value::UInt16(3)}},
         {}},
        {"ArtistQuery",
         0x40000041,
         0x203,
         0,
         {{u"/$(IFD)/{ushort=0x013b}", Value::String(u"Ann")}},
         0,
         Hex("01 00 00 00 08 00 00 00 ", "Ann"),
         {},
         {}},
        {"CopyrightQuery",
         0x40000042,
         0x30A,
         0,
         {{u"/$(IFD)/{ushort=0x8298}", Value::String(u"Bo")}},
         0,
         Hex("01 00 00 00 06 00 00 00 ", "Bo"),
         {},
         {}},
    };
}

class ListTest : public meridel_test::LeakCheckedTestWithParam<ListCase> {};

// Runs the three operations on one policy object. Remove gets the metadata that Encode has read,
// so the last loop also shows that encoding left the other properties in place.
TEST_P(ListTest, EncodesDecodesAndRemoves) {
    const ListCase& c = GetParam();
    auto policy = meridel_test::MakeReconciler();
    // Fatal, because the pointer is dereferenced in the steps below.
    ASSERT_TRUE(policy);

    auto metadata = MakeMetadata(c.format, c.properties, c.subKey);
    auto record = MakeRecord();
    EXPECT_EQ(policy->Encode(c.operation, metadata.get(), record.get()), c.encodeRc);
    // Compared whatever Encode returned, since a list with nothing to do can still fill the
    // record.
    EXPECT_EQ(HexOf(record->Bytes()), c.record);

    // Starts without properties but with the same format and sub key, so whatever it holds
    // afterwards came from Decode.
    auto decodedInto = MakeMetadata(c.format, {}, c.subKey);
    // Expects kNothingToDo for a list that only reads, even though the record handed in is a
    // filled one.
    EXPECT_EQ(policy->Decode(c.operation, decodedInto.get(), record.get()),
              c.decoded.empty() ? cip::kNothingToDo : cip::kOk);
    // The count and the lookups below belong together: the lookups find a missing or wrong value,
    // the count finds a property that was written but not expected.
    EXPECT_EQ(decodedInto->Properties().size(), c.decoded.size());
    for (const Property& p : c.decoded) {
        EXPECT_EQ(decodedInto->Find(p.path), p.value) << meridel_test::Narrow(p.path);
    }

    // Runs on the first metadata object, not on the decoded one, which is empty for the lists that
    // only read.
    EXPECT_EQ(policy->Remove(c.operation, metadata.get()),
              c.removed.empty() ? cip::kNothingToDo : cip::kOk);
    for (const std::u16string& path : c.removed) {
        EXPECT_FALSE(metadata->Contains(path)) << meridel_test::Narrow(path);
    }
    // Goes through the original properties and works out for each whether an entry of removed
    // covers it, so a row needs no separate list of what stays.
    for (const Property& p : c.properties) {
        bool removed = false;
        for (const std::u16string& path : c.removed) {
            // Both paths are brought to the canonical form for the row's format before they are
            // compared, because the spelling in the table uses placeholders such as $(GPS) whose
            // place depends on the format.
            const auto canonicalPath = ipHostNs::CanonicalPath(path, c.format);
            const auto canonicalProperty = ipHostNs::CanonicalPath(p.path, c.format);
            // The canonical form is optional. A path that has none ends the case here instead of
            // being dereferenced on the next line.
            ASSERT_TRUE(canonicalPath && canonicalProperty);
            // A prefix match makes a parent path cover its children: /$(GPS) matches
            // /$(GPS)/{ushort=0x0005} but not /$(IFD)/{ushort=0x010f}. Once one entry has matched,
            // later ones cannot reset the flag.
            removed = removed || canonicalProperty->starts_with(*canonicalPath);
        }
        // Checks both directions at once: a covered property must be gone and an uncovered one
        // must still be there. With an empty removed list, the whole file has to be unchanged in
        // its paths.
        EXPECT_EQ(metadata->Contains(p.path), !removed) << meridel_test::Narrow(p.path);
    }
}

INSTANTIATE_TEST_SUITE_P(ActiveLists, ListTest, ::testing::ValuesIn(Cases()),
                         meridel_test::CaseName());

}  // namespace
}  // namespace policy_test
