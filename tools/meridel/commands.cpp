/*
 * Calls the policy for one operation on a fixture and shows the result, the record bytes and what
 * changed in the metadata. Encode, decode and remove share RunPhase, which compares the properties
 * before and after the call and passes the findings to PrintRecord, PrintChanges and Finish. With
 * JSON these fill one object that Finish prints last; as text they print at once. RunOps lists the
 * built-in dispatch table, and RunExamples tries the table's operations on the .json fixtures of a
 * folder.
 */
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "meridel/records/rule_table.h"
#include "meridel_report/report.h"
#include "output.h"
#include "record_text.h"
#include "session.h"
#include "table_text.h"

namespace meridel_tool {

namespace {
// An operation may stand in several entries, so code that wants each operation once has to filter,
// as RunExamples does.
const meridel::tables::DispatchEntries kTable = meridel::tables::BuiltInDispatchTable();
}  // namespace
namespace {

using ipHostNs::MetadataObject;

std::string Describe(MetadataObject* m) {
    return "format " + Hex(m->GetFormat(), 3) + ", sub-key " + Hex(m->GetSubKey());
}

// The fields are gathered before the output form is chosen, so text and JSON show the same ones.
// In text mode out is not touched.
void PrintRecord(std::uint32_t op, ipHostNs::BinaryRecord* record, bool json, JsonObject* out) {
    const std::vector<std::uint8_t>& bytes = record->Bytes();
    std::vector<Field> fields;
    // The two leading words are shown only when all eight bytes are there; a shorter record still
    // gets its size and hex.
    if (bytes.size() >= 8) {
        // Reads little-endian whatever the host's byte order: 10 01 00 00 in hex gives 0x110, or
        // 272. The top byte is cast before its shift, since a plain byte is promoted to a signed
        // int and 0x80 or more would reach the sign bit.
        auto u32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                              static_cast<std::uint32_t>(bytes[at + 3]) << 24);
        };
        fields.push_back({"valid", std::to_string(u32(0))});
        fields.push_back({"payload length", std::to_string(u32(4))});
    }
    // A printer is promised just one byte or more, so it has to check the size itself before
    // reading further.
    if (RecordPrinter printer = FindPrinter(op); printer != nullptr && !bytes.empty()) {
        for (Field& f : printer(op, bytes.data(), bytes.size()))
            fields.push_back(std::move(f));
    }
    if (json) {
        JsonObject record_json;
        record_json.addNumber("size", static_cast<long long>(bytes.size()));
        record_json.addString("hex", HexBytes(bytes));
        JsonObject fields_json;
        for (const Field& f : fields)
            fields_json.addString(f.name, f.value);
        record_json.add("fields", fields_json.str());
        out->add("record", record_json.str());
        return;
    }
    std::printf("record (%zu bytes): %s\n", bytes.size(), HexBytes(bytes).c_str());
    for (const Field& f : fields)
        std::printf("  %s: %s\n", f.name.c_str(), f.value.c_str());
}

// JSON leaves out an empty before or after and gives an empty array when nothing changed. Text
// chooses the line by kind, and any kind besides "added" and "removed" is shown as old -> new.
void PrintChanges(const std::vector<MetadataChange>& changes, bool json, JsonObject* out) {
    if (json) {
        std::vector<std::string> items;
        for (const MetadataChange& c : changes) {
            JsonObject item;
            item.addString("kind", c.kind).addString("path", c.path);
            if (!c.before.empty()) item.addString("before", c.before);
            if (!c.after.empty()) item.addString("after", c.after);
            items.push_back(item.str());
        }
        out->add("changes", JsonArray(items));
        return;
    }
    if (changes.empty()) {
        std::printf("metadata: unchanged\n");
        return;
    }
    std::printf("metadata:\n");
    for (const MetadataChange& c : changes) {
        if (c.kind == "added") {
            std::printf("  + %s = %s\n", c.path.c_str(), c.after.c_str());
        } else if (c.kind == "removed") {
            std::printf("  - %s (was %s)\n", c.path.c_str(), c.before.c_str());
        } else {
            std::printf("  ~ %s: %s -> %s\n", c.path.c_str(), c.before.c_str(), c.after.c_str());
        }
    }
}

