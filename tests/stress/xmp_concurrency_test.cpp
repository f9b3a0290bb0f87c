// Eight threads reading different XMP packets at once get the leaves one thread gets: the
// reader shares no state between calls. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "meridel_files/file_host.h"

namespace {

// A packet opened as an XMP sidecar: whether it reads, and the properties it gives.
struct Outcome {
    bool ok = false;
    std::map<std::u16string, ipHostNs::Value> properties;

    bool operator==(const Outcome& o) const = default;
};

Outcome Decode(const std::string& packet) {
    Outcome out;
    std::string error;
    const auto file = ipFilesNs::OpenMemory(std::vector<std::uint8_t>(packet.begin(), packet.end()),
                                            "packet.xmp", {}, &error);
    out.ok = file != nullptr;
    if (file) out.properties = file->Metadata()->Properties();
    return out;
}

// The packets of the sample files, and made ones in other namespaces and prefixes (the
// toolkit's registry was where threads used to meet).
std::vector<std::string> Packets() {
    std::vector<std::string> packets;
    for (const auto& e : std::filesystem::directory_iterator(
             std::filesystem::path(MERIDEL_EXAMPLES_DIR) / "files")) {
        if (!e.is_regular_file()) continue;  // fixture folders of the layers
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto at = bytes.find("<x:xmpmeta");
        auto end = bytes.find("</x:xmpmeta>", at);
        if (at != std::string::npos && end != std::string::npos)
            packets.push_back(bytes.substr(at, end + 12 - at));
    }
    for (int i = 0; i < 16; ++i) {
        std::string n = std::to_string(i);
        packets.push_back(
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
            "xmlns:p" +
            n + "='http://example.com/ns" + std::to_string(i % 4) +
            "/' "
            "xmlns:xap='http://ns.adobe.com/xap/1.0/' xap:Rating='" +
            n + "' p" + n + ":V='" + n + "'><p" + n +
            ":L><rdf:Alt><rdf:li xml:lang='de'>d</rdf:li><rdf:li "
            "xml:lang='x-default'>" +
            n + "</rdf:li></rdf:Alt></p" + n +
            ":L></rdf:Description>"
            "</rdf:RDF></x:xmpmeta>");
    }
    packets.push_back("<x:xmpmeta");  // refused, as often
    return packets;
}

TEST(XmpConcurrency, ThreadsReadAsOneThreadDoes) {
    const auto packets = Packets();
    // Sixteen made packets and the refused one come to 17, so a larger count proves that a sample
    // file contributed. Samples are pushed first, which makes front() one of them.
    ASSERT_GT(packets.size(), 17u);
    std::vector<Outcome> expected;
    for (const auto& p : packets)
        expected.push_back(Decode(p));
    ASSERT_TRUE(expected.front().ok);
    ASSERT_FALSE(expected.back().ok);
    constexpr int kThreads = 8, kRounds = 20;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t k = 0; k < packets.size(); ++k) {
                    // Each thread starts three packets after the previous one and wraps round:
                    // with 20 packets, thread 7 starts at 21 % 20 = 1. Packets and expected
                    // outcomes are only read from here on.
                    std::size_t i = (k + static_cast<std::size_t>(t) * 3) % packets.size();
                    if (!(Decode(packets[i]) == expected[i])) ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
