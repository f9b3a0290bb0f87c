// The same-family tree copy, run through the walker's entry with reference-host objects.
#include "migrate/tree_copy.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include "migrate/migrate.h"
#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using meridel_test::PrintTo;

// A camera JPEG: image structure, EXIF with pixel dimensions, maker note, thumbnail IFD, GPS
// and an XMP packet.
MetadataRef CameraJpeg() {
    // The size 4000 x 3000 stands in three places: IFD tags 256 and 257, EXIF tags 40962 and
    // 40963, and /sof. Each describes the source's pixels and must not reach a destination with an
    // image of its own, so a test has to check all three.
    MetadataRef m = MakeMetadata(kJpeg, {
                                            {u"/soi", Value()},
                                            {u"/app0", Value::Bytes({'J', 'F', 'I', 'F'})},
                                            {u"/$(IFD)/{ushort=271}", Value::String(u"Meridel")},
                                            {u"/$(IFD)/{ushort=256}", Value::UInt32(4000)},
                                            {u"/$(IFD)/{ushort=257}", Value::UInt32(3000)},
                                            {u"/$(IFD)/{ushort=274}", Value::UInt16(6)},
                                            {u"/$(EXIF)/{ushort=33434}", Value::URational(1, 250)},
                                            {u"/$(EXIF)/{ushort=40962}", Value::UInt32(4000)},
                                            {u"/$(EXIF)/{ushort=40963}", Value::UInt32(3000)},
                                            {u"/$(MAKERNOTE)/{uint=1}", Value::UInt16(7)},
                                            {u"/$(1stIFD)/{ushort=259}", Value::UInt16(6)},
                                            {u"/$(1stIFD)/{ushort=513}", Value::UInt32(1234)},
                                            {u"/$(GPS)/{ushort=1}", Value::String(u"N")},
                                            {u"/dqt", Value::Bytes({0x51, 0x51})},
                                            {u"/sof/width", Value::UInt16(4000)},
                                            {u"/sof/height", Value::UInt16(3000)},
                                            {u"/dht", Value::Bytes({0x52, 0x52})},
                                            {u"/sos", Value::Bytes({0x53, 0x53})},
                                            {u"/eoi", Value()},
                                        });
    m->SetPacket("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    return m;
}

// Paths of CameraJpeg that do not reach a destination with image data (beside the segments
// the destination has of its own).
const char16_t* const kImageStructurePaths[] = {
    u"/soi",
    u"/eoi",
    u"/app0",
    u"/$(IFD)/{ushort=257}",
    u"/$(EXIF)/{ushort=40962}",
    u"/$(EXIF)/{ushort=40963}",
    u"/$(MAKERNOTE)/{uint=1}",
    u"/$(1stIFD)/{ushort=259}",
    u"/$(1stIFD)/{ushort=513}",
};
// Paths of CameraJpeg that are copied in every case.
const char16_t* const kDescriptivePaths[] = {
    u"/$(IFD)/{ushort=271}",
    u"/$(IFD)/{ushort=274}",
    u"/$(EXIF)/{ushort=33434}",
    u"/$(GPS)/{ushort=1}",
};

using TreeCopyTest = MigrateTest;

TEST_F(TreeCopyTest, DestinationWithImageDataKeepsItsStructure) {
    MetadataRef source = CameraJpeg();
    std::vector<Property> own = JpegImageStructure();
    // The source says 4000 for this tag and the destination 640, so an overwrite shows up in the
    // last loop. The tag is not in kImageStructurePaths because it is present here and cannot be
    // tested for absence.
    own.push_back({u"/$(IFD)/{ushort=256}", Value::UInt32(640)});
    MetadataRef destination = MakeMetadata(kJpeg, own);

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);

    for (const char16_t* path : kDescriptivePaths) {
        EXPECT_EQ(destination->Find(path), source->Find(path)) << Narrow(path);
    }
    EXPECT_EQ(destination->Packet(), source->Packet());
    for (const char16_t* path : kImageStructurePaths) {
        EXPECT_FALSE(destination->Contains(path)) << Narrow(path);
    }
    // The destination's own image structure and dimensions are untouched.
    for (const Property& p : own) {
        EXPECT_EQ(destination->Find(p.path), p.value) << Narrow(p.path);
    }
}

