// What the walker takes from the host's path parser: counts that only bound what it reads, and
// no names for telling the start and end of image apart.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "migrate/migration_table.h"
#include "migrate/path_snapshot.h"
#include "migrate/tree_copy.h"
#include "migrate_test_support.h"

namespace meridel_test {
namespace {

using meridel_test::PrintTo;
// The standard COM code for a method that is not implemented. Its top bit marks it as a failure.
constexpr CipResult kNotImplemented = static_cast<CipResult>(0x80004001);

// Fills one interface slot that the walk is not meant to need. The override makes the compiler
// reject a number for which the interface has no such method.
#define FAKE_PLACEHOLDER(n)               \
    CipResult Placeholder##n() override { \
        return kNotImplemented;           \
    }

// Calls the walker made on the fakes.
struct Reads {
    // Counts the requests for a component, including those answered with null.
    std::uint64_t components = 0;
    std::uint64_t qualifiers = 0;
};

// Held by value inside the parsed path, which hands out plain pointers to it. Such a pointer is
// good only as long as that path lives.
class FakeComponent final : public CipPathComponent_i {
  public:
    // Name and text are given separately so a test can make them disagree. The Reads object is
    // borrowed and must outlive the component.
    FakeComponent(std::u16string name, std::u16string text, std::uint32_t qualifiers, Reads* reads)
        : name_(std::move(name)), text_(std::move(text)), qualifiers_(qualifiers), reads_(reads) {}

    FAKE_PLACEHOLDER(0)
    std::uint32_t GetKind() override { return 0; }
    // Reports whatever the test asked for, with no storage behind it, so even 0xFFFFFFFF costs
    // nothing here.
    std::uint32_t GetQualifierCount() override { return qualifiers_; }
    // Answers with the index itself. That serves any count without a list, and the values show
    // which qualifiers were read and in what order.
    std::uint32_t GetQualifier(std::uint32_t index) override {
        ++reads_->qualifiers;
        return index;
    }
    std::int32_t GetIndex() override { return -1; }
    std::uint32_t GetId() override { return 0; }
    FAKE_PLACEHOLDER(6)
    const char16_t* GetName() override { return name_.c_str(); }
    const char16_t* GetPrefix() override { return u""; }
    const char16_t* GetText() override { return text_.c_str(); }

  private:
    std::u16string name_;
    std::u16string text_;
    std::uint32_t qualifiers_;
    Reads* reads_;
};

// A parsed path that reports `reported` components and hands out its own ones; an endless one
// hands out its first component for every index.
class FakeParsedPath final : public CountedObject<CipParsedPath_i> {
  public:
    // The reported count is independent of how many components are passed. An endless path needs
    // at least one, because it answers with the front of the vector.
    FakeParsedPath(std::vector<FakeComponent> components, std::uint32_t reported, bool endless,
                   Reads* reads)
        : components_(std::move(components)),
          reported_(reported),
          endless_(endless),
          reads_(reads) {}

    FAKE_PLACEHOLDER(3)
    FAKE_PLACEHOLDER(4)
    FAKE_PLACEHOLDER(5)
    FAKE_PLACEHOLDER(6)
    FAKE_PLACEHOLDER(7)
    FAKE_PLACEHOLDER(8)
    FAKE_PLACEHOLDER(9)
    FAKE_PLACEHOLDER(10)
    FAKE_PLACEHOLDER(11)
    FAKE_PLACEHOLDER(12)
    FAKE_PLACEHOLDER(13)
    std::uint32_t GetComponentCount() override { return reported_; }
    FAKE_PLACEHOLDER(15)
    FAKE_PLACEHOLDER(16)
    FAKE_PLACEHOLDER(17)
    CipPathComponent_i* GetComponent(std::uint32_t index) override {
        // Counted before the answer is chosen, so the read that meets the end is included.
        ++reads_->components;
        if (endless_) return &components_.front();
        // Past the real components the answer is null, whatever count was reported. This is the
        // end mark the copy has to respect.
        return index < components_.size() ? &components_[index] : nullptr;
    }

  private:
    std::vector<FakeComponent> components_;
    std::uint32_t reported_;
    bool endless_;
    Reads* reads_;
};

using ParsedMaker = std::function<FakeParsedPath*(std::u16string_view path)>;

// Leaves the result of a parse to the maker, which builds a new path object for each call. The
// caller receives that object's reference and has to release it.
class FakeParser final : public CountedObject<CipQueryPathParser_i> {
  public:
    explicit FakeParser(ParsedMaker make) : make_(std::move(make)) {}

