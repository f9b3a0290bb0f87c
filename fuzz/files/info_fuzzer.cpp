// The tool's whole `info` path on a fuzzed file: the first byte picks the name (as in
// file_load_fuzzer), the rest is the file. It is opened from memory through the file hosts, the
// report is built as `meridel info` builds it and serialised as the tool prints it (a report that
// cannot be printed, such as one holding text that is not UTF-8, is a fault). The strip's scan
// for private data runs over the same metadata and packet, as it does over a written result.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"
#include "meridel_report/report.h"

namespace {

const char* const kNames[] = {"fuzz.jpg", "fuzz.tif", "fuzz.dng", "fuzz.cr2",
                              "fuzz.nef", "fuzz.arw", "fuzz.rw2", "fuzz.xmp",
                              "fuzz.mov", "fuzz.mp4", "fuzz.3gp", "fuzz.m4v"};

const ipReportNs::Engine& SharedEngine() {
    static const ipReportNs::Engine engine;
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const ipReportNs::Engine& engine = SharedEngine();
    if (!engine.ok()) std::abort();
    std::string name = kNames[data[0] % (sizeof(kNames) / sizeof(kNames[0]))];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    std::string error;
    auto file = ipFilesNs::OpenMemory(std::move(bytes), name, {}, &error);
    ipReportNs::Json report =
        file ? ipReportNs::Info(engine, *file) : ipReportNs::FailedReport(name, error);
    if (!report.is_object()) std::abort();
    std::string printed = report.dump();  // throws on text the tool could not print
    if (printed.empty()) std::abort();
    if (file) {
        for (const std::string& line : ipReportNs::PrivateLeft(*file->Metadata(), {}, true))
            if (line.empty()) std::abort();
    }
    return 0;
}
