// The cross-family paired copy: the built-in lists through the walker's entry, and the hooks
// protocol through PairedCopy with lists of the test's own.
#include "migrate/paired_copy.h"

#include <gtest/gtest.h>

#include <map>

#include "migrate/migrate.h"
#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using ipMigrateNs::MigrationItem;
using meridel_test::PrintTo;

// The path of an identifier in a built-in list, or nullptr.
const char16_t* PathOf(std::span<const MigrationItem> list, std::int32_t identifier) {
    // Returns the first match; the callers rely on an identifier naming a single row.
    for (const MigrationItem& item : list) {
        if (item.identifier == identifier) return item.path;
    }
    return nullptr;
}

using PairedCopyTest = MigrateTest;

// Each source value is the row's own identifier, so a value found in the destination also proves
// which row it came from. A plain constant would let two swapped rows pass.
TEST_F(PairedCopyTest, TiffToJpegCopiesTheSharedProperties) {
    // Every property of the TIFF list, each holding its identifier.
    MetadataRef source = MakeMetadata(kTiff);
    for (const MigrationItem& item : ipMigrateNs::kTiffPropertyList) {
        // XMP is set as a whole packet and not as a property value, so it needs its own branch
        // here and again in the check below.
        if (std::u16string_view(item.path) == u"/$(XMP)") {
            source->SetPacket("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
        } else {
            ASSERT_TRUE(source->Put(item.path, Value::UInt32(item.identifier)))
                << Narrow(item.path);
        }
    }
    // The destination starts with image data, and its five rows have to be counted in the size
    // check at the end.
    MetadataRef destination = MakeMetadata(kJpeg, JpegImageStructure());

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);

    int copied = 0;
    for (const MigrationItem& item : ipMigrateNs::kTiffPropertyList) {
        // The target path is looked up by identifier because it can differ from the source path:
        // 0x53 goes from "/$(IFD)/icc" to "/app2/icc".
        const char16_t* target = PathOf(ipMigrateNs::kJpegPropertyList, item.identifier);
        ASSERT_NE(target, nullptr) << item.identifier;
        if (std::u16string_view(target) == u"/$(XMP)") {
            EXPECT_EQ(destination->Packet(), source->Packet());
            ++copied;
        } else if (destination->Find(target) == Value::UInt32(item.identifier)) {
            ++copied;
        } else {
            // Does not stop the test, so one run names each property that is missing.
            ADD_FAILURE() << "not copied: " << Narrow(item.path) << " to " << Narrow(target);
        }
    }
    // The 57 copies are 56 properties and the XMP packet. The packet is not among Properties(),
    // hence the 56 in the size check below.
    EXPECT_EQ(copied, 57);
    // Written-out paths and identifiers check the result independently of the tables that drove
    // both the copy and the loop above.
    EXPECT_EQ(destination->Find(u"/app2/icc"), Value::UInt32(0x53));
    EXPECT_EQ(destination->Find(u"/$(IFD)/{ushort=270}"), Value::UInt32(0x39));
    EXPECT_EQ(destination->Find(u"/$(EXIF)/{ushort=41486}"), Value::UInt32(0x7a));
    // Nothing else arrived: the four thumbnail rows of the JPEG list have no TIFF source.
    EXPECT_EQ(destination->Properties().size(), JpegImageStructure().size() + 56);
    EXPECT_FALSE(destination->Contains(u"/$(1stIFD)/exif/{ushort=259}"));
}

// The two flags are equal in both instances below; they are kept apart because one sets up the
// destination and the other is the expected result.
struct JpegToTiffCase {
    const char* name;
    bool destinationHasImage;
    bool focalPlaneCopied;
};
class JpegToTiffTest : public MigrateTestWithParam<JpegToTiffCase> {};

