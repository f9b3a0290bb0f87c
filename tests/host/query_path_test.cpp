// Canonical forms of query paths: every spelling the library writes for one node must reach
// the same entry, and paths a format cannot hold must be refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "meridel_host/reference_host.h"
#include "support/case_name.h"

namespace {

using ipHostNs::CanonicalPath;
using meridel_test::PrintTo;

// One row of the table. The views point at string literals, which live as long as the program, so
// rows can be copied freely.
struct PathCase {
    const char* name;
    std::uint32_t format;
    std::u16string_view path;
    // An empty optional marks a path that must be refused, which is different from a path whose
    // canonical form is the root.
    std::optional<std::u16string_view> canonical;  // nullopt: not valid for the format
};

// The format decides where an alias leads: $(IFD) becomes /app1/ifd for this one and /ifd for
// kTiff.
constexpr std::uint32_t kJpeg = 0x205;
constexpr std::uint32_t kTiff = 0x30A;

// Accepted paths come first, refused ones after. A tag ends up as uint with at least four
// lower-case hex digits, so 274 becomes 0x0112 while 0x12345 keeps all five. Index 0 is dropped
// and [01] becomes [1]. Tag numbers must fit 32 bits, so 0x100000000 is just too large. A slash
// inside a quoted key does not split the path, and element selectors are accepted only on the last
// component.
const PathCase kCases[] = {
    {"RuleSelectorDropped", kJpeg, u"@[1:1],/$(IFD)/{ushort=0x0110}", u"/app1/ifd/{uint=0x0110}"},
    {"DecimalTagIsHexTag", kJpeg, u"/$(IFD)/{ushort=274}", u"/app1/ifd/{uint=0x0112}"},
    {"TypeWordIgnored", 0x10E, u"/ImageProp/{ushort=0x180e}", u"/ImageProp/{uint=0x180e}"},
    {"UpperCaseHex", kJpeg, u"$(EXIF)/{ushort=0xA20E}", u"/app1/ifd/exif/{uint=0xa20e}"},
    {"WideTagNumber", kJpeg, u"/{uint=0x12345}", u"/{uint=0x12345}"},
    {"RelativePath", kJpeg, u"app1/ifd", u"/app1/ifd"},
    {"TrailingSlash", kJpeg, u"/$(XMP)/<xmpbag>dc:subject/", u"/app1/xmp/<xmpbag>dc:subject"},
    {"Root", kJpeg, u"/", u"/"},
    {"RootWithSelector", kJpeg, u"@[1:1],/", u"/"},
    {"IndexZeroIsName", kTiff, u"/[0]ifd/image", u"/ifd/image"},
    {"IndexOneKept", kTiff, u"/[1]ifd/{ushort=0x0100}", u"/[1]ifd/{uint=0x0100}"},
    {"LeadingZerosInIndex", kJpeg, u"/app1/[01]ifd", u"/app1/[1]ifd"},
    {"OneElement", kJpeg, u"/$(MAKERNOTE)/{ushort=0x0011}[127]",
     u"/app1/ifd/exif/makernote/{uint=0x0011}[127]"},
    {"TwoElements", kJpeg, u"/$(MAKERNOTE)/{ushort=17}[120][121]",
     u"/app1/ifd/exif/makernote/{uint=0x0011}[120][121]"},
    {"TiffIfd", kTiff, u"/$(IFD)/{ushort=0x0112}", u"/ifd/{uint=0x0112}"},
    {"TiffThumbnail", kTiff, u"/$(1stIFD)/image", u"/[1]ifd/image"},
    {"JpegThumbnail", 0x203, u"/$(THM)/sof/width", u"/app1/[1]ifd/image/sof/width"},
    {"RawBoxThumbnail", 0x9A0, u"/$(THM)/sof/width",
     u"/PreviewImages/THMB/ThumbnailImageData/sof/width"},
    {"QuickTimeGps", 0x614, u"/$(GPS)/{ushort=0x001D}",
     u"/moov/udta/VKTH/VKDA/app1/ifd/gps/{uint=0x001d}"},
    {"Mp4Gps", 0x816, u"/$(GPS)", u"/moov/uuid/VKTH/VKDA/app1/ifd/gps"},
    {"Mp4LiteralEqualsAlias", 0x816, u"/moov/uuid/VKTH/VKDA/app1/ifd/gps/{ushort=0x0000}",
     u"/moov/uuid/VKTH/VKDA/app1/ifd/gps/{uint=0x0000}"},
    {"KeyedItem", 0x614, u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']",
     u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']"},
    // The user-data position text: a box name that begins with U+00A9.
    {"UserDataPositionText", 0x614, u"@[1:1],/moov/udta/\u00A9xyz", u"/moov/udta/\u00A9xyz"},
    {"UserDataPositionTextMp4", 0x816, u"/moov/udta/\u00A9xyz/", u"/moov/udta/\u00A9xyz"},
    {"KeyedItemWithSlash", 0x614, u"/moov/meta/ilst['a/b']/x", u"/moov/meta/ilst['a/b']/x"},
    {"ImagePropAlias", 0x10E, u"/$(DEVAREKPVT)/{uint=0x1039}[2]",
     u"/ImageProp/DeVarekPrivate/{uint=0x1039}[2]"},
    {"ModelIdentifier", kJpeg, u"/$(MODELID)", u"/app1/ifd/exif/makernote/{uint=0x0010}"},
    {"XmpStructurePath", kJpeg,
     u"/$(XMP)/<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList/{uint=2}/<xmpstruct>mwg-rs:Area/"
     u"stArea:x/",
     u"/app1/xmp/<xmpstruct>mwg-rs:Regions/<xmpbag>mwg-rs:RegionList/{uint=0x0002}/"
     u"<xmpstruct>mwg-rs:Area/stArea:x"},

    {"AliasMissingInFamily", 0x614, u"/$(IPTC)", std::nullopt},
    {"CameraAliasOnJpeg", kJpeg, u"@[1:1],/$(DECAMERA)/{uint=0x080a}", std::nullopt},
    {"NoAliasesOutsideFamilies", 0x005, u"/$(EXIF)", std::nullopt},
    {"UnknownAlias", kJpeg, u"/$(NOPE)/x", std::nullopt},
    {"AliasNotFirst", kJpeg, u"/app1/$(EXIF)", std::nullopt},
    {"UnclosedAlias", kJpeg, u"$(EXIF", std::nullopt},
    {"EmptyComponent", kJpeg, u"/app1//ifd", std::nullopt},
    {"EmptyPath", kJpeg, u"", std::nullopt},
    {"SelectorOnly", kJpeg, u"@[1:1],", std::nullopt},
    {"TagWithoutNumber", kJpeg, u"/{ushort=}", std::nullopt},
    {"TagWithoutTypeWord", kJpeg, u"/{=5}", std::nullopt},
    {"TagNumberTooWide", kJpeg, u"/{uint=0x100000000}", std::nullopt},
    {"TagNumberNotANumber", kJpeg, u"/{ushort=12ab}", std::nullopt},
    {"StringKeyTag", kJpeg, u"/{str=name}", std::nullopt},
    {"ElementBeforeLastComponent", kJpeg, u"/{ushort=1}[0]/x", std::nullopt},
    {"IndexWithoutName", kJpeg, u"/app1/[1]", std::nullopt},
    {"NegativeIndex", kJpeg, u"/[-1]ifd", std::nullopt},
    {"UnknownXmpMarker", kJpeg, u"/$(XMP)/<xmpfoo>dc:subject", std::nullopt},
    {"MarkerWithoutName", kJpeg, u"/$(XMP)/<xmpbag>", std::nullopt},
    {"UnterminatedKey", 0x614, u"/moov/meta/ilst['key", std::nullopt},
};

// Needs no set-up or state, because CanonicalPath takes everything it uses as arguments.
class CanonicalPathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(CanonicalPathTable, GivesTheCanonicalForm) {
    const PathCase& c = GetParam();
    const auto canonical = CanonicalPath(c.path, c.format);
    // A refused row has no expected text to compare, so the test ends here before either optional
    // is read.
    if (!c.canonical) {
        EXPECT_FALSE(canonical.has_value());
        return;
    }
    // This has to be an ASSERT: reading an empty optional on the next line would be undefined
    // behaviour.
    ASSERT_TRUE(canonical.has_value());
    EXPECT_EQ(*canonical, *c.canonical);
}

// Each row becomes a test of its own. googletest requires generated test names to be unique and
// made of letters, digits or underscores, so row names should keep to that.
INSTANTIATE_TEST_SUITE_P(Paths, CanonicalPathTable, ::testing::ValuesIn(kCases),
                         meridel_test::CaseName());

// Feeding a canonical path back in must return it unchanged: /app1/ifd/{uint=0x0112} stays as it
// is. Without this, a path taken from a listing could lead to a different entry.
TEST(CanonicalPath, IsAFixedPoint) {
    for (const PathCase& c : kCases) {
        // Refused rows have no canonical form to feed back.
        if (!c.canonical) continue;
        // The result is compared without being unwrapped, so an unexpected refusal counts as
        // unequal and is reported. The row's name is added because all rows share this one test.
        EXPECT_EQ(CanonicalPath(*c.canonical, c.format), std::u16string(*c.canonical)) << c.name;
    }
}

}  // namespace
