// XMP as the rules see it: arrays reachable item by item, structures, and the packet object
// behind "/$(XMP)".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel/stream.h"
#include "meridel_host/reference_host.h"
#include "support/builders.h"
#include "support/host_metadata_fixture.h"

namespace {

using ipHostNs::Value;

// Has no trailing slash, because Item() appends its own "/{uint=k}". The tests also use the form
// with a trailing slash and expect it to reach the same array.
constexpr char16_t kSubject[] = u"/$(XMP)/<xmpbag>dc:subject";
// A bag inside a structure. Its items are structures too, so the paths built from it go on below
// the item to single fields.
constexpr char16_t kRegions[] = u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList";

// Items count from 1. The index is the one character u'0' + k, so k must stay within 1 to 9:
// Item(kSubject, 2) gives "/$(XMP)/<xmpbag>dc:subject/{uint=2}". The rest is appended as it stands
// and must bring its own leading slash.
std::u16string Item(std::u16string_view array, int k, std::u16string_view rest = u"") {
    return std::u16string(array) + u"/{uint=" + std::u16string(1, u'0' + k) + u"}" +
           std::u16string(rest);
}

// A caller's stream: appends what is written; every other slot fails. Lives on the stack, so
// its reference count is only for form.
class CollectingStream final : public CipStream_i {
  public:
    std::string bytes;