// Prints the collected JSON object, so everything must have been added to it by now. The exit code
// follows the library's result alone.
int Finish(CipResult rc, bool json, JsonObject& out) {
    if (json) std::printf("%s\n", out.str().c_str());
    return CipFailed(rc) ? kExitLibraryFailure : kExitOk;
}

int Usage(const char* what) {
    std::fprintf(stderr, "meridel: usage: meridel %s\n", what);
    return kExitUsage;
}

enum class Phase { Encode, Decode, Remove };

// The arguments are checked before the session is opened, so a wrong count, an unknown operation
// or an unreadable RECORD ends with the usage code without loading a fixture.
int RunPhase(const Options& options, Phase phase) {
    const std::size_t need = phase == Phase::Decode ? 3 : 2;
    const char* usage = phase == Phase::Encode   ? "encode OP FIXTURE"
                        : phase == Phase::Decode ? "decode OP FIXTURE RECORD"
                                                 : "remove OP FIXTURE";
    if (options.args.size() != need) return Usage(usage);
    const std::optional<std::uint32_t> named = ipReportNs::OperationByName(options.args[0]);
    if (!named) return Usage(usage);
    const std::uint32_t op = *named;
    std::vector<std::uint8_t> input;
    if (phase == Phase::Decode && !ParseRecordArgument(options.args[2], &input)) {
        std::fprintf(stderr, "meridel: RECORD is neither hex text nor a readable file\n");
        return kExitUsage;
    }
    Session session;
    if (!session.ok()) return kExitUsage;
    MetadataObject* metadata = session.Load(options.args[1]);
    if (metadata == nullptr) return kExitUsage;
    // Decode reads its input from this record and encode fills it; remove takes no record, so it
    // stays unused there and is not printed.
    ipCOMNs::ComPtr<ipHostNs::BinaryRecord> record =
        ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
    if (phase == Phase::Decode) record->Assign(input);

    // Must be read before the call, which works on this same metadata object; afterwards there
    // would be nothing to compare with.
    const auto before = metadata->Properties();
    CipResult rc = 0;
    const char* verb = "encode";
    switch (phase) {
        case Phase::Encode:
            rc = session.policy()->Encode(op, metadata, record.get());
            break;
        case Phase::Decode:
            verb = "decode";
            rc = session.policy()->Decode(op, metadata, record.get());
            break;
        case Phase::Remove:
            verb = "remove";
            rc = session.policy()->Remove(op, metadata);
            break;
    }
    // Worked out whatever the result was, so changes made before a failure show up too.
    const auto changes = Diff(before, metadata->Properties());

    JsonObject out;
    if (options.json) {
        out.addString("operation", Hex(op, 8)).addString("name", OperationName(op));
        out.addString("phase", verb);
        out.addString("fixture", options.args[1]).addString("result", ResultText(rc));
    } else {
        std::printf("%s %s %s on %s (%s)\n", verb, Hex(op, 8).c_str(),
                    ipReportNs::OperationName(op).c_str(), options.args[1].c_str(),
                    Describe(metadata).c_str());
        std::printf("result: %s\n", ResultText(rc).c_str());
    }
    if (phase != Phase::Remove) PrintRecord(op, record.get(), options.json, &out);
    PrintChanges(changes, options.json, &out);
    // A failed write returns the usage code whatever the library answered, and does so before
    // Finish.
    if (phase == Phase::Encode && !options.out.empty()) {
        const std::vector<std::uint8_t>& bytes = record->Bytes();
        std::string error;
        if (!WriteImageBytesIfAsked(op, bytes.data(), bytes.size(), options.out, &error)) {
            std::fprintf(stderr, "meridel: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    return Finish(rc, options.json, out);
}

}  // namespace

// Markdown wins when both output flags are set. Rows that share a list print the same list number.
int RunOps(const Options& options) {
    if (options.markdown) return RunOpsMarkdown();
    const auto numbers = NumberLists().numbers;
    if (options.json) {
        std::vector<std::string> items;
        for (std::size_t i = 0; i < kTable.size(); ++i) {
            const auto& e = kTable[i];
            JsonObject item;
            item.addString("operation", Hex(e.operation, 8))
                .addString("name", OperationName(e.operation))
                .addString("format", FormatNotation(e));
            item.addNumber("list", numbers.at(e.list))
                .addString("phases", ListPhaseLetters(e.list));
            items.push_back(item.str());
        }
        std::printf("%s\n", JsonArray(items).c_str());
        return kExitOk;
    }
    // The widths are minimums: a longer name pushes the later columns to the right and is not cut.
    const char* row = "%-12s %-28s %-32s list %-4d %s\n";
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const auto& e = kTable[i];
        std::printf(row, Hex(e.operation, 8).c_str(), OperationName(e.operation).c_str(),
                    FormatNotation(e).c_str(), numbers.at(e.list),
                    ListPhaseLetters(e.list).c_str());
    }
    return kExitOk;
}

int RunEncode(const Options& options) {
    return RunPhase(options, Phase::Encode);
}
int RunDecode(const Options& options) {
    return RunPhase(options, Phase::Decode);
}
int RunRemove(const Options& options) {
    return RunPhase(options, Phase::Remove);
}

int RunExamples(const Options& options) {
    if (options.args.size() != 1) return Usage("examples DIR");
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields an empty iteration and no
    // exception, which is why ec is tested after the loop. The extension must be exactly .json in
    // lower case.
    for (const auto& item : std::filesystem::directory_iterator(options.args[0], ec)) {
        if (item.path().extension() == ".json") files.push_back(item.path());
    }
    if (ec) {
        std::fprintf(stderr, "meridel: cannot read %s\n", options.args[0].c_str());
        return kExitUsage;
    }
    // Directory order is unspecified; sorting keeps the output the same from run to run.
    std::sort(files.begin(), files.end());
    Session session;
    if (!session.ok()) return kExitUsage;
    int failures = 0;
    for (const auto& file : files) {
        MetadataObject* metadata = session.Load(file.string());
        // One fixture that does not load ends the whole run, leaving out the summary line.
        if (metadata == nullptr) return kExitUsage;
        std::printf("== %s (%s): check-format %s\n", file.filename().string().c_str(),
                    Describe(metadata).c_str(),
                    ResultText(session.policy()->CheckFormat(metadata)).c_str());
        // Every operation with a list for this fixture's format: encode, and show the record.
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i < kTable.size(); ++i) {
            const std::uint32_t op = kTable[i].operation;
            // Encode is given the operation and the metadata, not the table row, so a second row
            // of the same operation would only repeat the call.
            if (!seen.insert(op).second) continue;
            // A new record for each operation, so no bytes of the previous encode can appear in
            // this one.
            auto record =
                ipCOMNs::ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
            const CipResult rc = session.policy()->Encode(op, metadata, record.get());
            // Neither printed nor counted, which keeps operations that do not apply to the fixture
            // out of the list.
            if (rc == cip::kNothingToDo) continue;
            std::printf("encode %s: %s\n", OperationLabel(op).c_str(), ResultText(rc).c_str());
            if (CipSucceeded(rc)) {
                JsonObject unused;
                PrintRecord(op, record.get(), false, &unused);
            } else {
                ++failures;
            }
        }
    }
    // Failures are only counted here and do not change the exit code, because a fixture need not
    // hold the properties each operation wants.
    std::printf("%zu fixtures, %d encodes reported a failure (absent properties are expected)\n",
                files.size(), failures);
    return kExitOk;
}

}  // namespace meridel_tool