// Runs the same source against a TIFF destination with and without an image. Only the three focal
// plane rows may react to the difference, since their TIFF rows carry kWithImageData while the
// other shared rows carry kAnyImageData.
TEST_P(JpegToTiffTest, FocalPlaneResolutionNeedsTheImage) {
    const JpegToTiffCase& c = GetParam();
    MetadataRef source =
        MakeMetadata(kJpeg, {
                                {u"/$(IFD)/{ushort=270}", Value::String(u"x")},
                                {u"/$(EXIF)/{ushort=41486}", Value::URational(1, 2)},
                                {u"/$(EXIF)/{ushort=41487}", Value::URational(3, 4)},
                                {u"/$(EXIF)/{ushort=41488}", Value::UInt16(2)},
                                {u"/app2/icc", Value::Bytes({1, 2})},
                                {u"/$(1stIFD)/exif/{ushort=259}", Value::UInt16(6)},
                            });
    MetadataRef destination = MakeMetadata(kTiff);
    if (c.destinationHasImage) {
        // One property at this path is enough to make the TIFF destination count as holding image
        // data; its content does not matter to the test.
        ASSERT_TRUE(destination->Put(u"/$(IFD)/image", Value::Bytes({0})));
    }

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);

    // These two must arrive in both instances. The profile also shows the path change in this
    // direction, from "/app2/icc" to "/$(IFD)/icc".
    EXPECT_EQ(destination->Find(u"/$(IFD)/{ushort=270}"), Value::String(u"x"));
    EXPECT_EQ(destination->Find(u"/$(IFD)/icc"), Value::Bytes({1, 2}));
    // The three are expected to come or stay away together, as a resolution without its unit, or
    // the reverse, would be meaningless.
    for (const char16_t* path :
         {u"/$(EXIF)/{ushort=41486}", u"/$(EXIF)/{ushort=41487}", u"/$(EXIF)/{ushort=41488}"}) {
        EXPECT_EQ(destination->Contains(path), c.focalPlaneCopied) << Narrow(path);
    }
    // The thumbnail row has no partner in the TIFF list, so it stays behind whether or not there
    // is an image.
    EXPECT_FALSE(destination->Contains(u"/$(1stIFD)/exif/{ushort=259}"));
}

INSTANTIATE_TEST_SUITE_P(ImageData, JpegToTiffTest,
                         ::testing::Values(JpegToTiffCase{"WithoutImage", false, false},
                                           JpegToTiffCase{"WithImage", true, true}),
                         CaseName());

// Hooks protocol. The source holds "/app5/s<n>" = n for n = 1 to 6; the test lists copy
// "/app5/s<n>" to "/app5/d<n>".
constexpr CipResult kInjected = static_cast<CipResult>(0x88990101);

// Collects what the Record hook sees. A hook has a fixed signature with no argument for test data,
// so the log has to be a global that the test reads after the walk.
struct HookLog {
    // One entry per hook call, in call order, as in the two other vectors; equal positions belong
    // to the same call.
    std::vector<std::uint32_t> modes;
    std::vector<bool> variantEmptyOnEntry;
    // The four object pointers are overwritten by each call, so they show the last call only.
    CipMetadataQuery_i* source = nullptr;
    CipMetadataQuery_i* destination = nullptr;
    CipMetadataTree_i* sourceTree = nullptr;
    CipMetadataTree_i* destinationTree = nullptr;
    std::vector<std::uint32_t*> counters;
};
// Shared by the whole test program; a test that uses Record has to reset it first.
HookLog hookLog;

// A failed GetType counts as not empty. The type starts at 0xFFFF so that a call which succeeds
// without writing a type is not taken for an empty variant.
bool IsEmpty(CipVariant_i* value) {
    std::uint16_t type = 0xFFFF;
    return CipSucceeded(value->GetType(&type)) && type == CipVT_Empty;
}

// Returns kOk, which lets the walker carry on as if there were no hook, so recording does not
// alter the copy.
CipResult Record(std::uint32_t mode, CipMetadataQuery_i* source, CipMetadataQuery_i* destination,
                 CipMetadataTree_i* sourceTree, CipMetadataTree_i* destinationTree,
                 std::uint32_t* counter, std::int32_t*, CipVariant_i* value) noexcept {
    hookLog.modes.push_back(mode);
    hookLog.variantEmptyOnEntry.push_back(IsEmpty(value));
    hookLog.source = source;
    hookLog.destination = destination;
    hookLog.sourceTree = sourceTree;
    hookLog.destinationTree = destinationTree;
    hookLog.counters.push_back(counter);
    return cip::kOk;
}

