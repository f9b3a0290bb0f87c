// Prints the table of formats from the format registry, or writes it into a Markdown file
// between its markers: meridel-format-table [--write docs/formats.md]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "meridel_files/formats.h"

namespace {

// Reads the whole document into memory, swaps the text between the two marker lines for freshly
// generated Markdown and writes the result back, or sends the same Markdown to stdout when run
// without arguments.
constexpr const char* kBegin = "<!-- format table: made by meridel-format-table -->\n";
constexpr const char* kEnd = "<!-- end of the format table -->\n";

int Write(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    auto begin = doc.find(kBegin);
    auto end = doc.find(kEnd);
    if (!in || begin == std::string::npos || end == std::string::npos || end < begin) {
        std::fprintf(stderr, "%s: no format table markers\n", path);
        return 1;
    }
    // Steps past the begin marker so that it survives the replacement. The end marker is not
    // replaced either, so the next run finds both again.
    begin += std::string(kBegin).size();
    doc.replace(begin, end - begin, ipFilesNs::FormatTableMarkdown());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << doc;
    // Closing flushes the buffered text, so a write that fails late still shows in the stream
    // state tested next.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write") return Write(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: meridel-format-table [--write FILE.md]\n");
        return 2;
    }
    std::cout << ipFilesNs::FormatTableMarkdown();
    return 0;
}
