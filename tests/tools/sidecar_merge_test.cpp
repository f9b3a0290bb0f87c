// A file's report merged with its sidecar's (the sidecar wins for the facts it holds, keys that
// belong together travel together, the file keeps its own geometry), and set requests for a
// sidecar whose relative edits start from the file's values.
#include <gtest/gtest.h>

#include "meridel_report/report.h"

namespace {

using ipReportNs::Json;

Json FileReport() {
    return Json::parse(R"({"file":"IMG.CR2","ok":true,"error":null,"format":"0x30B",
        "format_name":"CR2 raw","gps":{"latitude":1.0,"longitude":2.0},
        "capture_time":"2020-01-01T10:00:00","capture_time_utc":"2020-01-01T09:00:00Z",
        "orientation":6,"rotation":90,"width":3000,"height":2000,"thumbnail":{"width":160,"height":120},
        "rating":3.0,"keywords":["a","b"],"description":"from the file","regions":[],
        "make":"Canon","owner":null,"records":{"rating":{"stars":3}}})");
}

Json SidecarReport() {
    return Json::parse(R"({"file":"IMG.xmp","ok":true,"error":null,"format":"0x30F",
        "format_name":"XMP sidecar","gps":null,"capture_time":"2021-05-05T12:00:00",
        "orientation":null,"rotation":null,"width":10,"height":10,"thumbnail":null,
        "rating":1.0,"keywords":[],"description":"","regions":[{"name":"Ann"}],
        "make":null,"owner":"Bo","records":{}})");
}

TEST(SidecarMerge, TheSidecarWinsForWhatItHolds) {
    const Json merged = ipReportNs::MergeSidecarReport(FileReport(), SidecarReport(), "IMG.xmp");
    const struct {
        const char* key;
        Json value;
        Json source;  // null: no source listed (no value)
    } cases[] = {
        {"rating", 1.0, "IMG.xmp"},
        {"regions", Json::parse(R"([{"name":"Ann"}])"), "IMG.xmp"},
        {"owner", "Bo", "IMG.xmp"},
        // Empty or null in the sidecar: the file's value.
        {"keywords", Json::parse(R"(["a","b"])"), "file"},
        {"description", "from the file", "file"},
        {"gps", Json::parse(R"({"latitude":1.0,"longitude":2.0})"), "file"},
        {"orientation", 6, "file"},
        {"rotation", 90, "file"},
        {"make", "Canon", "file"},
        // The capture time brings its group: the file's UTC time belongs to the file's reading.
        {"capture_time", "2021-05-05T12:00:00", "IMG.xmp"},
        {"capture_time_utc", nullptr, nullptr},
        // What only the file's bytes say stays the file's, with no source listed.
        {"file", "IMG.CR2", nullptr},
        {"format_name", "CR2 raw", nullptr},
        {"width", 3000, nullptr},
        {"thumbnail", Json::parse(R"({"width":160,"height":120})"), nullptr},
        {"records", Json::parse(R"({"rating":{"stars":3}})"), nullptr},
    };
    ASSERT_TRUE(merged.contains("sources"));
    const Json& sources = merged["sources"];
    for (const auto& c : cases) {
        EXPECT_EQ(merged[c.key], c.value) << c.key;
        if (c.source.is_null())
            EXPECT_FALSE(sources.contains(c.key)) << c.key;
        else
            EXPECT_EQ(sources.value(c.key, Json()), c.source) << c.key;
    }
    // The file's keys in their order, sources last.
    std::vector<std::string> keys, want;
    for (auto it = merged.begin(); it != merged.end(); ++it)
        keys.push_back(it.key());
    const Json file = FileReport();
    for (auto it = file.begin(); it != file.end(); ++it)
        want.push_back(it.key());
    want.push_back("sources");
    EXPECT_EQ(keys, want);
}

TEST(SidecarMerge, AFailedSidecarOrFileChangesNoValue) {
    const Json broken = ipReportNs::FailedReport("IMG.xmp", "IMG.xmp: not an XMP packet");
    Json merged = ipReportNs::MergeSidecarReport(FileReport(), broken, "IMG.xmp");
    EXPECT_EQ(merged["sources"]["error"], "IMG.xmp: not an XMP packet");
    merged.erase("sources");
    EXPECT_EQ(merged, FileReport());

    const Json failedFile = ipReportNs::FailedReport("IMG.CR2", "IMG.CR2: truncated");
    EXPECT_EQ(ipReportNs::MergeSidecarReport(failedFile, SidecarReport(), "IMG.xmp"), failedFile);
}

TEST(SidecarSetRequest, RelativeEditsStartFromTheFileWhereTheSidecarHasNoValue) {
    const Json file = Json::parse(R"({"keywords":["a","b"],"capture_time":"2020-01-01T23:30:00"})");
    const Json withKeywords = Json::parse(R"({"keywords":["s"],"capture_time":null})");
    const Json withTime = Json::parse(R"({"keywords":[],"capture_time":"2021-01-01T00:00:00"})");
    const Json none;  // no sidecar yet

    ipReportNs::SetRequest add;
    add.addKeywords = {"c"};
    EXPECT_EQ(ipReportNs::SidecarSetRequest(add, file, none).keywords,
              (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(ipReportNs::SidecarSetRequest(add, file, withKeywords).keywords);
    ipReportNs::SetRequest replace = add;
    replace.keywords = std::vector<std::string>{"x"};
    EXPECT_EQ(ipReportNs::SidecarSetRequest(replace, file, none).keywords,
              (std::vector<std::string>{"x"}));

    ipReportNs::SetRequest shift;
    shift.shiftSeconds = 3600;
    const ipReportNs::SetRequest moved = ipReportNs::SidecarSetRequest(shift, file, withKeywords);
    EXPECT_EQ(moved.captureTime, "2020-01-02T00:30:00");
    EXPECT_FALSE(moved.shiftSeconds);
    // The sidecar's own time is shifted where it is; a file without one gives nothing to start
    // from.
    const ipReportNs::SetRequest own = ipReportNs::SidecarSetRequest(shift, file, withTime);
    EXPECT_EQ(own.shiftSeconds, 3600);
    EXPECT_FALSE(own.captureTime);
    const ipReportNs::SetRequest timeless =
        ipReportNs::SidecarSetRequest(shift, Json::parse(R"({"capture_time":null})"), none);
    EXPECT_EQ(timeless.shiftSeconds, 3600);
    EXPECT_FALSE(timeless.captureTime);
}

}  // namespace