// Supplies the value itself. As the second hook of a source row it makes the walker store 99
// without reading the source path.
CipResult Prepare(std::uint32_t, CipMetadataQuery_i*, CipMetadataQuery_i*, CipMetadataTree_i*,
                  CipMetadataTree_i*, std::uint32_t*, std::int32_t*, CipVariant_i* value) noexcept {
    static_cast<void>(value->SetUInt16(99));
    return cip::kMigrateValuePrepared;
}

// Drops the current pair and leaves the walk running.
CipResult Skip(std::uint32_t, CipMetadataQuery_i*, CipMetadataQuery_i*, CipMetadataTree_i*,
               CipMetadataTree_i*, std::uint32_t*, std::int32_t*, CipVariant_i*) noexcept {
    return cip::kMigrateSkipEntry;
}

// Returns a real error, to show that the walker treats it like a skipped pair and does not pass it
// on to the caller.
CipResult Fail(std::uint32_t, CipMetadataQuery_i*, CipMetadataQuery_i*, CipMetadataTree_i*,
               CipMetadataTree_i*, std::uint32_t*, std::int32_t*, CipVariant_i*) noexcept {
    return kInjected;
}

// Stores the value itself, under another name, and tells the walker not to.
CipResult StoreElsewhere(std::uint32_t, CipMetadataQuery_i*, CipMetadataQuery_i*,
                         CipMetadataTree_i*, CipMetadataTree_i* destinationTree, std::uint32_t*,
                         std::int32_t*, CipVariant_i* value) noexcept {
    // On a destination row the variant already holds the source value at this point, so the hook
    // can store it directly. The returned code then keeps the walker from writing the row's own
    // path as well.
    static_cast<void>(destinationTree->SetNodeValue(u"/app5/elsewhere", value));
    return cip::kMigrateValuePrepared;
}

// Changes the bound and returns kOk, so the pair being handled is still copied and only later
// destination rows are affected.
CipResult RaiseBound(std::uint32_t, CipMetadataQuery_i*, CipMetadataQuery_i*, CipMetadataTree_i*,
                     CipMetadataTree_i*, std::uint32_t*, std::int32_t* lowerBound,
                     CipVariant_i*) noexcept {
    *lowerBound = 4;
    return cip::kOk;
}

// Builds source row id, reading "/app5/s<id>". The id indexes the path array unchecked and must
// lie between 0 and 7.
MigrationItem From(std::int32_t id, ipMigrateNs::MigrationHook first = nullptr,
                   ipMigrateNs::MigrationHook second = nullptr) {
    // The empty entry at 0 keeps each id equal to its index. The items keep pointers to these
    // literals, which live as long as the program.
    static const char16_t* const kPaths[] = {u"",         u"/app5/s1", u"/app5/s2", u"/app5/s3",
                                             u"/app5/s4", u"/app5/s5", u"/app5/s6", u"/app5/s7"};
    return {id, kPaths[id], ipMigrateNs::kAnyImageData, first, second};
}

// The destination counterpart of From. It also takes mode flags, because the walker honours them
// on the destination row alone.
MigrationItem To(std::int32_t id, ipMigrateNs::MigrationHook first = nullptr,
                 ipMigrateNs::MigrationHook second = nullptr,
                 std::uint32_t modeFlags = ipMigrateNs::kAnyImageData) {
    static const char16_t* const kPaths[] = {u"",         u"/app5/d1", u"/app5/d2", u"/app5/d3",
                                             u"/app5/d4", u"/app5/d5", u"/app5/d6", u"/app5/d7"};
    return {id, kPaths[id], modeFlags, first, second};
}

// A source and a destination with their tree views, as the walker hands them to PairedCopy.
struct WalkParties {
    // ASSERT macros cannot be used in a constructor, so a failed GetTree is only reported here.
    // Tests must check both tree pointers before they start a walk.
    WalkParties(const MetadataRef& sourceObject, const MetadataRef& destinationObject)
        : source(sourceObject), destination(destinationObject) {
        EXPECT_EQ(source->GetTree(sourceTree.put()), cip::kOk);
        EXPECT_EQ(destination->GetTree(destinationTree.put()), cip::kOk);
    }
    // Built from the pointers held here, so this object must outlive the use of the result.
    ipMigrateNs::MigrationParties parties() const {
        return {source.get(), destination.get(), sourceTree.get(), destinationTree.get()};
    }

