// The metadata object and its tree view: result codes, aliases reaching one entry, strict
// typing, implied containers, subtrees, element selectors and reference counting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel_host/reference_host.h"
#include "support/builders.h"
#include "support/host_metadata_fixture.h"

namespace {

using ipHostNs::Value;

// The helpers share variant_ for input and output, so Got must be read before the next Get, Set or
// Children call replaces its contents.
class MetadataTest : public meridel_test::HostMetadataTest {
  protected:
    // Clearing first keeps a failed read from leaving an earlier result behind for Got to return.
    CipResult Get(const char16_t* path) {
        static_cast<void>(variant_->Clear());
        return metadata_->GetValue(path, variant_);
    }
    Value Got() { return ipHostNs::ValueOf(variant_); }
    // The input stays in variant_ afterwards, so Got would only return what was passed in. To see
    // what was stored, call Get or look the entry up through metadata_.
    CipResult Set(const char16_t* path, const Value& value) {
        EXPECT_EQ(ipHostNs::AssignTo(variant_, value), cip::kOk);
        return metadata_->SetValue(path, variant_);
    }
    // HasNode reports a missing node through its output and still succeeds. The start value 7 is
    // neither answer, so a call that writes nothing gives false here.
    bool Has(const char16_t* path) {
        std::uint8_t exists = 7;
        EXPECT_TRUE(CipSucceeded(tree_->HasNode(path, &exists)));
        return exists == 1;
    }
    // The names arrive as a string array in variant_, replacing any value a previous Get left
    // there.
    std::vector<std::u16string> Children(const char16_t* path) {
        static_cast<void>(variant_->Clear());
        EXPECT_EQ(tree_->ListChildren(path, variant_), cip::kOk);
        const Value names = Got();
        EXPECT_EQ(names.type(), CipVT_String | CipVT_Array);
        return names.strings();
    }
};

TEST_F(MetadataTest, ResultCodesOfTheHostArea) {
    // The first path is valid but has no entry, while the alias in the second does not resolve for
    // this object's format. The two cases have different codes.
    EXPECT_EQ(Get(u"/$(EXIF)/{ushort=0x9003}"), ipHostNs::kHostAbsent);
    EXPECT_EQ(Get(u"/$(DECAMERA)/{uint=0x080a}"), ipHostNs::kHostInvalidPath);
    EXPECT_EQ(metadata_->GetValue(nullptr, variant_), ipHostNs::kHostNullArgument);
    EXPECT_EQ(metadata_->GetValue(u"/sof", nullptr), ipHostNs::kHostNullArgument);
    EXPECT_EQ(metadata_->SetValue(u"/sof/width", nullptr), ipHostNs::kHostNullArgument);
    // Removing something that is not there is reported as absent rather than passed over as
    // success.
    EXPECT_EQ(metadata_->RemoveValue(u"/$(GPS)"), ipHostNs::kHostAbsent);
    EXPECT_EQ(metadata_->RemoveValue(nullptr), ipHostNs::kHostNullArgument);
    EXPECT_EQ(metadata_->Placeholder5(), ipHostNs::kHostNotImplemented);
    EXPECT_EQ(tree_->Placeholder3(), ipHostNs::kHostNotImplemented);
    // The engine tolerates these by their low bits.
    EXPECT_EQ(ipHostNs::kHostAbsent & 0xFFFF, 0x0081);
    EXPECT_EQ(ipHostNs::kHostInvalidPath & 0xFFFF, 0x0082);
}

TEST_F(MetadataTest, EverySpellingReachesOneEntry) {
    // Decimal 274 is 0x0112. The leading selector, the alias, the number base and the type word
    // are all normalised away, so the later calls reach this same entry.
    ASSERT_EQ(Set(u"@[1:1],/$(IFD)/{ushort=274}", Value::UInt16(6)), cip::kOk);
    EXPECT_EQ(Get(u"/app1/ifd/{uint=0x0112}"), cip::kOk);
    EXPECT_EQ(Got(), Value::UInt16(6));
    EXPECT_EQ(Get(u"app1/[0]ifd/{short=0x112}/"), cip::kOk);
    // A single property shows that the spellings share one entry and that reading through another
    // spelling did not add a second.
    EXPECT_EQ(metadata_->Properties().size(), 1u);
    EXPECT_EQ(metadata_->RemoveValue(u"$(IFD)/{ushort=0x0112}"), cip::kOk);
    EXPECT_TRUE(metadata_->Properties().empty());
}

// Strict typing compares a new value with the type already stored, so it restricts overwriting and
// not creation. A refused write leaves the old 100 in place.
TEST_F(MetadataTest, StrictTypingRefusesAnotherType) {
    ASSERT_EQ(Set(u"/$(EXIF)/{ushort=0xA002}", Value::UInt16(100)), cip::kOk);
    metadata_->SetStrictTyping(true);
    EXPECT_EQ(Set(u"/$(EXIF)/{ushort=0xA002}", Value::UInt32(100)), ipHostNs::kHostTypeRefused);
    EXPECT_EQ(metadata_->Find(u"/$(EXIF)/{ushort=0xA002}"), Value::UInt16(100));
    EXPECT_EQ(Set(u"/$(EXIF)/{ushort=0xA002}", Value::UInt16(120)), cip::kOk);
    EXPECT_EQ(Set(u"/$(EXIF)/{ushort=0xA003}", Value::UInt32(68)), cip::kOk);  // a new one
    metadata_->SetStrictTyping(false);
    // With the switch off, the same write succeeds and changes the stored type as well as the
    // value.
    EXPECT_EQ(Set(u"/$(EXIF)/{ushort=0xA002}", Value::UInt32(100)), cip::kOk);
    EXPECT_EQ(metadata_->Find(u"/$(EXIF)/{ushort=0xA002}"), Value::UInt32(100));
}

TEST_F(MetadataTest, PropertiesImplyTheirContainers) {
    // The entries are deliberately out of numeric order, and the two tags are separated by an
    // entry in another container, so the listings below show which order is kept.
    ASSERT_TRUE(metadata_->Put(u"/app1/ifd/{ushort=0x0110}", Value::String(u"Canon EOS 40D")));
    ASSERT_TRUE(metadata_->Put(u"/sof/width", Value::UInt16(100)));
    ASSERT_TRUE(metadata_->Put(u"/app1/ifd/{ushort=0x010f}", Value::String(u"Canon")));
    ASSERT_TRUE(metadata_->Put(u"/app1/ifd/exif/{ushort=0x9003}", Value::String(u"x")));
    // Neither container was stored by a call of its own; each exists because an entry lies beneath
    // it.
    EXPECT_TRUE(Has(u"/app1"));
    EXPECT_TRUE(Has(u"/$(IFD)"));
    EXPECT_FALSE(Has(u"/app2"));
    // Children are listed in order of first appearance and only once. Three entries lie under
    // app1, yet it has one name, and 0x0110 stays ahead of 0x010f.
    EXPECT_EQ(Children(u"/"), (std::vector<std::u16string>{u"app1", u"sof"}));
    EXPECT_EQ(Children(u"/$(IFD)"),
              (std::vector<std::u16string>{u"{uint=0x0110}", u"{uint=0x010f}", u"exif"}));
    // A container has no value of its own.
    EXPECT_EQ(Get(u"/app1"), ipHostNs::kHostAbsent);
    static_cast<void>(variant_->Clear());
    // Three failures are kept apart: an entry with a value but no children, a valid path with
    // nothing there, and a path that does not resolve.
    EXPECT_EQ(tree_->ListChildren(u"/sof/width", variant_), ipHostNs::kHostNotContainer);
    EXPECT_EQ(tree_->ListChildren(u"/app2", variant_), ipHostNs::kHostAbsent);
    EXPECT_EQ(tree_->ListChildren(u"/$(DECAMERA)", variant_), ipHostNs::kHostInvalidPath);
    // A child path built from a listed name reaches the child.
    EXPECT_EQ(Get((u"/app1/ifd/" + Children(u"/app1/ifd").front()).c_str()), cip::kOk);
    // The first listed name is {uint=0x0110}, so the joined path finds the text that was stored
    // under {ushort=0x0110}.
    EXPECT_EQ(Got(), Value::String(u"Canon EOS 40D"));
}

TEST_F(MetadataTest, NodeHoldsAValueAndChildren) {
    // This literal path is what the THM alias stands for, so the alias reads below reach the same
    // node.
    ASSERT_TRUE(metadata_->Put(u"/app1/[1]ifd/image", Value::Bytes({0xFF, 0xD8, 0xFF, 0xD9})));
    ASSERT_TRUE(metadata_->Put(u"/app1/[1]ifd/image/sof/width", Value::UInt16(160)));
    EXPECT_EQ(Get(u"/$(THM)"), cip::kOk);
    EXPECT_EQ(Got(), Value::Bytes({0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_EQ(Get(u"/$(THM)/sof/width"), cip::kOk);
    // The node's own bytes are not listed as a child; only the branch beneath it is.
    EXPECT_EQ(Children(u"/$(THM)"), std::vector<std::u16string>{u"sof"});
    // Removing the node removes its subtree.
    EXPECT_EQ(tree_->RemoveNode(u"/app1/[1]ifd/image"), cip::kOk);
    EXPECT_FALSE(Has(u"/$(THM)/sof/width"));
    // The parent stays although its only child is gone, so an implied container outlives the
    // entries that brought it into being.
    EXPECT_TRUE(Has(u"/app1/[1]ifd"));
    EXPECT_EQ(metadata_->RemoveValue(u"/app1/[1]ifd/image"), ipHostNs::kHostAbsent);
}

TEST_F(MetadataTest, ElementSelectorsReadAndReplaceElements) {
    // Each word is ten times its index, so a value shows which element was read: 1270 can only
    // come from index 127. The last valid index is 129.
    std::vector<std::uint64_t> words(130);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = i * 10;
    ASSERT_TRUE(
        metadata_->Put(u"/$(MAKERNOTE)/{ushort=0x0011}", Value::Array(CipVT_UInt16, words)));
    ASSERT_EQ(Get(u"/$(MAKERNOTE)/{ushort=0x0011}[127]"), cip::kOk);
    EXPECT_EQ(Got(), Value::UInt16(1270));
    // Two selectors give an array of the same element type, where one selector gives a scalar.
    ASSERT_EQ(Get(u"/$(MAKERNOTE)/{ushort=17}[120][121]"), cip::kOk);
    EXPECT_EQ(Got(), Value::Array(CipVT_UInt16, {1200, 1210}));
    // Index 130 is one past the end. It gives the same code as a selector on an entry that does
    // not exist.
    EXPECT_EQ(Get(u"/$(MAKERNOTE)/{ushort=0x0011}[130]"), ipHostNs::kHostAbsent);
    EXPECT_EQ(Get(u"/$(MAKERNOTE)/{ushort=0x0012}[0]"), ipHostNs::kHostAbsent);

    // Writing one element replaces it in place: the other elements stay and the count remains 130.
    ASSERT_EQ(Set(u"/$(MAKERNOTE)/{ushort=0x0011}[3]", Value::UInt16(7)), cip::kOk);
    EXPECT_EQ(metadata_->Find(u"/$(MAKERNOTE)/{ushort=0x0011}")->numbers()[3], 7u);
    EXPECT_EQ(metadata_->Find(u"/$(MAKERNOTE)/{ushort=0x0011}")->count(), 130u);
    // An element must have the type of its array. This test never calls SetStrictTyping, so the
    // refusal does not depend on switching it on here.
    EXPECT_EQ(Set(u"/$(MAKERNOTE)/{ushort=0x0011}[3]", Value::UInt32(7)),
              ipHostNs::kHostTypeRefused);
    EXPECT_EQ(Set(u"/$(MAKERNOTE)/{ushort=0x0011}[4][5]", Value::Array(CipVT_UInt16, {1, 2})),
              cip::kOk);
    // A write past the end does not extend the array.
    EXPECT_EQ(Set(u"/$(MAKERNOTE)/{ushort=0x0011}[200]", Value::UInt16(1)), ipHostNs::kHostAbsent);
    // An element can be read or replaced but not removed, so the selector makes the path invalid
    // for this call.
    EXPECT_EQ(metadata_->RemoveValue(u"/$(MAKERNOTE)/{ushort=0x0011}[3]"),
              ipHostNs::kHostInvalidPath);

    std::uint8_t exists = 0;
    // The expected answers are 1 and then 0, each different from what exists held before, so both
    // calls must write it.
    EXPECT_EQ(tree_->HasNode(u"/$(MAKERNOTE)/{ushort=0x0011}[129]", &exists), cip::kOk);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(tree_->HasNode(u"/$(MAKERNOTE)/{ushort=0x0011}[130]", &exists), cip::kOk);
    EXPECT_EQ(exists, 0);
    // A scalar is its own element 0.
    ASSERT_TRUE(metadata_->Put(u"/$(MAKERNOTE)/{ushort=0x000c}", Value::UInt32(380319450)));
    EXPECT_EQ(Get(u"/$(MAKERNOTE)/{ushort=0x000c}[0]"), cip::kOk);
    EXPECT_EQ(Got(), Value::UInt32(380319450));
}

TEST_F(MetadataTest, TreeViewAnswersContainerAndCreatesValues) {
    metadata_->SetContainer(0x0801, 11);
    std::uint32_t format = 0;
    EXPECT_EQ(tree_->GetContainerFormat(&format), 0);
    EXPECT_EQ(format, 0x0801u);
    EXPECT_EQ(tree_->GetContainerKind(), 11u);
    EXPECT_LT(tree_->GetContainerFormat(nullptr), 0);

    void* out = nullptr;
    // A class the object cannot create has its own code, and the output stays null.
    EXPECT_EQ(metadata_->CreateHostObject(cip::kClsidPolicy, cip::kIidPolicy, &out),
              ipHostNs::kHostNoClass);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(metadata_->CreateHostObject(cip::kClsidHostVariant, cip::kIidVariant, &out),
              cip::kOk);
    auto* made = static_cast<CipVariant_i*>(out);
    std::uint16_t type = 0xFF;
    EXPECT_EQ(made->GetType(&type), cip::kOk);
    EXPECT_EQ(type, CipVT_Empty);
    // A count of 0 shows that the caller held the only reference to the new variant.
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_EQ(metadata_->CreateHostObject(cip::kClsidHostVariant, cip::kIidVariant, nullptr),
              ipHostNs::kHostNullArgument);
}

// GetTree makes a separate counted object, so the live count rises by one and falls again when the
// view is released. Writes through the view still land in the shared metadata.
TEST_F(MetadataTest, TreeViewKeepsItsObjectAlive) {
    const std::int32_t before = ipHostNs::LiveObjectCount();
    CipMetadataTree_i* second = nullptr;
    ASSERT_EQ(metadata_->GetTree(&second), cip::kOk);
    EXPECT_EQ(ipHostNs::LiveObjectCount(), before + 1);
    // Storing an empty value still creates the entry, so presence does not imply that there is a
    // value to read.
    ASSERT_EQ(second->SetNodeValue(u"/sof/height", variant_), cip::kOk);  // an empty value
    EXPECT_TRUE(metadata_->Contains(u"/sof/height"));
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(ipHostNs::LiveObjectCount(), before);
}

TEST_F(MetadataTest, StoredObjectsAreHeldUntilRemoved) {
    CipUnknown_i* image = ipHostNs::CreateEditOptions(0);
    // The temporary Value is gone once this statement ends, leaving two references: the creator's
    // and the stored one.
    ASSERT_TRUE(metadata_->Put(u"/ZPXThumbnail", Value::Interface(image)));
    image->AddRef();
    EXPECT_EQ(image->Release(), 2u);
    ASSERT_EQ(Get(u"/ZPXThumbnail"), cip::kOk);
    CipUnknown_i* got = nullptr;
    ASSERT_EQ(variant_->GetInterface(&got), cip::kOk);
    EXPECT_EQ(got, image);
    got->Release();
    // After Get the variant holds its own reference, so it must be cleared before the final count
    // can reach 0.
    static_cast<void>(variant_->Clear());
    EXPECT_TRUE(metadata_->Erase(u"/ZPXThumbnail"));
    EXPECT_EQ(image->Release(), 0u);
}

TEST_F(MetadataTest, RemovingTheRootEmptiesTheObject) {
    ASSERT_TRUE(metadata_->Put(u"/$(GPS)/{ushort=0x0001}", Value::String(u"N")));
    metadata_->SetPacket("<x:xmpmeta/>");
    // Removing the root also drops the packet, which is kept apart from the properties, and leaves
    // no implied containers behind.
    EXPECT_EQ(metadata_->RemoveValue(u"/"), cip::kOk);
    EXPECT_TRUE(metadata_->Properties().empty());
    EXPECT_FALSE(metadata_->Packet().has_value());
    EXPECT_TRUE(metadata_->ChildNames(u"/").empty());
}

}  // namespace
