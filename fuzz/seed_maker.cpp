// Writes the seed corpora of the fuzz targets from the example fixtures:
//   seed_maker EXAMPLES_DIR CORPUS_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "meridel/com_ptr.h"
#include "meridel/meridel.h"
#include "meridel_host/fixture.h"
#include "policy_call.h"
#include "tables/dispatch_table.h"

namespace {

namespace fs = std::filesystem;
using ipCOMNs::ComPtr;

// Makes the directory on first use and replaces a file of the same name. Binary mode keeps a 0x0A
// byte in a seed from being translated on Windows.
void Write(const fs::path& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Format 0 takes every format; otherwise the mask decides which bits count. An entry with format
// 0x200 and mask 0xFF00 takes 0x203, since 0x203 & 0xFF00 is 0x200.
bool Selects(const ipPolicyNs::DispatchEntry& e, std::uint32_t format) {
    return e.format == 0 || e.format == (format & e.formatMask);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_maker EXAMPLES_DIR CORPUS_DIR\n");
        return 2;
    }
    const fs::path corpus = argv[2];
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(argv[1])) {
        if (item.path().extension() == ".json") files.push_back(item.path());
    }
    // Directory order is unspecified; sorting keeps the neighbours paired for migration the same
    // from run to run.
    std::sort(files.begin(), files.end());
    std::vector<ComPtr<ipHostNs::MetadataObject>> fixtures;
    for (const fs::path& file : files) {
        ipHostNs::FixtureError error;
        // A null result is stored too, so that fixtures[f] still belongs to files[f]; the loops
        // below test for it.
        fixtures.push_back(ComPtr<ipHostNs::MetadataObject>::Adopt(
            ipHostNs::LoadFixtureFile(file.string(), &error)));
    }
    CipPolicy_i* policy = meridel_fuzz::Policy();
    int seeds = 0;
    for (std::size_t f = 0; f < fixtures.size(); ++f) {
        ipHostNs::MetadataObject* m = fixtures[f].get();
        if (m == nullptr) continue;
        const std::string stem = files[f].stem().string();
        std::vector<std::uint8_t> tree;
        meridel_fuzz::WriteTree(*m, &tree);
        // A decode and an encode seed for each operation whose encode succeeds on this file.
        std::set<std::uint32_t> done;
        // An operation enters the set only when an entry selects the format, as the short circuit
        // skips the insert otherwise. It stays there if Encode then fails, so later entries for it
        // are not tried.
        for (std::size_t i = 0; i < ipPolicyNs::kDispatchEntryCount; ++i) {
            const auto& e = ipPolicyNs::kDispatchTable[i];
            // The first entry that selects the format is the one the lookup takes.
            if (!Selects(e, m->GetFormat()) || !done.insert(e.operation).second) continue;
            auto record = ComPtr<ipHostNs::BinaryRecord>::Adopt(ipHostNs::CreateBinaryRecord());
            if (CipFailed(policy->Encode(e.operation, m, record.get()))) continue;
            // The index goes low byte first, as Input::u16 reads it: 300 would be stored as 0x2C,
            // 0x01.
            std::vector<std::uint8_t> head = {static_cast<std::uint8_t>(i),
                                              static_cast<std::uint8_t>(i >> 8),
                                              static_cast<std::uint8_t>(m->GetFormat()),
                                              static_cast<std::uint8_t>(m->GetFormat() >> 8), 1};
            std::vector<std::uint8_t> seed = head;
            seed.insert(seed.end(), tree.begin(), tree.end());
            // Copied before the record is appended, so the encode seed holds the head, the tree
            // and one zero byte, while the decode seed ends with the encoded record.
            std::vector<std::uint8_t> encodeSeed = seed;
            encodeSeed.push_back(0);
            seed.insert(seed.end(), record->Bytes().begin(), record->Bytes().end());
            char name[64];
            std::snprintf(name, sizeof name, "-%08X", e.operation);
            Write(corpus / "decode", stem + name, seed);
            Write(corpus / "encode_remove", stem + name, encodeSeed);
            seeds += 2;
        }
        std::vector<std::uint8_t> variant = tree;
        for (int t = 1; t <= 15; ++t)
            variant.push_back(static_cast<std::uint8_t>(t));
        Write(corpus / "variant", stem, variant);
        // Migration into the next fixture.
        const std::size_t next = (f + 1) % fixtures.size();
        if (fixtures[next]) {
            // The migrate target reads its two format choices from these bytes, and 0 % 6 picks
            // 0x203 for both. The source tree must come next and the destination tree last, the
            // order in which it reads them.
            std::vector<std::uint8_t> pair = {0, 0};
            meridel_fuzz::WriteTree(*m, &pair);
            meridel_fuzz::WriteTree(*fixtures[next].get(), &pair);
            Write(corpus / "migrate", stem, pair);
        }
        seeds += 2;
    }
    // Each text starts with a byte below 5. Where a digit follows, the literal is split, because a
    // hex escape takes in every hex digit after it: "\x012016" would be a single escape.
    const char* texts[] = {"\x00+48.8577+002.2950+035.000/",
                           "\x00-33.8688+151.2093/",
                           "\x00+40.7484-073.9857+443.2CRSWGS_84/",
                           "\x01"
                           "2016-04-23T10:00:00+0200",
                           "\x02"
                           "123.5",
                           "\x03"
                           "1.5e-3",
                           "\x04<x:xmpmeta><rdf:Description xmp:Rating=\"3\"/></x:xmpmeta>"};
    int n = 0;
    for (const char* t : texts) {
        // Measured from the second character, because a leading zero byte would end the string at
        // once. For the text with 123.5 this gives 5 + 1 = 6 bytes, without the terminator.
        const std::size_t len = std::char_traits<char>::length(t + 1) + 1;
        Write(corpus / "text", "seed" + std::to_string(n++), std::vector<std::uint8_t>(t, t + len));
        ++seeds;
    }
    std::printf("%d seeds written under %s\n", seeds, corpus.string().c_str());
    return 0;
}