    MetadataRef source;
    MetadataRef destination;
    ipCOMNs::ComPtr<CipMetadataTree_i> sourceTree;
    ipCOMNs::ComPtr<CipMetadataTree_i> destinationTree;
};

// One walk: two lists and the complete outcome. Rows have to be listed by rising identifier,
// because the walker merges the lists.
struct HookCase {
    const char* name;
    std::vector<MigrationItem> source;
    std::vector<MigrationItem> destination;
    std::map<std::u16string, Value> expected;  // what the destination holds afterwards
};
class HookProtocolTest : public MigrateTestWithParam<HookCase> {};

// Compares the whole property map and not just the expected paths, so a value stored for a skipped
// pair or under a wrong path fails too.
TEST_P(HookProtocolTest, DestinationReceivesWhatTheHooksAllow) {
    const HookCase& c = GetParam();
    MetadataRef source = MakeMetadata(kJpeg);
    // "/app5/s7" is never stored, and neither is "/app5/absent", which some cases use as an
    // unreadable source.
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(source->Put(u"/app5/s" + U16(std::to_string(n)), Value::UInt16(n)));
    }
    MetadataRef destination = MakeMetadata(kTiff);
    const WalkParties walk(source, destination);
    ASSERT_TRUE(walk.sourceTree && walk.destinationTree);
    const ipMigrateNs::MigrationParties parties = walk.parties();
    VariantRef value = MakeVariant();

    // The walk claims image data, so a destination row marked kWithoutImageData is passed over.
    // The result is kOk in every case, including those whose hooks fail: a failure costs one pair,
    // not the walk.
    EXPECT_EQ(ipMigrateNs::PairedCopy(parties, c.source, c.destination, ipMigrateNs::kWithImageData,
                                      value.get()),
              cip::kOk);

    // The destination lists its properties under canonical paths, so the short paths of the cases
    // are converted before the comparison.
    std::map<std::u16string, Value> expected;
    for (const auto& [path, v] : c.expected)
        expected.emplace(*ipHostNs::CanonicalPath(path, kTiff), v);
    EXPECT_EQ(destination->Properties(), expected);
    // Holds for skipped, failed and prepared pairs as well; a leftover value could otherwise end
    // up in the next pair.
    EXPECT_TRUE(IsEmpty(value.get())) << "the variant is cleared after every pair";
}

// The skip and fail cases add a plain pair 2, whose arrival shows that the walk went on. In
// PreparedValueIsNotReadAgain the source path is absent, so 99 can arrive only if the read is left
// out. In LowerBound, pair 1 is already under way when the bound becomes 4, so d1 is written; row
// 3 falls below the bound and is lost although both lists have it; 4 and 5 are copied.
INSTANTIATE_TEST_SUITE_P(
    Hooks, HookProtocolTest,
    ::testing::Values(
        // Identifiers pair by merge: 2, 4 and 6 have no partner, 7 lies past the source list.
        HookCase{"MergeByIdentifier",
                 {From(1), From(3), From(5)},
                 {To(2), To(3), To(4), To(5), To(7)},
                 {{u"/app5/d3", Value::UInt16(3)}, {u"/app5/d5", Value::UInt16(5)}}},
        HookCase{"OnlyTheDestinationsModeFlagsCount",
                 {{1, u"/app5/s1", ipMigrateNs::kWithoutImageData, nullptr, nullptr}, From(2)},
                 {To(1), To(2, nullptr, nullptr, ipMigrateNs::kWithoutImageData)},
                 {{u"/app5/d1", Value::UInt16(1)}}},
        HookCase{"UnreadableSourceSkipsThePair",
                 {From(1), {2, u"/app5/absent", ipMigrateNs::kAnyImageData, nullptr, nullptr}},
                 {To(1), To(2)},
                 {{u"/app5/d1", Value::UInt16(1)}}},
        HookCase{"PreparedValueIsNotReadAgain",
                 {{1, u"/app5/absent", ipMigrateNs::kAnyImageData, nullptr, Prepare}},
                 {To(1)},
                 {{u"/app5/d1", Value::UInt16(99)}}},
        HookCase{"SourceSecondHookSkips",
                 {From(1, nullptr, Skip), From(2)},
                 {To(1), To(2)},
                 {{u"/app5/d2", Value::UInt16(2)}}},
        HookCase{"SourceSecondHookFails",
                 {From(1, nullptr, Fail), From(2)},
                 {To(1), To(2)},
                 {{u"/app5/d2", Value::UInt16(2)}}},
        HookCase{"SourceFirstHookFails",
                 {From(1, Fail), From(2)},
                 {To(1), To(2)},
                 {{u"/app5/d2", Value::UInt16(2)}}},
        HookCase{"DestinationFirstHookFails",
                 {From(1), From(2)},
                 {To(1, Fail), To(2)},
                 {{u"/app5/d2", Value::UInt16(2)}}},
        HookCase{"DestinationSecondHookSkips",
                 {From(1), From(2)},
                 {To(1, nullptr, Skip), To(2)},
                 {{u"/app5/d2", Value::UInt16(2)}}},
        HookCase{"DestinationSecondHookFails",
                 {From(1), From(2)},
                 {To(1, nullptr, Fail), To(2)},
                 {{u"/app5/d2", Value::UInt16(2)}}},
        HookCase{"DestinationHookStoresItself",
                 {From(1)},
                 {To(1, nullptr, StoreElsewhere)},
                 {{u"/app5/elsewhere", Value::UInt16(1)}}},
        // A hook raises the lower bound: destination rows below it are passed over.
        HookCase{"LowerBound",
                 {From(1, RaiseBound), From(3), From(4), From(5)},
                 {To(1), To(3), To(4), To(5)},
                 {{u"/app5/d1", Value::UInt16(1)},
                  {u"/app5/d4", Value::UInt16(4)},
                  {u"/app5/d5", Value::UInt16(5)}}}),
    CaseName());