    // Clears the caller's pointer before refusing, so a caller that ignores the result is not left
    // with a stale one.
    CipResult QueryInterface(const CipGuid&, void** out) override {
        if (out != nullptr) *out = nullptr;
        return ipHostNs::kHostNoInterface;
    }
    // AddRef and Release return a constant and free nothing. Code given this stream must not keep
    // the pointer beyond the test body that declares it.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    // Takes the whole count in one go and appends by length, so zero bytes in the data are kept.
    // The written count is optional and is reported only when the caller passes a pointer for it.
    CipResult Write(const void* source, std::uint64_t count, std::uint64_t* written) override {
        bytes.append(static_cast<const char*>(source), count);
        if (written != nullptr) *written = count;
        return 0;
    }
    // Reading, seeking and sizing give a negative result. A packet writer that needed one of them
    // to succeed could not pass the packet test, which therefore holds it to plain writes.
    CipResult Read(void*, std::uint64_t, std::uint64_t*) override { return -1; }
    CipResult GetPosition(std::uint64_t*) override { return -1; }
    CipResult SetPosition(std::uint64_t) override { return -1; }
    CipResult Seek(std::int64_t, std::uint32_t) override { return -1; }
    CipResult SetSize(std::uint64_t) override { return -1; }
    CipResult GetSize(std::uint64_t*) override { return -1; }
    CipResult CopyTo(CipStream_i*, std::uint64_t, std::uint64_t*, std::uint64_t*) override {
        return -1;
    }
    CipResult Clone(CipStream_i**) override { return -1; }
    CipResult ReservedFirst() override { return -1; }
    CipResult ReservedSecond() override { return -1; }
    // Answers true, unlike the failing slots around it, so a writer that asks before writing would
    // go on to Write.
    bool IsValid() override { return true; }
    CipResult GetStreamKind(std::uint32_t*) override { return -1; }
};

class XmpTest : public meridel_test::HostMetadataTest {
  protected:
    // An absent property comes back as a default Value, so absence is lost here. Checks that must
    // prove absence use Has() or compare Find() with nullopt.
    Value Read(std::u16string_view path) {
        const auto value = metadata_->Find(path);
        return value ? *value : Value();
    }
    bool Has(std::u16string_view path) { return metadata_->Contains(path); }
};

TEST_F(XmpTest, ArrayValueAndItemsStayInStep) {
    // Written as one value, then read item by item: "sea" becomes item 1 and "sky" item 2.
    ASSERT_TRUE(metadata_->Put(kSubject, Value::StringArray({u"sea", u"sky"})));
    EXPECT_EQ(Read(Item(kSubject, 1)), Value::String(u"sea"));
    EXPECT_EQ(Read(Item(kSubject, 2)), Value::String(u"sky"));
    // Children are listed with the index in four hex digits. "{uint=1}" and "{uint=0x0001}" name
    // the same item, so compare listed names with this spelling and not with what Item() builds.
    EXPECT_EQ(metadata_->ChildNames(kSubject),
              (std::vector<std::u16string>{u"{uint=0x0001}", u"{uint=0x0002}"}));

    // Item 2 exists and is replaced, while item 3 is one past the end and extends the array: {sea,
    // sky} becomes {sea, sand, wind}.
    ASSERT_TRUE(metadata_->Put(Item(kSubject, 2), Value::String(u"sand")));
    ASSERT_TRUE(metadata_->Put(Item(kSubject, 3), Value::String(u"wind")));
    EXPECT_EQ(Read(u"/$(XMP)/<xmpbag>dc:subject/"), Value::StringArray({u"sea", u"sand", u"wind"}));

    // Removing an item closes the gap, as XMP arrays are dense.
    ASSERT_TRUE(metadata_->Erase(Item(kSubject, 1)));
    // With "sea" gone, "sand" moves from 2 to 1 and "wind" from 3 to 2, so index 3 no longer
    // exists. Code that erases several items by index has to allow for this shift.
    EXPECT_EQ(Read(kSubject), Value::StringArray({u"sand", u"wind"}));
    EXPECT_EQ(Read(Item(kSubject, 1)), Value::String(u"sand"));
    EXPECT_FALSE(Has(Item(kSubject, 3)));

    // Rewriting the array rewrites its items; no old item survives.
    ASSERT_TRUE(metadata_->Put(kSubject, Value::StringArray({u"birds"})));
    EXPECT_EQ(Read(Item(kSubject, 1)), Value::String(u"birds"));
    EXPECT_FALSE(Has(Item(kSubject, 2)));
    EXPECT_EQ(Read(kSubject), Value::StringArray({u"birds"}));

    // Erasing the array itself takes its items along. The trailing slash makes no difference to
    // what is erased.
    ASSERT_TRUE(metadata_->Erase(u"/$(XMP)/<xmpbag>dc:subject/"));
    EXPECT_FALSE(Has(Item(kSubject, 1)));
    EXPECT_FALSE(Has(kSubject));
}

TEST_F(XmpTest, ItemsWrittenOneByOneFormTheArray) {
    // No array exists yet. Writing item 1 brings it into being, so a writer need not create the
    // bag first.
    ASSERT_TRUE(metadata_->Put(Item(kSubject, 1), Value::String(u"raptors")));
    EXPECT_EQ(Read(kSubject), Value::StringArray({u"raptors"}));
    // Erasing the last item leaves an empty array behind, whereas erasing the array's own path
    // makes Has() false.
    ASSERT_TRUE(metadata_->Erase(Item(kSubject, 1)));
    EXPECT_EQ(Read(kSubject), Value::StringArray({}));
}

TEST_F(XmpTest, AlternativeTextIsAString) {
    // The alternative reads as a plain string and not as an array of one. The property and its
    // item 1 are two ways to the same text, so a write through either shows through the other.
    const std::u16string description = u"/$(XMP)/<xmpalt>dc:description";
    ASSERT_TRUE(metadata_->Put(description, Value::String(u"Mongol Els")));
    EXPECT_EQ(Read(description), Value::String(u"Mongol Els"));
    EXPECT_EQ(Read(Item(description, 1)), Value::String(u"Mongol Els"));
    ASSERT_TRUE(metadata_->Put(Item(description, 1), Value::String(u"Els")));
    EXPECT_EQ(Read(description), Value::String(u"Els"));
}

// The region decoder writes items field by field; the encoder then counts the items and reads
// the fields back, so a decode followed by an encode sees exactly what was written.
TEST_F(XmpTest, RegionItemsAreStructures) {
    // Only fields below this path are written. The structure and its parent Regions are never put
    // on their own.
    const std::u16string dims =
        u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpstruct>mwg-rs:AppliedToDimensions";
    ASSERT_TRUE(metadata_->Put(dims + u"/stDim:w", Value::String(u"840")));
    ASSERT_TRUE(metadata_->Put(dims + u"/stDim:h", Value::String(u"700")));
    ASSERT_TRUE(metadata_->Put(dims + u"/stDim:unit", Value::String(u"pixel")));
    // Each region starts from its deepest field, so the item and its Area structure must come into
    // being on the way. The two regions differ in x and in name, which lets the later checks tell
    // which one was moved.
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(metadata_->Put(Item(kRegions, k, u"/<xmpstruct>mwg-rs:Area/stArea:x/"),
                                   Value::String(k == 1 ? u"0.250000" : u"0.500000")));
        ASSERT_TRUE(metadata_->Put(Item(kRegions, k, u"/mwg-rs:Type/"), Value::String(u"Face")));
        ASSERT_TRUE(metadata_->Put(Item(kRegions, k, u"/mwg-rs:Name/"),
                                   Value::String(k == 1 ? u"Marie Curie" : u"Pierre Curie")));
    }
    // The structure counts as present because it has fields, though nothing was written at its own
    // path.
    EXPECT_TRUE(Has(dims + u"/"));
    // A structure reads as present (with an empty text), as an XMP toolkit reports it.
    EXPECT_EQ(Read(Item(kRegions, 1, u"/")), Value::String(u""));
    // Uses Find() and not Read(), since Read() would turn the missing third item into a default
    // Value. An encoder that counts items until one is absent stops here, at two.
    EXPECT_EQ(metadata_->Find(Item(kRegions, 3, u"/")), std::nullopt);
    EXPECT_EQ(Read(Item(kRegions, 2, u"/<xmpstruct>mwg-rs:Area/stArea:x")),
              Value::String(u"0.500000"));
    EXPECT_EQ(Read(Item(kRegions, 2, u"/mwg-rs:Name")), Value::String(u"Pierre Curie"));