// The start of scan decides whether the destination counts as having image data. Without it there
// is no structure to protect, so the exclusions are not applied and even /sof, /dqt and the EXIF
// dimensions are taken over.
TEST_F(TreeCopyTest, DestinationWithoutImageDataReceivesTheWholeTree) {
    MetadataRef source = CameraJpeg();
    std::vector<Property> own = JpegImageStructure();
    // Relies on JpegImageStructure listing the start of scan last; with another order pop_back
    // would take away a different segment and the destination would still count as having an
    // image.
    own.pop_back();  // no start of scan
    MetadataRef destination = MakeMetadata(kJpeg, own);

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);

    EXPECT_EQ(destination->Properties(), source->Properties());
    EXPECT_EQ(destination->Packet(), source->Packet());
}

// Both markers are written with an empty value whatever the source reports, so the bytes FF D8 and
// FF D9 must not arrive. The destination starts empty, so the markers are not excluded here and do
// reach it.
TEST_F(TreeCopyTest, StartAndEndOfImageAreWrittenEmpty) {
    MetadataRef source = MakeMetadata(kJpeg, {
                                                 {u"/soi", Value::Bytes({0xFF, 0xD8})},
                                                 {u"/eoi", Value::Bytes({0xFF, 0xD9})},
                                                 // Only whole components name the markers.
                                                 {u"/app5/soil", Value::String(u"clay")},
                                             });
    MetadataRef destination = MakeMetadata(kJpeg);

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);

    // Value() is a property that exists without content, while an absent path gives an empty
    // optional. The check therefore fails both when the bytes were copied and when the marker was
    // not written at all.
    EXPECT_EQ(destination->Find(u"/soi"), Value());
    EXPECT_EQ(destination->Find(u"/eoi"), Value());
    EXPECT_EQ(destination->Find(u"/app5/soil"), Value::String(u"clay"));
}

struct SegmentCase {
    const char* name;
    std::vector<Property> source;
    std::vector<const char16_t*> copied;
    std::vector<const char16_t*> excluded;
};
class RepeatedSegmentTest : public MigrateTestWithParam<SegmentCase> {};

TEST_P(RepeatedSegmentTest, ExclusionFollowsTheSegmentRule) {
    const SegmentCase& c = GetParam();
    MetadataRef source = MakeMetadata(kJpeg, c.source);
    MetadataRef destination = MakeMetadata(kJpeg, JpegImageStructure());
    // A copy taken before the walk, because the destination changes under it; const auto copies
    // even if Properties() returns a reference. An excluded path must keep the value it has here,
    // or stay absent if it is not here.
    const auto own = destination->Properties();

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);

    for (const char16_t* path : c.copied) {
        EXPECT_EQ(destination->Find(path), source->Find(path)) << Narrow(path);
    }
    for (const char16_t* path : c.excluded) {
        EXPECT_EQ(destination->Find(path),
                  own.count(path) != 0 ? own.at(path) : std::optional<Value>())
            << Narrow(path);
    }
}