// Checks what the walker passes to its hooks: the mode code, the state of the variant, the objects
// and the counter.
TEST_F(PairedCopyTest, HooksReceiveModeCodesAndTheWalkersObjects) {
    // Clears entries left by an earlier run in the same process.
    hookLog = HookLog{};
    MetadataRef source =
        MakeMetadata(kJpeg, {{u"/app5/s1", Value::UInt16(1)}, {u"/app5/s2", Value::UInt16(2)}});
    MetadataRef destination = MakeMetadata(kTiff);
    const WalkParties walk(source, destination);
    ASSERT_TRUE(walk.sourceTree && walk.destinationTree);
    const ipMigrateNs::MigrationParties parties = walk.parties();
    VariantRef value = MakeVariant();
    // Pair 1 has all four hooks and pair 2 only the second hook of its source row, which makes
    // five calls. The last call therefore shows how a new pair starts after a full one.
    const std::vector<MigrationItem> from = {From(1, Record, Record), From(2, nullptr, Record)};
    const std::vector<MigrationItem> to = {To(1, Record, Record), To(2)};

    ASSERT_EQ(
        ipMigrateNs::PairedCopy(parties, from, to, ipMigrateNs::kWithoutImageData, value.get()),
        cip::kOk);

    // The first four codes belong to pair 1. The fifth is the source's second hook again, so it
    // repeats the first code, 0x101.
    EXPECT_EQ(hookLog.modes, (std::vector<std::uint32_t>{0x101, 0x101, 0x102, 0x102, 0x101}));
    // The second hook of the source runs first, before the value is read; the variant is
    // cleared between pairs.
    EXPECT_EQ(hookLog.variantEmptyOnEntry, (std::vector<bool>{true, false, false, false, true}));
    // The hooks must get the very objects the caller passed in, so the pointers themselves are
    // compared.
    EXPECT_EQ(hookLog.source, source.get());
    EXPECT_EQ(hookLog.destination, destination.get());
    EXPECT_EQ(hookLog.sourceTree, walk.sourceTree.get());
    EXPECT_EQ(hookLog.destinationTree, walk.destinationTree.get());
    // Only the addresses are compared. The counter is not read, so the test does not depend on it
    // outliving the walk.
    for (std::uint32_t* counter : hookLog.counters) {
        EXPECT_EQ(counter, hookLog.counters.front()) << "one counter per walk";
    }
    // Pair 2 was copied after its hook returned kOk, so a recording hook leaves the normal read
    // and store in place.
    EXPECT_EQ(destination->Find(u"/app5/d2"), Value::UInt16(2));
}

}  // namespace
}  // namespace meridel_test