    // Deleting region 1 moves region 2 down to item 1, whole.
    ASSERT_TRUE(metadata_->Erase(Item(kRegions, 1, u"/")));
    // The name now found at item 1 is the one written to item 2, so the fields moved together with
    // their item. Index 2 is free again.
    EXPECT_EQ(Read(Item(kRegions, 1, u"/mwg-rs:Name")), Value::String(u"Pierre Curie"));
    EXPECT_FALSE(Has(Item(kRegions, 2)));

    // The dimensions structure is removed as a whole before it is rewritten.
    ASSERT_EQ(tree_->RemoveNode((dims).c_str()), cip::kOk);
    // Removed through tree_ and checked through metadata_, as both work on the same store. A field
    // that survived would mix with the new dimensions after a rewrite.
    EXPECT_FALSE(Has(dims + u"/stDim:w"));
}

TEST_F(XmpTest, CollectionsAndLocationBagsAreReplacedWhole) {
    const std::u16string collections = u"/$(XMP)/<xmpbag>mwg-coll:Collections";
    ASSERT_TRUE(metadata_->Put(Item(collections, 1, u"/mwg-coll:CollectionName/"),
                               Value::String(u"Trips")));
    ASSERT_TRUE(metadata_->Put(Item(collections, 1, u"/mwg-coll:CollectionURI/"),
                               Value::String(u"urn:trips")));
    // Item 2 gets a name but no URI, so items of one bag need not carry the same fields.
    ASSERT_TRUE(metadata_->Put(Item(collections, 2, u"/mwg-coll:CollectionName/"),
                               Value::String(u"Birds")));
    EXPECT_TRUE(Has(u"/$(XMP)/<xmpbag>mwg-coll:Collections/{uint=0x0001}"));
    EXPECT_EQ(Read(collections), Value::String(u""));  // an array of structures
    EXPECT_EQ(Read(Item(collections, 2, u"/mwg-coll:CollectionName/")), Value::String(u"Birds"));
    // Naming the bag itself removes both collections in one call. Erasing them by index would move
    // item 2 down after the first removal.
    ASSERT_EQ(tree_->RemoveNode(collections.c_str()), cip::kOk);
    EXPECT_FALSE(Has(Item(collections, 1)));

    const std::u16string location = u"/$(XMP)/<xmpbag>Iptc4xmpExt:LocationCreated";
    ASSERT_TRUE(metadata_->Put(Item(location, 1, u"/Iptc4xmpExt:City"), Value::String(u"Genova")));
    EXPECT_EQ(Read(Item(location, 1, u"/Iptc4xmpExt:City")), Value::String(u"Genova"));
    // RemoveValue on the bag's path with a trailing slash also removes the structures below it,
    // and the path without the slash then finds nothing.
    EXPECT_EQ(metadata_->RemoveValue((location + u"/").c_str()), cip::kOk);
    EXPECT_FALSE(Has(location));
}

TEST_F(XmpTest, PacketIsAnObjectThatWritesItsBytes) {
    // With no packet set the result is kHostAbsent, not an empty object, so a caller can tell "no
    // XMP" from an empty packet.
    EXPECT_EQ(metadata_->GetValue(u"/$(XMP)", variant_), ipHostNs::kHostAbsent);
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    metadata_->SetPacket(packet);
    ASSERT_EQ(tree_->GetNodeValue(u"/$(XMP)", variant_), cip::kOk);
    // GetInterface and the QueryInterface below each hand out a reference that this test has to
    // release.
    CipUnknown_i* object = nullptr;
    ASSERT_EQ(variant_->GetInterface(&object), cip::kOk);
    CipPacketWriter_i* writer = nullptr;
    ASSERT_EQ(object->QueryInterface(cip::kIidPacketWriter, reinterpret_cast<void**>(&writer)),
              cip::kOk);
    CollectingStream stream;
    EXPECT_EQ(writer->SaveToStream(&stream), cip::kOk);
    EXPECT_EQ(stream.bytes, packet);
    // A missing stream is refused with a code of its own and is not taken as nothing to write.
    EXPECT_EQ(writer->SaveToStream(nullptr), ipHostNs::kHostNullArgument);
    // The two references go first, the writer's and then the object's. The variant is cleared
    // last.
    writer->Release();
    object->Release();
    static_cast<void>(variant_->Clear());
}