// Later instances of a segment are written /[1]name, /[2]name. For /dqt, /app0 and /dht the
// exclusion covers each instance, so nothing is listed as copied. For /{uint=0xFFC1} and /sof it
// stops at the first: /[1]sof/width arrives as 2 while /sof/width stays as the destination had it.
INSTANTIATE_TEST_SUITE_P(
    Segments, RepeatedSegmentTest,
    ::testing::Values(
        // "/dqt" has no index, so it covers every quantisation table.
        SegmentCase{"TwoQuantisationTables",
                    {{u"/dqt", Value::Bytes({1})}, {u"/[1]dqt", Value::Bytes({2})}},
                    {},
                    {u"/dqt", u"/[1]dqt"}},
        SegmentCase{"TwoApp0AndThreeHuffmanTables",
                    {{u"/app0", Value::Bytes({1})},
                     {u"/[1]app0", Value::Bytes({2})},
                     {u"/dht", Value::Bytes({3})},
                     {u"/[1]dht", Value::Bytes({4})},
                     {u"/[2]dht", Value::Bytes({5})}},
                    {},
                    {u"/app0", u"/[1]app0", u"/dht", u"/[1]dht", u"/[2]dht"}},
        // A non-repeatable segment: the item without index matches the first instance only.
        SegmentCase{
            "TwoStartOfFrame1",
            {{u"/{uint=0xFFC1}", Value::Bytes({1})}, {u"/[1]{uint=0xFFC1}", Value::Bytes({2})}},
            {u"/[1]{uint=0xFFC1}"},
            {u"/{uint=0xFFC1}"}},
        SegmentCase{"SecondFrameHeaderIsCopied",
                    {{u"/sof/width", Value::UInt16(1)}, {u"/[1]sof/width", Value::UInt16(2)}},
                    {u"/[1]sof/width"},
                    {u"/sof/width"}},
        // An APP1 segment is not excluded as a whole: only its image-structure tags are.
        SegmentCase{"App1IsWalkedIntoNotSkipped",
                    {{u"/$(IFD)/{ushort=256}", Value::UInt32(1)},
                     {u"/$(IFD)/{ushort=315}", Value::String(u"me")}},
                    {u"/$(IFD)/{ushort=315}"},
                    {u"/$(IFD)/{ushort=256}"}}),
    CaseName());

// The source offers UInt16(6) where the destination holds UInt32(1). With strict typing the first
// set is refused, so the walk looks up the type already there, converts the 6 to UInt32 and sets
// it again.
TEST_F(TreeCopyTest, TypeRetryConvertsToTheDestinationsType) {
    MetadataRef source = MakeMetadata(kJpeg, {{u"/$(IFD)/{ushort=274}", Value::UInt16(6)}});
    MetadataRef destination = MakeMetadata(kJpeg, {{u"/$(IFD)/{ushort=274}", Value::UInt32(1)}});
    destination->SetStrictTyping(true);

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kOk);

    EXPECT_EQ(destination->Find(u"/$(IFD)/{ushort=274}"), Value::UInt32(6));
}

// The order of the three source properties matters: 271 comes before the failing one and GPS after
// it, so the checks can separate what was done before the stop from what was never reached.
TEST_F(TreeCopyTest, FailedTypeRetryEndsTheWalkKeepingWhatWasCopied) {
    MetadataRef source =
        MakeMetadata(kJpeg, {
                                {u"/$(IFD)/{ushort=271}", Value::String(u"Meridel")},
                                {u"/$(IFD)/{ushort=530}", Value::Array(CipVT_UInt16, {2, 1})},
                                {u"/$(GPS)/{ushort=1}", Value::String(u"N")},
                            });
    MetadataRef destination = MakeMetadata(kJpeg, {{u"/$(IFD)/{ushort=530}", Value::UInt32(0)}});
    destination->SetStrictTyping(true);

    // An array never becomes a scalar, so the retry's conversion fails.
    EXPECT_EQ(ipMigrateNs::MigrateMetadata(source.get(), destination.get()), cip::kTypeMismatch);

    // Nothing is rolled back: a caller that gets an error is left with a destination holding part
    // of the source.
    EXPECT_EQ(destination->Find(u"/$(IFD)/{ushort=271}"), Value::String(u"Meridel"));
    EXPECT_EQ(destination->Find(u"/$(IFD)/{ushort=530}"), Value::UInt32(0));
    EXPECT_FALSE(destination->Contains(u"/$(GPS)/{ushort=1}"));
}

// Failures injected into single host operations: which end the walk with their code and which
// are ignored.
struct FailureCase {
    const char* name;
    // Fills in the hooks that both wrapped objects share. A hook that returns a result replaces
    // the host call, and one that returns nullopt lets it go ahead.
    std::function<void(Interposition&)> inject;
    CipResult expected;
    bool gpsCopied;  // whether the property listed last still arrives
};
constexpr CipResult kInjected = static_cast<CipResult>(0x88990101);
// The code that starts the type retry. For the same path and the same call, kInjected is passed
// over and the walk goes on, while this one leads to a read of the destination's value.
constexpr CipResult kInjectedTypeRefusal = static_cast<CipResult>(0x88770085);