    FAKE_PLACEHOLDER(3)
    FAKE_PLACEHOLDER(4)
    CipResult ParsePath(const char16_t* path, CipParsedPath_i** out, std::uint32_t,
                        std::uint32_t) override {
        // Checked before the maker runs, since the maker takes a string_view and building one from
        // a null pointer is undefined.
        if (path == nullptr || out == nullptr) return cip::kNullPointer;
        *out = make_(path);
        return cip::kOk;
    }

  protected:
    // The interface id for which ParserSwap's QueryInterface call on this fake is meant to
    // succeed.
    bool Answers(const CipGuid& iid) const override { return iid == cip::kIidQueryPathParser; }

  private:
    ParsedMaker make_;
};

#undef FAKE_PLACEHOLDER

// Adopt takes over the reference the new object starts with. One more AddRef here would show up as
// a leak in TearDown.
ipCOMNs::ComPtr<CipQueryPathParser_i> Parser(ParsedMaker make) {
    return ipCOMNs::ComPtr<CipQueryPathParser_i>::Adopt(new FakeParser(std::move(make)));
}

class HostParserTest : public MigrateTest {
  protected:
    // Runs after the test body has ended and its smart pointers have let go. An object still alive
    // is therefore one whose reference the walker or the test did not return.
    void TearDown() override {
        EXPECT_EQ(LiveCountedObjects(), 0) << "fake parser objects leaked";
        MigrateTest::TearDown();
    }
    // A member and not a local, so it outlives the parsers and paths that hold a pointer to it.
    Reads reads_;
};

// --- Counts ------------------------------------------------------------------------------------

TEST_F(HostParserTest, ComponentCountOnlyBoundsTheComponentsTaken) {
    // Four billion components reported, two handed out.
    auto parser = Parser([this](std::u16string_view) {
        return new FakeParsedPath({FakeComponent(u"app1", u"app1", 0, &reads_),
                                   FakeComponent(u"ifd", u"ifd", 0, &reads_)},
                                  0xFFFFFFFF, false, &reads_);
    });
    ipMigrateNs::PathSnapshot out(5);  // storage a walk reuses from the previous path
    ASSERT_EQ(ipMigrateNs::SnapshotPath(parser.get(), u"/app1/ifd", kJpeg, &out), cip::kOk);
    // The five old entries must not show through: the result has exactly the two components handed
    // out.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].name, u"app1");
    EXPECT_EQ(out[1].text, u"ifd");
    // Indexes 0 and 1 are answered and index 2 gives null. The path has nine characters, so a
    // limit by length alone would have let the copy go on asking.
    EXPECT_EQ(reads_.components, 3u);  // the third answer is null and ends the copy
}

TEST_F(HostParserTest, EndlessComponentsStopAtOnePerCharacterOfThePath) {
    // Never answers null, so the end mark cannot stop the copy, and trusting the reported count
    // would mean some four billion rounds.
    auto parser = Parser([this](std::u16string_view) {
        return new FakeParsedPath({FakeComponent(u"a", u"a", 0, &reads_)}, 0xFFFFFFFF, true,
                                  &reads_);
    });
    ipMigrateNs::PathSnapshot out;
    ASSERT_EQ(ipMigrateNs::SnapshotPath(parser.get(), u"/a/b", kJpeg, &out), cip::kOk);
    // "/a/b" has four characters, so a bound of five allows one component for each and one to
    // spare. Both the entries kept and the reads made must stay within it.
    EXPECT_LE(out.size(), 5u);
    EXPECT_LE(reads_.components, 5u);
}

TEST_F(HostParserTest, QualifierCountIsCapped) {
    auto parser = Parser([this](std::u16string_view) {
        // One honest component whose qualifier count is absurd, so what is tested is the cap on
        // qualifiers and not the one on components.
        return new FakeParsedPath({FakeComponent(u"t", u"t", 0xFFFFFFFF, &reads_)}, 1, false,
                                  &reads_);
    });
    ipMigrateNs::PathSnapshot out;
    ASSERT_EQ(ipMigrateNs::SnapshotPath(parser.get(), u"/t", kJpeg, &out), cip::kOk);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].qualifiers.size(), ipMigrateNs::kMaxPathQualifiers);
    EXPECT_EQ(out[0].sortedQualifiers.size(), ipMigrateNs::kMaxPathQualifiers);
    // Qualifier i has the value i, so a last value of the cap minus one shows that the first ones
    // were taken, in order.
    EXPECT_EQ(out[0].qualifiers.back(), ipMigrateNs::kMaxPathQualifiers - 1);
    // Exactly one read for each qualifier kept: the sorted list must be built from the values
    // already read and not by asking the parser again.
    EXPECT_EQ(reads_.qualifiers, ipMigrateNs::kMaxPathQualifiers);
}

