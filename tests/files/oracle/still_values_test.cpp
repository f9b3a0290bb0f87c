// Every still image of the corpus and of the project's samples: what the policy's encodes make
// of the file through the still-image host agrees with what exiftool reads from it, within the
// precision of the record. Differences the policy has by design are listed in by_design.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "files/oracle/by_design.h"
#include "files/oracle/oracle_files.h"
#include "meridel/records/rule_table.h"
#include "support/leak_check.h"
#include "support/oracle.h"

namespace meridel_oracle {
namespace {

using meridel_oracle::Show;
using meridel_test::JsonNumber;
using meridel_test::JsonText;
using meridel_test::JsonTexts;
using nlohmann::json;

// The quotes keep an empty string, shown as "", apart from an absent one, shown as none. These
// overloads sit in the unnamed namespace and would hide the header's Show for doubles if the
// using-declaration above did not bring it in beside them.
std::string Show(const std::optional<std::string>& v) {
    return v ? "\"" + *v + "\"" : "none";
}

std::string Show(const std::optional<Dimensions>& d) {
    return d ? std::to_string(d->width) + "x" + std::to_string(d->height) : "none";
}

// An empty list shows as [] and an absent one as none, since the comparison treats the two as
// different. The size test in the loop asks whether anything follows the opening bracket yet, so
// two words a and b come out as ["a", "b"].
std::string Show(const std::optional<std::vector<std::string>>& words) {
    if (!words) return "none";
    std::string text = "[";
    for (const std::string& w : *words)
        text += (text.size() > 1 ? ", " : "") + ("\"" + w + "\"");
    return text + "]";
}

std::string Show(const std::optional<Regions>& r) {
    if (!r) return "none";
    std::ostringstream out;
    out << r->appliedWidth << "x" << r->appliedHeight << " {";
    for (const Region& g : r->list)
        out << " [" << g.x << " " << g.y << " " << g.w << " " << g.h << " type " << g.type << " \""
            << g.name << "\"]";
    out << " }";
    return out.str();
}

// --- what exiftool shows, in the form of the policy's records ---

std::optional<Position> ExpectedPosition(const json& j) {
    // A position needs both coordinates; with only one of them the file counts as having none,
    // whatever altitude it gives.
    const auto lat = JsonNumber(j, "GPS:GPSLatitude");
    const auto lon = JsonNumber(j, "GPS:GPSLongitude");
    if (!lat || !lon) return std::nullopt;
    Position p;
    // The sign comes from the reference tag: 33.5 with "S" becomes -33.5. A missing reference
    // leaves the number as it is, as "N" or "E" would.
    p.latitude = JsonText(j, "GPS:GPSLatitudeRef").value_or("N") == "S" ? -*lat : *lat;
    p.longitude = JsonText(j, "GPS:GPSLongitudeRef").value_or("E") == "W" ? -*lon : *lon;
    // Reference 1 means below sea level, so 12 with reference 1 becomes -12; without a reference
    // the altitude counts as above. A missing altitude stays unset rather than 0, because
    // SamePosition tells the two apart.
    if (const auto alt = JsonNumber(j, "GPS:GPSAltitude"))
        p.altitude = JsonNumber(j, "GPS:GPSAltitudeRef").value_or(0) == 1 ? -*alt : *alt;
    return p;
}

// Two absent positions agree; an absent one never agrees with a present one.
bool SamePosition(const std::optional<Position>& a, const std::optional<Position>& b) {
    if (!a || !b) return !a && !b;
    // Seconds are stored to 1/1000 or finer: 1e-6 degrees is well inside the record.
    if (std::fabs(a->latitude - b->latitude) > 1e-6) return false;
    if (std::fabs(a->longitude - b->longitude) > 1e-6) return false;
    if (a->altitude.has_value() != b->altitude.has_value()) return false;
    // The line before has made sure that both altitudes are set or both unset, so testing a alone
    // is enough before reading b. Set altitudes must lie less than a millimetre apart.
    return !a->altitude || std::fabs(*a->altitude - *b->altitude) < 1e-3;
}

// The text is a clock reading without a zone, taken as UTC, so it compares directly with the
// policy's seconds of the same reading. Missing or malformed text gives no value. The double is
// there only to share the optional type that Show and the comparison use.
std::optional<double> ExpectedCapture(const json& j) {
    const auto text = JsonText(j, "ExifIFD:DateTimeOriginal");
    if (!text) return std::nullopt;
    const auto seconds = SecondsOfExifText(*text);
    return seconds ? std::optional<double>(static_cast<double>(*seconds)) : std::nullopt;
}

// The EXIF orientation codes as the angle the record carries; mirrored codes have no angle.
std::optional<double> ExpectedRotation(const json& j) {
    const auto code = JsonNumber(j, "IFD0:Orientation");
    if (!code) return std::nullopt;
    // Codes 2, 4, 5 and 7 are the mirrored ones and fall to the default, as does a number outside
    // 1 to 8. The result is then unset, not 0, so the policy must give no rotation for such a file
    // either.
    switch (static_cast<int>(*code)) {
        case 1:
            return 0;
        case 3:
            return 180;
        case 6:
            return 90;
        case 8:
            return 270;
        default:
            return std::nullopt;
    }
}

// Whether the first source of the list is an IFD0 tag.
bool ListTakesIfd0First(const meridel::tables::RuleRecord* list) {
    // The walk relies on the list ending with kOpEndList; a null list skips the loop and gives
    // false. The first source that has a path decides the answer, and later ones are not looked
    // at.
    for (const auto* r = list; r != nullptr && r->opcode != meridel::tables::kOpEndList; ++r)
        if (r->opcode == meridel::tables::kOpSource && r->path != nullptr)
            return std::u16string_view(r->path).find(u"/$(IFD)/") != std::u16string_view::npos;
    return false;
}

// The image size in the order of the list the format takes: the JPEG frame first for JPEG,
// then the EXIF pixel dimensions and the IFD0 size; raw formats take IFD0 before EXIF.
std::optional<Dimensions> ExpectedImageSize(const json& j, std::uint32_t format) {
    std::vector<std::pair<const char*, const char*>> order;
    // The order is read from the policy's own rule table instead of from the file type, so the
    // expectation follows the list the format really uses. The loop below takes the first usable
    // entry, which makes the order of the pairs matter.
    if (ListTakesIfd0First(meridel_test::ListFor(0x80000005, format))) {
        order = {{"IFD0:ImageWidth", "IFD0:ImageHeight"},
                 {"ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"}};
    } else {
        if (JsonText(j, "File:FileType").value_or("") == "JPEG")
            order.push_back({"File:ImageWidth", "File:ImageHeight"});
        order.push_back({"ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"});
        order.push_back({"InteropIFD:RelatedImageWidth", "InteropIFD:RelatedImageHeight"});
        order.push_back({"IFD0:ImageWidth", "IFD0:ImageHeight"});
        // exiftool names the first IFD's size File:ImageWidth when that IFD is not the main
        // image (a DNG whose IFD0 is a reduced-resolution copy).
        order.push_back({"File:ImageWidth", "File:ImageHeight"});
    }
    // Width and height are searched for separately, so they can come from different pairs. A value
    // above 65535 is passed over: with a first width of 70000 and a next one of 6000, the width is
    // 6000, while the height may still come from the first pair.
    Dimensions d;
    bool haveWidth = false, haveHeight = false;
    for (const auto& [w, h] : order) {
        if (!haveWidth) {
            if (const auto v = JsonNumber(j, w); v && *v <= 65535) {
                d.width = static_cast<std::uint32_t>(*v);
                haveWidth = true;
            }
        }
        if (!haveHeight) {
            if (const auto v = JsonNumber(j, h); v && *v <= 65535) {
                d.height = static_cast<std::uint32_t>(*v);
                haveHeight = true;
            }
        }
    }
    // One side is enough for a result, and the other then stays 0: a file with only a width of
    // 4000 is expected as 4000x0.
    if (!haveWidth && !haveHeight) return std::nullopt;
    return d;
}

std::optional<std::vector<std::string>> ExpectedKeywords(const json& j) {
    // The key is looked for first so that a file without the tag gives an unset value, which is
    // not equal to an empty list.
    if (j.find("XMP-dc:Subject") == j.end()) return std::nullopt;
    return JsonTexts(j, "XMP-dc:Subject");
}

std::optional<std::string> ExpectedDescription(const json& j) {
    return JsonText(j, "XMP-dc:Description");
}

std::optional<Regions> ExpectedRegions(const json& j) {
    const auto info = j.find("XMP-mwg-rs:RegionInfo");
    // Without a region structure the value is unset. Once the structure exists, a result comes
    // back even if its parts are missing: the applied size is then 0x0 and the list empty.
    if (info == j.end() || !info->is_object()) return std::nullopt;
    Regions r;
    if (const auto dims = info->find("AppliedToDimensions"); dims != info->end()) {
        r.appliedWidth = static_cast<std::uint32_t>(JsonNumber(*dims, "W").value_or(0));
        r.appliedHeight = static_cast<std::uint32_t>(JsonNumber(*dims, "H").value_or(0));
    }
    if (const auto list = info->find("RegionList"); list != info->end() && list->is_array()) {
        for (const json& item : *list) {
            Region g;
            // A region without an area is still added, with zeros for its place and size, so that
            // the number and order of the regions stay as exiftool gives them.
            if (const auto area = item.find("Area"); area != item.end()) {
                g.x = JsonNumber(*area, "X").value_or(0);
                g.y = JsonNumber(*area, "Y").value_or(0);
                g.w = JsonNumber(*area, "W").value_or(0);
                g.h = JsonNumber(*area, "H").value_or(0);
            }
            const std::string type = JsonText(item, "Type").value_or("Face");
            // The codes are those of Region::type. A missing type and an unknown one both end as
            // 0, Face.
            g.type = type == "Pet" ? 1 : type == "Focus" ? 2 : type == "BarCode" ? 3 : 0;
            g.name = JsonText(item, "Name").value_or("");
            r.list.push_back(g);
        }
    }
    return r;
}

bool SameRegions(const std::optional<Regions>& a, const std::optional<Regions>& b) {
    if (!a || !b) return !a && !b;
    if (a->appliedWidth != b->appliedWidth || a->appliedHeight != b->appliedHeight) return false;
    // Equal lengths must be settled before the loop, which uses one index for both lists. Regions
    // are compared in pairs by position, so the same regions in another order do not agree.
    if (a->list.size() != b->list.size()) return false;
    for (std::size_t i = 0; i < a->list.size(); ++i) {
        const Region& x = a->list[i];
        const Region& y = b->list[i];
        // The record holds 32-bit floats.
        for (const auto& [p, q] : {std::pair{x.x, y.x}, {x.y, y.y}, {x.w, y.w}, {x.h, y.h}})
            if (std::fabs(p - q) > 1e-5) return false;
        if (x.type != y.type || x.name != y.name) return false;
    }
    return true;
}

// The body serial number, else a maker note's (a number there, which the record holds as the
// maker prints it, with leading zeros).
std::optional<std::string> ExpectedSerial(const json& j) {
    if (auto body = JsonText(j, "ExifIFD:SerialNumber")) return body;
    // Looks through the tags of all groups for one named exactly SerialNumber after the first
    // colon; a longer name that merely ends in it does not match. The first match that yields text
    // wins.
    for (const auto& [key, value] : j.items()) {
        const std::size_t colon = key.find(':');
        if (colon != std::string::npos && key.substr(colon + 1) == "SerialNumber")
            if (auto text = JsonText(j, key)) return text;
    }
    return std::nullopt;
}

// An exact match is tried first. Otherwise two all-digit texts are compared as numbers, so
// "0012345" agrees with "12345", while "A012" and "A12" stay different. With no expected serial
// the answer is false, so a serial that only the policy gives is reported.
bool SameSerial(const std::optional<std::string>& expected, const std::string& got) {
    if (!expected) return false;
    if (*expected == got) return true;
    const auto digitsOnly = [](const std::string& t) {
        // The empty text is ruled out here because std::stoull throws when it finds no digits.
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    return digitsOnly(*expected) && digitsOnly(got) && std::stoull(*expected) == std::stoull(got);
}

// exiftool drops the blanks that pad a text tag; the record keeps the stored text.
std::optional<std::string> TrimmedEnd(std::optional<std::string> text) {
    // Only the end is trimmed; blanks at the front or inside count in the comparison. A text made
    // of nothing but blanks becomes empty but stays set.
    if (text)
        while (!text->empty() && (text->back() == ' ' || text->back() == '\0'))
            text->pop_back();
    return text;
}

class StillValuesOracle : public meridel_test::LeakCheckedTest {};

TEST_F(StillValuesOracle, PolicyEncodesAgreeWithExiftoolOnEveryStill) {
    MERIDEL_REQUIRE_TOOL("exiftool");
    MERIDEL_REQUIRE_TOOL("identify");
    std::vector<fs::path> files = SampleStills();
    if (HaveCorpus()) {
        for (const fs::path& p : CorpusStills())
            files.push_back(p);
    } else {
        std::cout << "[ NOTE ] ../shared/corpus is missing: checking the project's samples only\n";
    }
    // Guards against a wrong or empty samples folder, with which the loop below would have little
    // or nothing to compare.
    ASSERT_GE(files.size(), 5u) << "no still images found under " << SamplesDir();
    // The results are matched to the files by index in the loop below, so the list must not be
    // changed or reordered from here on.
    const std::vector<json> tool = meridel_test::ExiftoolJson(files);
    const std::vector<std::optional<meridel_test::Size>> thumbs =
        meridel_test::ThumbnailSizes(files);
    const meridel_test::PolicyCaller policy;

    // A file that fails to open goes into none of these counts. The excused count is of fields,
    // not files, so one still can add several.
    std::size_t checked = 0, notYet = 0, excused = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        SCOPED_TRACE(name);
        ASSERT_FALSE(tool[i].empty()) << "exiftool gave nothing for " << files[i];
        std::string error;
        bool unsupported = false;
        auto file = OpenFile(files[i], &error, &unsupported);
        // Must come before the null test: an unsupported format also returns nullptr, and would
        // otherwise be judged as a file that fails to open.
        if (unsupported) {
            ++notYet;
            continue;
        }
        if (!file) {
            // Only a file exiftool cannot read either may fail to open.
            EXPECT_TRUE(tool[i].contains("ExifTool:Error")) << name << " does not open: " << error;
            // Even an expected failure must name the file in its message, so that whoever reads it
            // can tell which one was meant.
            EXPECT_NE(error.find(name), std::string::npos) << "message names no file: " << error;
            continue;
        }
        ++checked;
        const PolicyView got = ReadThroughPolicy(policy, file->Metadata());
        const json& j = tool[i];

        // Every field ends here. A difference is excused by file name and field name together,
        // whatever the values are, so the field strings used below must be the ones the by-design
        // list is asked for. ADD_FAILURE does not stop the test, so one run reports all differing
        // fields of all files.
        const auto check = [&](const char* field, bool same, const std::string& expected,
                               const std::string& actual) {
            if (same) return;
            if (const ByDesign* row = ByDesignDifference(name, field)) {
                ++excused;
                (void)row;
                return;
            }
            ADD_FAILURE() << name << ": " << field << ": exiftool " << expected << ", policy "
                          << actual;
        };

        const auto position = ExpectedPosition(j);
        check("gps", SamePosition(got.gps, position), Show(position), Show(got.gps));

        const auto capture = ExpectedCapture(j);
        // Brought to the same optional type as the expected value, so that == covers every case:
        // both unset are equal, one unset is not, and two set ones compare by number.
        const std::optional<double> gotCapture =
            got.capture ? std::optional<double>(static_cast<double>(*got.capture)) : std::nullopt;
        check("capture", capture == gotCapture, Show(capture), Show(gotCapture));

        const auto rotation = ExpectedRotation(j);
        const std::optional<double> gotRotation =
            got.rotation ? std::optional<double>(*got.rotation) : std::nullopt;
        check("rotation", rotation == gotRotation, Show(rotation), Show(gotRotation));

        const auto image = ExpectedImageSize(j, file->Format());
        // The presence test comes first and cuts the expression short, so got.image is read only
        // when both sides have a size.
        const bool sameImage =
            image.has_value() == got.image.has_value() &&
            (!image || (image->width == got.image->width && image->height == got.image->height));
        check("image", sameImage, Show(image), Show(got.image));

        std::optional<Dimensions> thumb;
        if (thumbs[i])
            thumb = Dimensions{static_cast<std::uint32_t>(thumbs[i]->width),
                               static_cast<std::uint32_t>(thumbs[i]->height)};
        const bool sameThumb = thumb.has_value() == got.thumbnail.has_value() &&
                               (!thumb || (thumb->width == got.thumbnail->width &&
                                           thumb->height == got.thumbnail->height));
        check("thumbnail", sameThumb, Show(thumb), Show(got.thumbnail));

        const auto rating = JsonNumber(j, "XMP-xmp:Rating");
        const std::optional<double> gotRating =
            got.rating ? std::optional<double>(*got.rating) : std::nullopt;
        // The record holds a 32-bit float, so a rating such as 3.3 comes back about 0.00000005
        // off; the tolerance absorbs that but no real change of rating.
        check("rating",
              rating.has_value() == gotRating.has_value() &&
                  (!rating || std::fabs(*rating - *gotRating) < 1e-6),
              Show(rating), Show(gotRating));

        const auto keywords = ExpectedKeywords(j);
        // The keywords must agree in number, order and exact spelling.
        check("keywords", keywords == got.keywords, Show(keywords), Show(got.keywords));

        const auto description = ExpectedDescription(j);
        check("description", description == got.description, Show(description),
              Show(got.description));

        const auto regions = ExpectedRegions(j);
        check("regions", SameRegions(regions, got.regions), Show(regions), Show(got.regions));

        const auto make = JsonText(j, "IFD0:Make");
        // Only the policy's text is trimmed for the comparison. The message shows it untrimmed, so
        // the stored padding can be seen when the values differ.
        check("make", make == TrimmedEnd(got.make), Show(make), Show(got.make));
        const auto model = JsonText(j, "IFD0:Model");
        check("model", model == TrimmedEnd(got.model), Show(model), Show(got.model));

        // The serial record is made only for the cameras whose maker note the rules know (see
        // docs/oracles.md); where it is made it must be the camera's serial number.
        const auto serial = ExpectedSerial(j);
        // This check works in one direction: no serial from the policy passes even if exiftool
        // shows one, but a serial that is given must match.
        check("serial", !got.serial || SameSerial(serial, *got.serial), Show(serial),
              Show(got.serial));
    }
    std::cout << "[ NOTE ] " << checked << " stills compared, " << excused
              << " by-design differences, " << notYet << " of formats whose host has not landed\n";
    // If every file were skipped or failed to open as expected, no field would have been compared
    // and the test would otherwise pass.
    EXPECT_GT(checked, 0u) << "no still image opened through the file host";
}

}  // namespace
}  // namespace meridel_oracle