class TreeCopyFailureTest : public MigrateTestWithParam<FailureCase> {};

TEST_P(TreeCopyFailureTest, FailureIsReturnedOrIgnored) {
    const FailureCase& c = GetParam();
    // The walk takes these in order: /soi is written empty, 271 is the property several hooks aim
    // at, and GPS comes last, so its arrival proves that the walk went past the failure.
    MetadataRef source = MakeMetadata(kJpeg, {
                                                 {u"/soi", Value()},
                                                 {u"/$(IFD)/{ushort=271}", Value::String(u"M")},
                                                 {u"/$(GPS)/{ushort=1}", Value::String(u"N")},
                                             });
    MetadataRef destination = MakeMetadata(kJpeg);
    Interposition how;
    c.inject(how);
    // Source and destination get the same hooks, so a hook on a path fires for whichever side is
    // asked. The hooks must be filled in before the walk and how must outlive both wrappers.
    auto wrappedSource = Interpose(source.get(), &how);
    auto wrappedDestination = Interpose(destination.get(), &how);

    EXPECT_EQ(ipMigrateNs::MigrateMetadata(wrappedSource.get(), wrappedDestination.get()),
              c.expected);
    EXPECT_EQ(destination->Contains(u"/$(GPS)/{ushort=1}"), c.gpsCopied);
}

// Builds a hook for reading or writing one node: the given path gets rc and others fall through to
// the host. The match is by exact text, so the path must be spelled as the walk passes it,
// /app1/ifd/{uint=0x010f} and not /$(IFD)/{ushort=271}, though 0x010f is 271.
std::function<std::optional<CipResult>(const std::u16string&, CipVariant_i*)> OnPath(
    std::u16string path, CipResult rc) {
    return [path, rc](const std::u16string& p, CipVariant_i*) -> std::optional<CipResult> {
        if (p == path) return rc;
        return std::nullopt;
    };
}

// A failure to get the tree, the variant or the parser, to parse a child's path or to write an
// empty marker ends the walk with that code. A failed listing, an unreadable source value or a set
// refused for a reason other than type is passed over, and the result is still kOk.
INSTANTIATE_TEST_SUITE_P(
    Failures, TreeCopyFailureTest,
    ::testing::Values(
        FailureCase{"Nothing", [](Interposition&) {}, cip::kOk, true},
        FailureCase{"SourceTree",
                    [](Interposition& how) { how.getTree = [] { return kInjected; }; }, kInjected,
                    false},
        FailureCase{"Variant",
                    [](Interposition& how) {
                        how.createHostObject = [](const CipGuid& id) -> std::optional<CipResult> {
                            if (id == cip::kClsidHostVariant) return kInjected;
                            return std::nullopt;
                        };
                    },
                    kInjected, false},
        FailureCase{"Parser",
                    [](Interposition& how) {
                        how.createHostObject = [](const CipGuid& id) -> std::optional<CipResult> {
                            if (id == cip::kClsidHostPathParser) return kInjected;
                            return std::nullopt;
                        };
                    },
                    kInjected, false},
        FailureCase{"ParseOfAChild",
                    [](Interposition& how) {
                        how.parsePath = [](const std::u16string& p) -> std::optional<CipResult> {
                            if (p == u"/app1") return kInjected;
                            return std::nullopt;
                        };
                    },
                    kInjected, false},
        FailureCase{"ListingOfTheRoot",
                    [](Interposition& how) {
                        how.listChildren = [](const std::u16string& p,
                                              CipVariant_i*) -> std::optional<CipResult> {
                            // A node that cannot be listed is treated as having no children. For
                            // the root that leaves nothing to copy, which is why the result is kOk
                            // and yet the GPS property is missing.
                            if (p == u"/") return kInjected;
                            return std::nullopt;
                        };
                    },
                    cip::kOk, false},
        FailureCase{"EmptyStartOfImage",
                    [](Interposition& how) { how.setNodeValue = OnPath(u"/soi", kInjected); },
                    kInjected, false},
        FailureCase{"UnreadableSourceValue",
                    [](Interposition& how) {
                        how.getNodeValue = OnPath(u"/app1/ifd/{uint=0x010f}", kInjected);
                    },
                    cip::kOk, true},
        FailureCase{"SourceValueWithInformation",
                    [](Interposition& how) {
                        how.getNodeValue = OnPath(u"/app1/ifd/{uint=0x010f}", cip::kNothingDone);
                    },
                    cip::kOk, true},
        FailureCase{"RefusedFirstSet",
                    [](Interposition& how) {
                        // The same code on /soi ends the walk in an earlier case, because the
                        // write of an empty marker must succeed. The first set of an ordinary
                        // value may fail, unless it is a type refusal.
                        how.setNodeValue = OnPath(u"/app1/ifd/{uint=0x010f}", kInjected);
                    },
                    cip::kOk, true},
        // A type refusal for a property the destination lacks: the retry cannot read it.
        FailureCase{"TypeRefusalWithoutDestinationValue",
                    [](Interposition& how) {
                        // The retry asks the destination for the value at this path to learn its
                        // type. The destination starts empty, so that read gives kHostAbsent, and
                        // this code is returned in place of the injected refusal.
                        how.setNodeValue = OnPath(u"/app1/ifd/{uint=0x010f}", kInjectedTypeRefusal);
                    },
                    ipHostNs::kHostAbsent, false}),
    CaseName());

