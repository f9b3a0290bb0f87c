// meridel migrate SOURCE DEST [--out FILE] [--json]: copies the source fixture's metadata into
// the destination through the policy object and shows, property by property, what the walk
// copied, converted and skipped, judged by the destination's properties before and after.
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "output.h"
#include "record_text.h"
#include "session.h"

namespace meridel_tool {
namespace {

using Properties = std::map<std::u16string, ipHostNs::Value>;

// Each entry also carries its group's name in kind, which PrintGroup and GroupJson read to choose
// a layout. What before holds depends on it: the source path for a value copied from elsewhere,
// the source value for converted, skipped and unchanged.
struct MigrationReport {
    std::vector<MetadataChange> copied;     // the destination now holds a source value
    std::vector<MetadataChange> converted;  // it holds the source's property with another type
    std::vector<MetadataChange> skipped;    // a source value that reached no destination path
    std::vector<MetadataChange> unchanged;  // the destination already held the same value
    std::vector<MetadataChange> written;    // changed, but matching no source value
};

// "/app2/icc" gives "icc", and a path without a slash is returned whole. The result is a view into
// the argument, which must stay alive while it is used.
std::u16string_view LastComponent(std::u16string_view path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// A cross-family copy writes a source value at another path ("/ifd/icc" to "/app2/icc"): the
// origin of a destination change is the source property at the same path, else an unused
// source property with the same value, preferring one whose last component is the same.
const std::u16string* FindOrigin(const Properties& source, const std::u16string& path,
                                 const ipHostNs::Value& value,
                                 const std::map<std::u16string, bool>& used) {
    // The first equal value found is the fallback, while one with the same last component is
    // returned at once. The map is ordered by path, so ties resolve the same way on each run. The
    // pointer refers to a key in source and is valid only as long as that map.
    const std::u16string* any = nullptr;
    for (const auto& [from, v] : source) {
        // Skipping used sources keeps one source property from being given as the origin of two
        // destination changes.
        if (used.count(from) != 0 || !(v == value)) continue;
        if (LastComponent(from) == LastComponent(path)) return &from;
        if (any == nullptr) any = &from;
    }
    return any;
}

// Works in two passes. The first goes through the destination as it is now and explains what is
// new or changed; the second goes through the source and sorts what the first did not use into
// unchanged or skipped.
MigrationReport Classify(const Properties& source, const Properties& before,
                         const Properties& after) {
    MigrationReport report;
    std::map<std::u16string, bool> used;
    for (const auto& [path, value] : after) {
        const auto was = before.find(path);
        // A value the migration left as it was is not reported in this pass. If the source has the
        // same value at that path, the second pass lists it as unchanged.
        if (was != before.end() && was->second == value) continue;
        const std::string name = Utf8(path);
        if (const auto same = source.find(path); same != source.end()) {
            // The same path takes precedence over a search by value. It is marked used even when
            // the values differ, so a converted property is not listed again as skipped.
            used[path] = true;
            if (same->second == value) {
                report.copied.push_back({"copied", name, "", value.describe()});
            } else {
                // Reached for any difference between the two values at this path; both
                // descriptions are kept so that the output can show them side by side.
                report.converted.push_back(
                    {"converted", name, same->second.describe(), value.describe()});
            }
        } else if (const std::u16string* from = FindOrigin(source, path, value, used)) {
            // With the same value at "/ifd/icc" in the source and newly at "/app2/icc" in the
            // destination, the entry is named after "/app2/icc" and before holds "/ifd/icc", a
            // path and not a value.
            used[*from] = true;
            report.copied.push_back({"copied", name, Utf8(*from), value.describe()});
        } else {
            report.written.push_back({"written", name, "", value.describe()});
        }
    }
    for (const auto& [path, value] : source) {
        if (used.count(path) != 0) continue;
        const auto now = after.find(path);
        // Compares with the destination after the migration. An equal value at the same path was
        // there beforehand, or the first pass would have marked it used.
        if (now != after.end() && now->second == value) {
            report.unchanged.push_back({"unchanged", Utf8(path), value.describe(), ""});
        } else {
            report.skipped.push_back({"skipped", Utf8(path), value.describe(), ""});
        }
    }
    return report;
}

// before has to be read ahead of the migration, the two objects are read after it. The packets are
// optionals, so a destination without one simply compares unequal to the source's.
std::string PacketOutcome(const ipHostNs::MetadataObject& source,
                          const std::optional<std::string>& before,
                          const ipHostNs::MetadataObject& destination) {
    const auto from = source.Packet();
    const auto now = destination.Packet();
    if (!from) return "none in the source";
    if (now != from) return "not copied";
    // Source and destination agree at this point, so only the earlier state can tell a copy from a
    // packet that was equal all along.
    return before == from ? "already equal" : "copied";
}

std::string DescribeObject(ipHostNs::MetadataObject* m) {
    return "format " + Hex(m->GetFormat(), 3);
}

void PrintGroup(const char* title, const std::vector<MetadataChange>& items, bool verbose) {
    std::printf("%s: %zu\n", title, items.size());
    // The count is printed in either case; verbose only decides whether the entries follow.
    if (!verbose) return;
    for (const MetadataChange& c : items) {
        if (c.kind == "converted") {
            std::printf("  %s: %s -> %s\n", c.path.c_str(), c.before.c_str(), c.after.c_str());
        } else if (c.kind == "copied" && !c.before.empty()) {
            std::printf("  %s = %s (from %s)\n", c.path.c_str(), c.after.c_str(), c.before.c_str());
        } else if (c.kind == "skipped") {
            std::printf("  %s (%s)\n", c.path.c_str(), c.before.c_str());
        } else {
            std::printf("  %s = %s\n", c.path.c_str(), c.after.c_str());
        }
    }
}

std::string GroupJson(const std::vector<MetadataChange>& items) {
    std::vector<std::string> out;
    for (const MetadataChange& c : items) {
        JsonObject item;
        item.addString("path", c.path);
        // For a copied entry before is a path and is written as "from"; for the other kinds it is
        // a value and is written as "source". Empty texts are left out of the object.
        if (c.kind == "copied" && !c.before.empty()) {
            item.addString("from", c.before);
        } else if (!c.before.empty()) {
            item.addString("source", c.before);
        }
        if (!c.after.empty()) item.addString("destination", c.after);
        out.push_back(item.str());
    }
    return JsonArray(out);
}

}  // namespace

int RunMigrate(const Options& options) {
    if (options.args.size() != 2) {
        std::fprintf(stderr, "meridel: usage: meridel migrate SOURCE DEST [--out FILE]\n");
        return kExitUsage;
    }
    Session session;
    // Setup and loading problems return kExitUsage; kExitLibraryFailure is kept for a failed
    // result of the migration itself.
    if (!session.ok()) return kExitUsage;
    ipHostNs::MetadataObject* source = session.Load(options.args[0]);
    if (source == nullptr) return kExitUsage;
    ipHostNs::MetadataObject* destination = session.Load(options.args[1]);
    if (destination == nullptr) return kExitUsage;

    // Both snapshots are taken before Migrate, which changes the destination in place. Taken
    // later, they would equal the result and nothing would show as copied.
    const Properties before = destination->Properties();
    const std::optional<std::string> packetBefore = destination->Packet();
    // A failed result does not end the function. The report still shows what had been copied by
    // then, and the return value at the end reflects the failure.
    const CipResult rc = session.policy()->Migrate(source, destination, nullptr);
    const std::string packet = PacketOutcome(*source, packetBefore, *destination);
    const MigrationReport report =
        Classify(source->Properties(), before, destination->Properties());

    // Comes before the printed report, so a failed write returns without claiming a result on
    // stdout.
    if (!options.out.empty()) {
        std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
        file << ipHostNs::SaveFixture(*destination);
        // A stream that could not be opened stays in the failed state through the output above, so
        // this one test covers both opening and writing.
        if (!file) {
            std::fprintf(stderr, "meridel: cannot write %s\n", options.out.c_str());
            return kExitUsage;
        }
    }

    if (options.json) {
        JsonObject out;
        out.addString("source", options.args[0]).addString("destination", options.args[1]);
        out.addString("result", ResultText(rc));
        out.add("copied", GroupJson(report.copied));
        out.add("converted", GroupJson(report.converted));
        out.add("skipped", GroupJson(report.skipped));
        out.add("unchanged", GroupJson(report.unchanged));
        out.add("written", GroupJson(report.written));
        out.addString("xmp packet", packet);
        std::printf("%s\n", out.str().c_str());
    } else {
        std::printf("migrate %s (%s) -> %s (%s)\nresult: %s\n", options.args[0].c_str(),
                    DescribeObject(source).c_str(), options.args[1].c_str(),
                    DescribeObject(destination).c_str(), ResultText(rc).c_str());
        PrintGroup("copied", report.copied, true);
        PrintGroup("converted", report.converted, true);
        PrintGroup("skipped", report.skipped, true);
        // Shown as a count only, as nothing happened to these properties; the JSON form lists them
        // in full.
        PrintGroup("already equal", report.unchanged, false);
        PrintGroup("written without a source value", report.written, true);
        std::printf("xmp packet: %s\n", packet.c_str());
        if (!options.out.empty()) std::printf("destination written to %s\n", options.out.c_str());
    }
    return CipFailed(rc) ? kExitLibraryFailure : kExitOk;
}

}  // namespace meridel_tool
