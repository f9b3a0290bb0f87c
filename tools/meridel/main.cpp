// meridel: runs one library call through the reference host and shows what it did.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"

namespace {

const char kUsage[] =
    "usage: meridel COMMAND [--json] ...\n"
    "  ops [--markdown]             list the dispatch table\n"
    "  encode OP FIXTURE [--out F]  fill a binary record from a fixture's metadata\n"
    "  decode OP FIXTURE RECORD     write a record (hex text, or a file of hex or bytes) back\n"
    "  remove OP FIXTURE            delete what an operation must not carry\n"
    "  check-format FIXTURE         tell whether the policy serves the fixture's format\n"
    "  reconcile FLAGS FIXTURE      tidy an edited image's metadata\n"
    "  migrate SOURCE DEST [--out F] copy a source image's metadata into a destination\n"
    "  examples DIR                 run every applicable operation over each fixture in DIR\n"
    "OP and FLAGS are numbers (0x prefix for hexadecimal).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace meridel_tool;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string command = argv[1];
    Options options;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            options.json = true;
        } else if (std::strcmp(argv[i], "--markdown") == 0) {
            options.markdown = true;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            options.out = argv[++i];
        } else {
            options.args.emplace_back(argv[i]);
        }
    }
    if (command == "ops") return RunOps(options);
    if (command == "encode") return RunEncode(options);
    if (command == "decode") return RunDecode(options);
    if (command == "remove") return RunRemove(options);
    if (command == "check-format") return RunCheckFormat(options);
    if (command == "reconcile") return RunReconcile(options);
    if (command == "examples") return RunExamples(options);
    if (command == "migrate") return RunMigrate(options);
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    std::fprintf(stderr, "meridel: unknown command '%s'\n%s", command.c_str(), kUsage);
    return kExitUsage;
}
