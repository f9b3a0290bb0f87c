// The requests of `meridel serve`: a JSON line read and checked into the command line it runs,
// and the service's responses.
#pragma once

#include <string>
#include <vector>

#include "meridel_report/report.h"

namespace meridel_tool {

// The form of a request's failed line when its worker is lost: the command's own.
enum class FailureForm { Info, CheckFormat, Edit };

struct ServeRequest {
    ipReportNs::Json id;  // as given; null when the request has none
    FailureForm failure = FailureForm::Info;
    std::string path;
    std::string output;  // the "output" option, when given
    bool dryRun = false;
    std::vector<std::string> argv;  // the command line it runs, "meridel" first
};

// Reads and checks one request line; false with *error saying why it cannot run (request->id
// holds its id when that could be read).
bool ReadServeRequest(const std::string& line, ServeRequest* request, std::string* error);

// The argv as one payload for a worker, and back.
std::string RequestPayload(const std::vector<std::string>& argv);
std::vector<std::string> PayloadArguments(const std::string& payload);

// The response of a request that ran: the id, then the fields of the command's JSON line.
std::string ResponseWithId(const ipReportNs::Json& id, const std::string& line);
// {"id", "ok": false, "error"}: a request that could not run.
std::string ErrorResponse(const ipReportNs::Json& id, const std::string& error);
// The command's own failed line for a request whose worker was lost for `why`.
std::string LostResponse(const ServeRequest& request, const std::string& why);
// A command's messages on stderr as one error text, without the tool's prefix.
std::string CommandMessage(const std::string& text);

}  // namespace meridel_tool