// --- Start and end of image ----------------------------------------------------------------------

struct BoundaryCase {
    const char* name;
    const char16_t* path;
    bool boundary;
};
// Needs neither fakes nor the migration fixture, since the decision takes the path text and
// nothing else.
class ImageBoundaryPath : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ImageBoundaryPath, WholeComponentsOfThePathText) {
    EXPECT_EQ(ipMigrateNs::IsImageBoundary(GetParam().path), GetParam().boundary);
}

// A component matches as a whole once a leading prefix and a numeric index are set aside:
// "/app1/[12]eoi" leaves "eoi" and matches, while "soil" and "xeoi" merely contain a name. An
// index that is not a number or is not closed is not set aside, and the comparison is
// case-sensitive.
INSTANTIATE_TEST_SUITE_P(Paths, ImageBoundaryPath,
                         ::testing::Values(BoundaryCase{"Soi", u"/soi", true},
                                           BoundaryCase{"Eoi", u"/eoi", true},
                                           BoundaryCase{"Indexed", u"/[1]soi", true},
                                           BoundaryCase{"BelowASegment", u"/app1/[12]eoi", true},
                                           BoundaryCase{"WithinAPath", u"/app1/soi/x", true},
                                           BoundaryCase{"Prefixed", u"@[1:1],/soi", true},
                                           BoundaryCase{"PrefixedComponent", u"/@[1:1],eoi", true},
                                           BoundaryCase{"Longer", u"/app5/soil", false},
                                           BoundaryCase{"Shorter", u"/so", false},
                                           BoundaryCase{"Contained", u"/xeoi", false},
                                           BoundaryCase{"NotAnIndex", u"/[x]soi", false},
                                           BoundaryCase{"UnclosedIndex", u"/[1soi", false},
                                           BoundaryCase{"OtherCase", u"/SOI", false},
                                           BoundaryCase{"Root", u"/", false}),
                         CaseName());

// A metadata object whose path parser is the given fake; everything else is the host's.
class ParserSwap final : public CipMetadataQuery_i {
  public:
    // The inner object is borrowed and not counted, so it has to outlive this one.
    ParserSwap(CipMetadataQuery_i* inner, ParsedMaker make)
        : inner_(inner), make_(std::move(make)) {}

    // Refuses every interface, so the walk cannot get round the swap by asking this object for
    // another one.
    CipResult QueryInterface(const CipGuid&, void** out) override {
        if (out != nullptr) *out = nullptr;
        return cip::kNoInterface;
    }
    std::uint32_t AddRef() override { return 1; }  // lives on the test's stack
    std::uint32_t Release() override { return 1; }
    std::uint32_t GetSubKey() override { return inner_->GetSubKey(); }
    std::uint32_t GetFormat() override { return inner_->GetFormat(); }
    CipResult Placeholder5() override { return kNotImplemented; }
    CipResult Placeholder6() override { return kNotImplemented; }
    CipResult CreateHostObject(const CipGuid& classId, const CipGuid& iid, void** out) override {
        // Diverts requests for the path parser class alone. Other objects still come from the
        // host, so a changed outcome can be put down to the parser.
        if (!(classId == cip::kClsidHostPathParser)) {
            return inner_->CreateHostObject(classId, iid, out);
        }
        // The new parser starts with one reference and a successful QueryInterface adds the
        // caller's. Releasing the first leaves the caller as sole owner or, if the interface was
        // refused, destroys the parser.
        auto* parser = new FakeParser(make_);
        const CipResult rc = parser->QueryInterface(iid, out);
        parser->Release();
        return rc;
    }
    CipResult GetTree(CipMetadataTree_i** out) override { return inner_->GetTree(out); }
    CipResult GetValue(const char16_t* path, CipVariant_i* value) override {
        return inner_->GetValue(path, value);
    }
    CipResult SetValue(const char16_t* path, CipVariant_i* value) override {
        return inner_->SetValue(path, value);
    }
    CipResult RemoveValue(const char16_t* path) override { return inner_->RemoveValue(path); }

