// Request lines of the stay-open service: any bytes are refused with a reason or read into a
// command line that survives the trip to a worker unchanged, with the file after "--"; every
// response built from them is one line of JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "serve_request.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool OneJsonLine(const std::string& text) {
    return text.find('\n') == std::string::npos &&
           !ipReportNs::Json::parse(text, nullptr, false).is_discarded();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace meridel_tool;
    const std::string line(reinterpret_cast<const char*>(data), size);
    ServeRequest request;
    std::string error;
    if (!ReadServeRequest(line, &request, &error)) {
        Check(!error.empty());
        Check(OneJsonLine(ErrorResponse(request.id, error)));
        return 0;
    }
    Check(request.argv.size() >= 6 && request.argv.back() == request.path);
    Check(PayloadArguments(RequestPayload(request.argv)) == request.argv);
    Check(OneJsonLine(LostResponse(request, "the worker running it stopped")));
    Check(OneJsonLine(ResponseWithId(request.id, "{\"ok\":true}")));
    return 0;
}
