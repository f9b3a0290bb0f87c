// The organize command's readers of outside text: journal lines (a journal may be edited or cut
// short) read back to the entry they were written from, destination patterns parse or are
// refused, and a value from a file, however hostile, stays one folder name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "meridel_organize/journal.h"
#include "meridel_organize/pattern.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

ipOrganizeNs::NameSource Source(const std::string& value) {
    ipOrganizeNs::NameSource s;
    s.clock = {2021, 6, 15, 14, 30, 45};
    s.extension = "jpg";
    s.baseName = "IMG_1";
    s.field = [value](const std::string&) { return std::optional<std::string>(value); };
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;

    if (std::optional<ipOrganizeNs::JournalEntry> entry =
            ipOrganizeNs::ParseJournalLine(text, &error)) {
        // Written again, the line reads back the same (paths as the writer makes them).
        const std::string line = ipOrganizeNs::JournalLine(*entry);
        Check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
        std::optional<ipOrganizeNs::JournalEntry> again =
            ipOrganizeNs::ParseJournalLine(line, &error);
        Check(again.has_value());
        Check(ipOrganizeNs::JournalLine(*again) == line);
    } else {
        Check(!error.empty());
    }

    // The bytes as a field's value: refused, or exactly one folder below out/.
    static const std::optional<ipOrganizeNs::Pattern> fixed =
        ipOrganizeNs::Pattern::Parse("out/${model}/%f.%e", &error);
    Check(fixed.has_value());
    if (std::optional<std::filesystem::path> p = fixed->Expand(Source(text), 0, &error)) {
        std::size_t components = 0;
        for (const auto& part : *p) {
            Check(part != "." && part != ".." && !part.empty());
            ++components;
        }
        Check(components == 3 && *p->begin() == "out" && p->filename() == "IMG_1.jpg");
    }

    // The bytes as a pattern.
    if (std::optional<ipOrganizeNs::Pattern> pattern = ipOrganizeNs::Pattern::Parse(text, &error))
        for (unsigned counter : {0u, 7u})
            (void)pattern->Expand(Source("v"), counter, &error);
    else
        Check(!error.empty());
    return 0;
}