  private:
    CipMetadataQuery_i* inner_;
    ParsedMaker make_;
};

// The path's components as texts, each carrying the given name.
ParsedMaker SplittingParser(const char16_t* name, Reads* reads) {
    // Captures the two pointers and not what they point to, so the name and the counters must live
    // as long as the maker and its copies.
    return [name, reads](std::u16string_view path) {
        std::vector<FakeComponent> components;
        std::size_t at = 0;
        while (at < path.size()) {
            std::size_t end = path.find(u'/', at);
            // The last component has no slash behind it and runs to the end of the path.
            if (end == std::u16string_view::npos) end = path.size();
            // Skips empty pieces, such as the one before the leading slash. "/app5/soil" yields
            // nothing at position 0, then "app5" from 1 to 5 and "soil" from 6 to 10.
            if (end > at)
                components.emplace_back(name, std::u16string(path.substr(at, end - at)), 0, reads);
            at = end + 1;
        }
        // Taken before the vector is moved. Inside the call below, the size could be read after
        // the move has emptied it.
        const auto count = static_cast<std::uint32_t>(components.size());
        return new FakeParsedPath(std::move(components), count, false, reads);
    };
}

struct NamingCase {
    const char* name;
    const char16_t* componentName;  // what the parser calls every component
};
// Combines the leak check of HostParserTest with a parameter, so each naming case also proves that
// the walk returned its parser objects.
class ImageBoundaryWalk : public HostParserTest,
                          public ::testing::WithParamInterface<NamingCase> {};

TEST_P(ImageBoundaryWalk, ToldFromThePathWhateverTheParserNames) {
    // Two boundary nodes and one ordinary node whose name begins with "soi". The last one shows
    // that the walk does not treat too much as a boundary.
    MetadataRef source = MakeMetadata(kJpeg, {{u"/soi", Value::Bytes({0xFF, 0xD8})},
                                              {u"/eoi", Value::Bytes({0xFF, 0xD9})},
                                              {u"/app5/soil", Value::String(u"clay")}});
    MetadataRef destination = MakeMetadata(kJpeg);
    ParserSwap swapped(source.get(), SplittingParser(GetParam().componentName, &reads_));
    {
        // The block ends the test's hold on both trees before the destination is examined.
        ipCOMNs::ComPtr<CipMetadataTree_i> sourceTree, destinationTree;
        ASSERT_EQ(source->GetTree(sourceTree.put()), cip::kOk);
        ASSERT_EQ(destination->GetTree(destinationTree.put()), cip::kOk);
        // Calls the copy directly with the JPEG exclusion table. 0x100 is the mode ImageDataMode()
        // gives for a JPEG without its image nodes, which fits the empty destination.
        ASSERT_EQ(ipMigrateNs::TreeCopy(destinationTree.get(), sourceTree.get(), &swapped, u"/",
                                        ipMigrateNs::kJpegExclusionTable, 0x100),
                  cip::kOk);
    }
    // Find() returns an optional, and comparing it with Value() holds only if the node exists. The
    // expected outcome is thus a node that is present but empty: neither missing nor carrying the
    // source's 0xFF 0xD8.
    EXPECT_EQ(destination->Find(u"/soi"), Value());
    EXPECT_EQ(destination->Find(u"/eoi"), Value());
    EXPECT_EQ(destination->Find(u"/app5/soil"), Value::String(u"clay"));
}

// The two cases pull in opposite directions. If the walk went by names, empty ones would hide
// "/soi" and "/eoi" and their bytes would be copied, while calling everything "soi" would make
// "/app5/soil" a boundary and lose "clay".
INSTANTIATE_TEST_SUITE_P(Parsers, ImageBoundaryWalk,
                         ::testing::Values(NamingCase{"NoNames", u""},
                                           NamingCase{"EveryComponentSoi", u"soi"}),
                         CaseName());

}  // namespace
}  // namespace meridel_test