TEST_F(XmpTest, SettingThePacketReplacesIt) {
    const std::string rewritten = "<?xpacket begin=''?><x:xmpmeta/><?xpacket end='w'?>";
    // The same text as raw bytes, because the packet is set from byte arrays and a string value is
    // refused below.
    const std::vector<std::uint8_t> bytes(rewritten.begin(), rewritten.end());
    ASSERT_EQ(variant_->SetUndefinedArray(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
              cip::kOk);
    ASSERT_EQ(tree_->SetNodeValue(u"/$(XMP)", variant_), cip::kOk);
    EXPECT_EQ(metadata_->Packet(), rewritten);
    // Uses the other byte array type and just the first five bytes, "<?xpa". Reading back exactly
    // these five shows that the new packet replaces the longer one and does not overwrite its
    // start.
    ASSERT_EQ(variant_->SetUInt8Array(bytes.data(), 5), cip::kOk);
    // The same packet is reached with the "@[1:1]," prefix in front of the path.
    ASSERT_EQ(metadata_->SetValue(u"@[1:1],/$(XMP)", variant_), cip::kOk);
    EXPECT_EQ(metadata_->Packet(), rewritten.substr(0, 5));
    ASSERT_EQ(variant_->SetString(u"text"), cip::kOk);
    EXPECT_EQ(metadata_->SetValue(u"/$(XMP)", variant_), ipHostNs::kHostTypeRefused);

    // Another file's packet object, as the migration walker copies it.
    ipHostNs::MetadataObject* other = ipHostNs::CreateMetadataObject(0x30A);
    // Shows that the second object starts without a packet, so what it holds afterwards must come
    // from the copy.
    ASSERT_EQ(other->GetValue(u"/$(XMP)", variant_), ipHostNs::kHostAbsent);
    // The variant now carries the packet object and not bytes. SetValue accepts this form too and
    // the five bytes arrive in the other object.
    ASSERT_EQ(metadata_->GetValue(u"/$(XMP)", variant_), cip::kOk);
    ASSERT_EQ(other->SetValue(u"/$(XMP)", variant_), cip::kOk);
    EXPECT_EQ(other->Packet(), rewritten.substr(0, 5));
    // In this object the packet is found at "/ifd/xmp", while the fixture's object lists it below
    // "/app1". "/$(XMP)" lets a caller use one path for both.
    EXPECT_TRUE(other->Contains(u"/ifd/xmp"));
    other->Release();
    static_cast<void>(variant_->Clear());
}

TEST_F(XmpTest, RemovingXmpRemovesPacketAndProperties) {
    metadata_->SetPacket("<x:xmpmeta/>");
    EXPECT_TRUE(Has(u"/$(XMP)"));
    // The packet shows up as the child "xmp" of the segment, although only SetPacket was called.
    EXPECT_EQ(metadata_->ChildNames(u"/app1"), std::vector<std::u16string>{u"xmp"});
    ASSERT_TRUE(metadata_->Put(u"/$(XMP)/xmp:Rating", Value::String(u"3")));
    // The packet and the properties are separate: the packet is not rewritten.
    EXPECT_EQ(metadata_->Packet(), "<x:xmpmeta/>");
    // One removal clears both stores, the packet and the properties below it. If the rating stayed
    // behind, the file would still seem to have XMP.
    EXPECT_EQ(metadata_->RemoveValue(u"/$(XMP)"), cip::kOk);
    EXPECT_FALSE(metadata_->Packet().has_value());
    EXPECT_FALSE(Has(u"/$(XMP)/xmp:Rating"));
    EXPECT_FALSE(Has(u"/$(XMP)"));
    // A second removal reports kHostAbsent and not success, so a caller that only wants the XMP
    // gone has to accept that code as well.
    EXPECT_EQ(metadata_->RemoveValue(u"/$(XMP)"), ipHostNs::kHostAbsent);
}

}  // namespace
