// Paths of any depth: the tree keeps no full key per node and none of its operations recurse,
// so a hostile path 100,000 components deep is set, read, listed and removed without
// exhausting the stack (or quadratic memory), and the object holding it is released cleanly.
#include <gtest/gtest.h>

#include <string>

#include "meridel/identifiers.h"
#include "meridel/result_codes.h"
#include "meridel_host/query_path_parser.h"
#include "meridel_host/reference_host.h"
#include "support/host_metadata_fixture.h"

namespace {

using ipHostNs::Value;

constexpr int kDepth = 100000;

// prefix followed by depth components "/d".
std::u16string DeepPath(std::u16string_view prefix, int depth, std::u16string_view name = u"d") {
    std::u16string path(prefix);
    path.reserve(path.size() + depth * (name.size() + 1));
    for (int i = 0; i < depth; ++i) {
        path += u'/';
        path += name;
    }
    return path;
}

class DeepPathTest : public meridel_test::HostMetadataTest {
  protected:
    bool Has(const std::u16string& path) {
        std::uint8_t exists = 2;
        EXPECT_EQ(tree_->HasNode(path.c_str(), &exists), cip::kOk);
        return exists == 1;
    }
};

TEST_F(DeepPathTest, SetReadListAndRemove) {
    const std::u16string leaf = DeepPath(u"", kDepth);
    const std::u16string parent = DeepPath(u"", kDepth - 1);
    ASSERT_EQ(ipHostNs::AssignTo(variant_, Value::UInt32(7)), cip::kOk);
    ASSERT_EQ(metadata_->SetValue(leaf.c_str(), variant_), cip::kOk);

    ASSERT_EQ(variant_->Clear(), cip::kOk);
    ASSERT_EQ(metadata_->GetValue(leaf.c_str(), variant_), cip::kOk);
    EXPECT_EQ(ipHostNs::ValueOf(variant_), Value::UInt32(7));
    EXPECT_EQ(metadata_->GetValue(parent.c_str(), variant_), ipHostNs::kHostAbsent)
        << "the ancestors are containers without a value";

    ASSERT_EQ(tree_->ListChildren(parent.c_str(), variant_), cip::kOk);
    EXPECT_EQ(ipHostNs::ValueOf(variant_), Value::StringArray({u"d"}));
    EXPECT_EQ(tree_->ListChildren(leaf.c_str(), variant_), ipHostNs::kHostNotContainer);
    EXPECT_TRUE(Has(parent));
    EXPECT_FALSE(Has(leaf + u"/d"));

    // Removing a node half way down takes the deeper half with it.
    const std::u16string middle = DeepPath(u"", kDepth / 2);
    ASSERT_EQ(tree_->RemoveNode(middle.c_str()), cip::kOk);
    EXPECT_FALSE(Has(middle));
    EXPECT_TRUE(Has(DeepPath(u"", kDepth / 2 - 1)));
    EXPECT_EQ(metadata_->GetValue(leaf.c_str(), variant_), ipHostNs::kHostAbsent);

    // Set again, and left for the object's release to free.
    ASSERT_EQ(ipHostNs::AssignTo(variant_, Value::String(u"deep")), cip::kOk);
    ASSERT_EQ(metadata_->SetValue(leaf.c_str(), variant_), cip::kOk);
    EXPECT_EQ(metadata_->Find(leaf), Value::String(u"deep"));
    ASSERT_EQ(metadata_->RemoveValue(u"/d/d"), cip::kOk);
    EXPECT_EQ(metadata_->ChildNames(u"/d"), std::vector<std::u16string>{});
    ASSERT_EQ(metadata_->SetValue(leaf.c_str(), variant_), cip::kOk);
}

// Below "$(XMP)" every array above a change is recomputed: a path of nested arrays is walked
// up once, not once per level.
TEST_F(DeepPathTest, NestedXmpArraysAreKeptInStep) {
    const std::u16string innermost = DeepPath(u"/$(XMP)", kDepth, u"<xmpbag>x:a");
    ASSERT_TRUE(metadata_->Put(innermost + u"/{uint=1}", Value::String(u"k")));
    EXPECT_EQ(metadata_->Find(innermost), Value::StringArray({u"k"}));
    // An array holding an array is a container: it reads as an XMP composite node.
    EXPECT_EQ(metadata_->Find(DeepPath(u"/$(XMP)", kDepth - 1, u"<xmpbag>x:a")),
              Value::String(u""));
    ASSERT_TRUE(metadata_->Erase(innermost + u"/{uint=1}"));
    EXPECT_EQ(metadata_->Find(innermost), Value::StringArray({})) << "an emptied array";
    EXPECT_TRUE(metadata_->Erase(u"/$(XMP)"));
}

TEST_F(DeepPathTest, ParsedByThePathParser) {
    CipQueryPathParser_i* parser = nullptr;
    ASSERT_EQ(metadata_->CreateHostObject(cip::kClsidHostPathParser, cip::kIidQueryPathParser,
                                          reinterpret_cast<void**>(&parser)),
              cip::kOk);
    CipParsedPath_i* parsed = nullptr;
    const std::u16string path = DeepPath(u"", kDepth);
    ASSERT_EQ(parser->ParsePath(path.c_str(), &parsed, 0x203, 0), cip::kOk);
    EXPECT_EQ(parsed->GetComponentCount(), static_cast<std::uint32_t>(kDepth));
    parsed->Release();
    parser->Release();
}

}  // namespace