TEST_F(TreeCopyTest, ReachedExclusionRowThatCannotBeParsedIsReturned) {
    // Rows are parsed once per walk, but a row's failure counts only when the scan reaches it,
    // as if it were parsed for that child.
    Interposition how;
    // Makes one row of the exclusion table unparsable. Neither source below has a /dqt node, so on
    // the source side the hook can hit only the parse of the row, not that of a child.
    how.parsePath = [](const std::u16string& p) -> std::optional<CipResult> {
        if (p == u"/dqt") return kInjected;
        return std::nullopt;
    };
    MetadataRef destination = MakeMetadata(kJpeg, JpegImageStructure());
    auto wrappedDestination = Interpose(destination.get(), &how);

    // "/app0" is decided by the first row.
    MetadataRef onlyApp0 = MakeMetadata(kJpeg, {{u"/app0", Value::Bytes({1})}});
    auto wrappedApp0 = Interpose(onlyApp0.get(), &how);
    EXPECT_EQ(ipMigrateNs::MigrateMetadata(wrappedApp0.get(), wrappedDestination.get()), cip::kOk);

    MetadataRef withApp1 = MakeMetadata(kJpeg, {{u"/app1/x", Value::Bytes({1})}});
    auto wrappedApp1 = Interpose(withApp1.get(), &how);
    // No row before /dqt decides /app1, so the scan comes to the unparsable row and its failure is
    // returned.
    EXPECT_EQ(ipMigrateNs::MigrateMetadata(wrappedApp1.get(), wrappedDestination.get()), kInjected);
}

TEST_F(TreeCopyTest, EmptyChildNameIsPassedOver) {
    MetadataRef source = MakeMetadata(kJpeg, {{u"/app5/x", Value::UInt16(1)}});
    MetadataRef destination = MakeMetadata(kJpeg);
    Interposition how;
    how.listChildren = [](const std::u16string& p,
                          CipVariant_i* names) -> std::optional<CipResult> {
        if (p != u"/app5") return std::nullopt;
        // The host would list only x. The empty name in front checks that the walk steps over it
        // and still goes on to the names after it.
        const char16_t* const listed[] = {u"", u"x"};
        return names->SetStringArray(listed, 2);
    };
    auto wrapped = Interpose(source.get(), &how);

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(wrapped.get(), destination.get()), cip::kOk);
    EXPECT_EQ(destination->Find(u"/app5/x"), Value::UInt16(1));
}

