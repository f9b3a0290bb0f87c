// Every source path of every list the dispatch table gives a still-image format reaches the
// data of a file that holds it, or is one the format cannot hold (listed with the reason, as in
// docs/formats.md).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "meridel/records/rule_table.h"
#include "meridel_host/reference_host.h"
#include "still_builder.h"
#include "still_support.h"
#include "support/leak_check.h"
#include "support/policy_call.h"

namespace meridel_test {
namespace {

struct FormatCase {
    const char* name;
    std::uint32_t format;
    std::vector<std::string> prefixes;  // corpus files of the format
    std::optional<BuiltKind> built;     // and a file made in memory
};

// Every distinct source path of the lists the table gives the format.
std::set<std::u16string> SourcePaths(std::uint32_t format) {
    std::set<std::u16string> paths;
    std::set<std::uint32_t> operations;
    for (std::uint32_t op : meridel::tables::TableOperations())
        operations.insert(op);
    for (auto op : operations) {
        const meridel::tables::RuleRecord* list = ListFor(op, format);
        if (list == nullptr) continue;
        for (const auto* r = list; r->opcode != meridel::tables::kOpEndList; ++r)
            if (r->opcode == meridel::tables::kOpSource && r->path != nullptr)
                paths.insert(r->path);
    }
    return paths;
}

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Paths a format cannot hold, by what the path contains (the same list is in docs/formats.md).
struct CannotHold {
    std::uint32_t family;  // a format, a family (0x300), or 0 for every still format
    const char16_t* part;
    const char* reason;
};
constexpr CannotHold kCannotHold[] = {
    {0, u"ImageProp", "the property block of another raw format"},
    {0, u"$(DECAMERA)", "the property block of another raw format"},
    {0, u"$(DEVAREKPVT)", "the property block of another raw format"},
    {0, u"/ZPX", "the thumbnail and preview objects of another raw format"},
    {0, u"/PreviewImages/", "the preview blocks of another raw family"},
    {0, u"/moov/", "movie boxes"},
    {0x203, u",/[0]ifd/", "a TIFF file's root IFD; a JPEG's IFDs are below /app1"},
    {0x203, u",/[1]ifd/", "a TIFF file's root IFD; a JPEG's IFDs are below /app1"},
    {0x30A, u"/[0]ifd/image/sof/", "a TIFF's IFD0 image is strips of pixels, not a JPEG"},
    {0x300, u",/sof/", "JPEG segments"},
    {0x300, u",/app1/", "JPEG segments"},
    {0x100, u",/sof/", "JPEG segments"},
    {0x100, u",/app1/", "JPEG segments"},
};

std::optional<std::string> WhyNot(std::uint32_t format, const std::u16string& path) {
    if (format == 0x30F && path.find(u"$(XMP)") == std::u16string::npos)
        return "a sidecar holds XMP only";
    for (const auto& c : kCannotHold)
        if ((c.family == 0 || c.family == format || c.family == (format & 0xF00)) &&
            path.find(c.part) != std::u16string::npos)
            return c.reason;
    return std::nullopt;
}

class StillPathWalk : public LeakCheckedTest {};

TEST_F(StillPathWalk, EverySourcePathIsAnsweredOrDocumented) {
    SKIP_WITHOUT_CORPUS();
    const FormatCase cases[] = {
        {"JPEG", 0x203, {"jpeg-"}, BuiltKind::Jpeg},
        {"TIFF", 0x30A, {"tiff-"}, BuiltKind::Tiff},
        {"DNG", 0x30B, {"dng-canon", "dng-nikon", "dng-odd-apple"}, BuiltKind::Dng},
        {"raw", 0x110, {"cr2-", "nef-", "arw-", "rw2-"}, BuiltKind::Cr2},
        {"sidecar", 0x30F, {"xmp-"}, BuiltKind::Sidecar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ipFilesNs::File>> files;
        for (const auto& name : CorpusStills())
            for (const auto& prefix : c.prefixes)
                if (name.rfind(prefix, 0) == 0) {
                    auto f = OpenCorpus(name);
                    if (f && f->Format() == c.format) files.push_back(std::move(f));
                }
        if (c.built) {
            std::string error;
            auto f = ipFilesNs::OpenMemory(BuildStill(*c.built, FullContent()),
                                           c.built == BuiltKind::Sidecar ? "built.xmp" : "built",
                                           {}, &error);
            ASSERT_NE(f, nullptr) << error;
            ASSERT_EQ(f->Format(), c.format);
            files.push_back(std::move(f));
        }
        ASSERT_FALSE(files.empty());
        std::size_t answered = 0;
        for (const auto& path : SourcePaths(c.format)) {
            bool found = false;
            for (const auto& f : files)
                found = found || f->Metadata()->Contains(path);
            auto why = WhyNot(c.format, path);
            if (found) {
                ++answered;
                // A documented gap that a file answers is no gap: the list would be wrong.
                EXPECT_FALSE(why.has_value())
                    << Narrow(path) << " is answered but listed: " << *why;
            } else {
                EXPECT_TRUE(why.has_value()) << Narrow(path) << " is not answered by any file";
            }
        }
        EXPECT_GT(answered, 5u);
    }
}

}  // namespace
}  // namespace meridel_test
