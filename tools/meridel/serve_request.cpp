/*
 * Turns one JSON request line into the command line of a single run, and shapes the JSON lines
 * that answer it. A static table of commands and options drives the check: ReadServeRequest finds
 * the command, passes the other members through OptionText and assembles argv, which
 * RequestPayload packs and PayloadArguments unpacks. The same pass keeps the id, path, output,
 * dry-run flag and failure form in the request, so that LostResponse can later write a failed line
 * from the request alone.
 */
#include "serve_request.h"

namespace meridel_tool {
namespace {

using ipReportNs::Json;

// ---- what a request may hold -----------------------------------------------------------------

enum class ValueKind { Text, Number, Flag, List };

struct FieldShape {
    // Must be spelled with underscores here: the request's key is normalised before the
    // comparison, so an entry with a dash would match nothing.
    const char* field;   // the request's key (dashes and underscores alike)
    const char* option;  // the command's option
    ValueKind kind;
};

struct CommandShape {
    const char* name;
    std::vector<FieldShape> fields;
    bool source;  // copy-metadata: "source" before the path
    FailureForm failure;
};

const std::vector<FieldShape>& WriteFields() {
    static const std::vector<FieldShape> fields = {
        {"output", "--output", ValueKind::Text},
        {"in_place", "--in-place", ValueKind::Flag},
        {"dry_run", "--dry-run", ValueKind::Flag},
        {"keep_time", "--keep-time", ValueKind::Flag},
    };
    return fields;
}

// Takes the list by value and appends the shared write options, so a command's own options come
// first: strip ends up with only, sidecar, sidecar_name, output, in_place, dry_run, keep_time.
std::vector<FieldShape> WithWrite(std::vector<FieldShape> own) {
    own.insert(own.end(), WriteFields().begin(), WriteFields().end());
    return own;
}

const std::vector<CommandShape>& Commands() {
    // Built on the first call and not changed afterwards, which keeps the pointers that
    // ReadServeRequest takes into it valid.
    static const std::vector<CommandShape> commands = {
        {"info",
         {{"all", "--all", ValueKind::Flag},
          {"tz", "--tz", ValueKind::Text},
          {"movie_times", "--movie-times", ValueKind::Text},
          {"no_sidecar", "--no-sidecar", ValueKind::Flag}},
         false,
         FailureForm::Info},
        {"check-format", {}, false, FailureForm::CheckFormat},
        {"set",
         WithWrite({{"gps", "--gps", ValueKind::List},
                    {"capture_time", "--capture-time", ValueKind::Text},
                    {"rating", "--rating", ValueKind::Number},
                    {"description", "--description", ValueKind::Text},
                    {"keywords", "--keywords", ValueKind::List},
                    {"orientation", "--orientation", ValueKind::Number},
                    {"shift", "--shift", ValueKind::Text},
                    {"shift_modify", "--shift-modify", ValueKind::Flag},
                    {"gps_time", "--gps-time", ValueKind::Text},
                    {"direction", "--direction", ValueKind::Number},
                    {"tz", "--tz", ValueKind::Text},
                    {"movie_times", "--movie-times", ValueKind::Text},
                    {"sidecar", "--sidecar", ValueKind::Flag},
                    {"sidecar_name", "--sidecar-name", ValueKind::Text}}),
         false, FailureForm::Edit},
        {"strip",
         WithWrite({{"only", "--only", ValueKind::List},
                    {"sidecar", "--sidecar", ValueKind::Flag},
                    {"sidecar_name", "--sidecar-name", ValueKind::Text}}),
         false, FailureForm::Edit},
        {"copy-metadata", WithWrite({}), true, FailureForm::Edit},
        {"reconcile", WithWrite({{"flags", "--flags", ValueKind::Number}}), false,
         FailureForm::Edit},
    };
    return commands;
}

std::string CommandNames() {
    std::string names;
    for (const CommandShape& c : Commands())
        names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

// Lets "dry-run" and "dry_run" name the same option. Error messages for unknown options quote the
// raw key instead, as the client wrote it.
std::string Normalised(std::string key) {
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
}

// A JSON value as the option's text; false with *error when it is of the wrong kind.
bool OptionText(const FieldShape& f, const Json& value, std::string* text, std::string* error) {
    const std::string name = f.field;
    // Accepts a string as it stands or a number as its JSON text (5 gives "5"); booleans, null,
    // arrays and objects are refused. A Number option therefore also takes the string "5", and
    // whether such a string is numeric is not checked here.
    auto scalar = [&](const Json& v, std::string* out) {
        if (v.is_string()) {
            *out = v.get<std::string>();
            return true;
        }
        if (v.is_number()) {
            *out = v.dump();
            return true;
        }
        return false;
    };
    switch (f.kind) {
        case ValueKind::Flag:
            // A flag leaves *text alone: the caller reads the boolean from the value itself.
            if (!value.is_boolean()) break;
            return true;
        case ValueKind::Text:
            if (!value.is_string()) break;
            *text = value.get<std::string>();
            return true;
        case ValueKind::Number:
            if (scalar(value, text)) return true;
            break;
        case ValueKind::List:
            // Items are joined with commas, so [48.5, 2.25] becomes "48.5,2.25". An empty array
            // gives an empty text, which still reaches the command as "--option=".
            if (value.is_array()) {
                text->clear();
                for (const Json& item : value) {
                    std::string part;
                    if (!scalar(item, &part)) {
                        *error = "option '" + name + "' takes a list of texts or numbers";
                        return false;
                    }
                    *text += (text->empty() ? "" : ",") + part;
                }
                return true;
            }
            if (scalar(value, text)) return true;
            break;
    }
    // Indexed by the enum's value, so the order must follow ValueKind: Text, Number, Flag, List.
    static const char* const kinds[] = {"a text", "a number", "true or false", "a list or a text"};
    *error = "option '" + name + "' takes " + kinds[static_cast<int>(f.kind)];
    return false;
}

}  // namespace

// The path, output and dryRun fields are written only when the request has them, so the caller
// must pass a fresh ServeRequest or values of an earlier one would remain.
bool ReadServeRequest(const std::string& line, ServeRequest* request, std::string* error) {
    // With exceptions turned off, malformed text comes back as a discarded value, which is tested
    // before anything else is read.
    Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        *error = parsed.is_discarded() ? "the request is not JSON" : "the request is not an object";
        return false;
    }
    // Read before the command is checked, so that the errors below can still be answered under the
    // request's id.
    request->id = parsed.contains("id") ? parsed["id"] : Json();
    if (!parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        *error = "the request has no \"cmd\" (one of " + CommandNames() + ")";
        return false;
    }
    const std::string cmd = parsed["cmd"].get<std::string>();
    const CommandShape* command = nullptr;
    for (const CommandShape& c : Commands())
        if (cmd == c.name) command = &c;
    if (command == nullptr) {
        *error = "unknown command '" + cmd + "' (one of " + CommandNames() + ")";
        return false;
    }
    const CommandShape& shape = *command;
    request->failure = shape.failure;
    std::string source;
    std::vector<std::string> options;
    for (const auto& [rawKey, value] : parsed.items()) {
        const std::string key = Normalised(rawKey);
        if (key == "id" || key == "cmd") continue;
        // For a command that takes no source, "source" falls through to the option lookup and is
        // refused as unknown.
        if (key == "path" || (key == "source" && shape.source)) {
            if (!value.is_string() || value.get<std::string>().empty()) {
                *error = "\"" + key + "\" must be a non-empty text";
                return false;
            }
            (key == "path" ? request->path : source) = value.get<std::string>();
            continue;
        }
        const FieldShape* field = nullptr;
        for (const FieldShape& f : shape.fields)
            if (key == f.field) field = &f;
        if (field == nullptr) {
            *error = "unknown option '" + rawKey + "' for " + cmd;
            return false;
        }
        std::string text;
        if (!OptionText(*field, value, &text, error)) return false;
        if (field->kind == ValueKind::Flag) {
            // A false flag adds no argument, the same as leaving the member out.
            if (value.get<bool>()) options.emplace_back(field->option);
            if (key == "dry_run") request->dryRun = value.get<bool>();
            continue;
        }
        // Kept apart from argv for LostResponse, which reports it without parsing the command line
        // again.
        if (key == "output") request->output = text;
        // One argument "--option=value": a value that starts with a dash stays a value.
        options.push_back(std::string(field->option) + "=" + text);
    }
    // Tested after the loop because members may come in any order. An empty text was already
    // refused above, so an empty path here means that the member was absent.
    if (request->path.empty()) {
        *error = "the request has no \"path\"";
        return false;
    }
    if (shape.source && source.empty()) {
        *error = "copy-metadata needs \"source\"";
        return false;
    }
    // For example, cmd "set" with rating 5 and path "a.jpg" gives: meridel set --json --quiet
    // --rating=5 -- a.jpg
    request->argv = {"meridel", cmd, "--json", "--quiet"};
    request->argv.insert(request->argv.end(), options.begin(), options.end());
    // Paths after "--", so that no path is taken for an option.
    request->argv.emplace_back("--");
    if (shape.source) request->argv.push_back(source);
    request->argv.push_back(request->path);
    // The worker gets the arguments NUL-separated: a NUL inside a value would split it and let
    // its tail pass for an option of its own.
    for (const std::string& a : request->argv) {
        if (a.find('\0') != std::string::npos) {
            *error = "a value holds a NUL character";
            return false;
        }
    }
    return true;
}

// Each argument is ended by a NUL, not merely separated by one, so empty arguments survive even in
// last place: "a" and "" become a, NUL, NUL.
std::string RequestPayload(const std::vector<std::string>& argv) {
    std::string payload;
    for (const std::string& a : argv) {
        payload += a;
        payload.push_back('\0');
    }
    return payload;
}

std::vector<std::string> PayloadArguments(const std::string& payload) {
    std::vector<std::string> args;
    for (std::size_t at = 0; at < payload.size();) {
        // For a, NUL, NUL the first pass takes "a" and moves to 2, the second takes an empty text
        // and reaches the size, 3. A tail without a NUL is taken whole and ends the loop.
        const std::size_t end = payload.find('\0', at);
        args.push_back(payload.substr(at, end - at));
        at = end == std::string::npos ? payload.size() : end + 1;
    }
    return args;
}

// The line must be a bare object with no space or newline around it, because only its first
// character is dropped: id 7 and {"ok":true} give {"id":7,"ok":true}. The length test catches
// "{}", where a comma would have no member after it.
std::string ResponseWithId(const Json& id, const std::string& line) {
    // The line is the command's own JSON object; the id goes in front without parsing it again.
    std::string text = "{\"id\":" + id.dump();
    if (line.size() > 2)
        text += "," + line.substr(1);
    else
        text += "}";
    return text;
}

std::string ErrorResponse(const Json& id, const std::string& error) {
    Json response;
    response["id"] = id;
    response["ok"] = false;
    response["error"] = error;
    return response.dump();
}

// As the batch gives it for a file whose worker stopped.
std::string LostResponse(const ServeRequest& request, const std::string& why) {
    const std::string error = request.path + ": " + why;
    Json line;
    // Each case must leave an object in the line, since ResponseWithId splices the id in after its
    // opening brace.
    switch (request.failure) {
        case FailureForm::Info:
            line = ipReportNs::FailedReport(request.path, error);
            break;
        case FailureForm::CheckFormat:
            line = Json{{"file", request.path},   {"ok", false},       {"error", error},
                        {"error_code", "failed"}, {"format", nullptr}, {"result", nullptr}};
            break;
        case FailureForm::Edit: {
            ipReportNs::EditResult failed;
            ipReportNs::Fail(&failed, ipFilesNs::Status::Error(error));
            line = ipReportNs::ToJson(failed, request.path);
            // Both members are set from the request, as there is no result of a run to take them
            // from; output is null when none was asked.
            line["output"] = request.output.empty() ? Json() : Json(request.output);
            line["dry_run"] = request.dryRun;
            break;
        }
    }
    return ResponseWithId(request.id, line.dump());
}

// Joins the non-empty lines with "; ", so "meridel: a", a blank line and "meridel: b" become "a;
// b". Text with nothing left in it gets a fixed message, so the error is not empty.
std::string CommandMessage(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Searching backwards from position 0 tests only the start of the line; 9 is the length of
        // the prefix with its space.
        if (line.rfind("meridel: ", 0) == 0) line.erase(0, 9);
        if (!line.empty()) out += (out.empty() ? "" : "; ") + line;
        at = end + 1;
    }
    return out.empty() ? "the command failed without a message" : out;
}

}  // namespace meridel_tool