TEST_F(TreeCopyTest, ExclusionRowsAreParsedOncePerWalk) {
    std::vector<Property> properties;
    for (int i = 0; i < 50; ++i) {
        properties.push_back({u"/app5/item" + U16(std::to_string(i)), Value::UInt16(1)});
    }
    MetadataRef source = MakeMetadata(kJpeg, properties);
    MetadataRef destination = MakeMetadata(kJpeg, JpegImageStructure());
    Interposition how;
    auto wrapped = Interpose(source.get(), &how);

    ASSERT_EQ(ipMigrateNs::MigrateMetadata(wrapped.get(), destination.get()), cip::kOk);

    // One parse per table row and one per node ("/app5" and its 50 children).
    EXPECT_EQ(how.parsersCreated, 1);
    // Parsing the rows anew for each of the 51 nodes would multiply the row count, so this sum
    // fails as soon as that parse moves into the loop.
    EXPECT_EQ(how.parsedPaths.size(), ipMigrateNs::kJpegExclusionCount + 51);
    // /app5 is a container without a value and does not count as a property, so exactly 50 are
    // added and none of the destination's own is lost.
    EXPECT_EQ(destination->Properties().size(), JpegImageStructure().size() + 50);
}

// Carries the arguments into the thread and the result back out, as a pthread start routine takes
// a single void pointer. The pointers are borrowed: the test's references keep both objects alive
// until the join.
struct DeepWalk {
    CipMetadataQuery_i* source;
    CipMetadataQuery_i* destination;
    CipResult result;
};

// The walk keeps its own stack: a source nested thousands of levels deep is copied on a thread
// whose stack is far too small for one frame per level.
TEST_F(TreeCopyTest, DeepSourceDoesNotExhaustTheStack) {
    // With the 256 KiB stack below this leaves 262144 / 3000, about 87 bytes a level, so a walk
    // that called itself once per level would overflow. Lowering the depth or raising the stack
    // size weakens the test.
    constexpr int kDepth = 3000;
    std::u16string path = u"/app5";
    for (int i = 0; i < kDepth; ++i)
        path += u"/n";
    MetadataRef source = MakeMetadata(kJpeg, {{path, Value::UInt16(42)}});
    // The destination already holds the nodes, so that only the walk runs deep on the small
    // stack (the reference host builds missing ancestors recursively).
    MetadataRef destination = MakeMetadata(kJpeg, {{path, Value::UInt16(0)}});

    DeepWalk walk{source.get(), destination.get(), -1};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    // pthread_create needs a plain function pointer. The lambda converts to one only because it
    // captures nothing, hence the walk passed through arg.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* arg) -> void* {
                      auto* w = static_cast<DeepWalk*>(arg);
                      w->result = ipMigrateNs::MigrateMetadata(w->source, w->destination);
                      return nullptr;
                  },
                  &walk),
              0);
    // The join must come before walk.result is read and before walk goes out of scope, since the
    // thread writes into it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    EXPECT_EQ(walk.result, cip::kOk);
    EXPECT_EQ(destination->Find(path), Value::UInt16(42));
}

TEST_F(TreeCopyTest, NullArgumentsAreRefused) {
    MetadataRef source = MakeMetadata(kJpeg);
    ipCOMNs::ComPtr<CipMetadataTree_i> tree;
    ASSERT_EQ(source->GetTree(tree.put()), cip::kOk);
    const std::span<const ipMigrateNs::MigrationItem> table = ipMigrateNs::kJpegExclusionTable;
    // Each call leaves out one argument and keeps the others valid, so a refusal can only be due
    // to that one.
    EXPECT_EQ(ipMigrateNs::TreeCopy(nullptr, tree.get(), source.get(), u"/", table, 0x100),
              cip::kMigrateNullArgument);
    EXPECT_EQ(ipMigrateNs::TreeCopy(tree.get(), nullptr, source.get(), u"/", table, 0x100),
              cip::kMigrateNullArgument);
    EXPECT_EQ(ipMigrateNs::TreeCopy(tree.get(), tree.get(), nullptr, u"/", table, 0x100),
              cip::kMigrateNullArgument);
    EXPECT_EQ(ipMigrateNs::TreeCopy(tree.get(), tree.get(), source.get(), nullptr, table, 0x100),
              cip::kMigrateNullArgument);
    // An empty table is refused like a null pointer; it is not taken to mean that nothing is
    // excluded.
    EXPECT_EQ(ipMigrateNs::TreeCopy(tree.get(), tree.get(), source.get(), u"/", {}, 0x100),
              cip::kMigrateNullArgument);
}

}  // namespace
}  // namespace meridel_test
