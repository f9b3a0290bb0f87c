/*
 * Sets up the policy object, opens input files and parses number and record arguments. A failed
 * construction only prints a message and leaves the policy empty, so callers check ok() before
 * using policy(). Opened files stay in the session, because Load hands out a bare pointer obtained
 * from them.
 */
#include "session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "meridel_report/report.h"

namespace meridel_tool {

Session::Session() {
    ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
    CipResult rc = CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid());
    if (CipSucceeded(rc)) rc = factory->CreatePolicy(nullptr, nullptr, policy_.put());
    if (CipFailed(rc)) std::fprintf(stderr, "meridel: cannot create the policy (0x%08X)\n", rc);
}

// Members are destroyed in reverse order of declaration: the loaded files first, then the policy.
Session::~Session() = default;

ipHostNs::MetadataObject* Session::Load(const std::string& path) {
    std::string error;
    std::unique_ptr<ipFilesNs::File> file = ipReportNs::OpenFile(path, {}, &error);
    if (!file) {
        std::fprintf(stderr, "meridel: %s\n", error.c_str());
        return nullptr;
    }
    // Growth of the vector moves the unique_ptrs and not the files themselves, so files loaded
    // earlier keep their addresses.
    loaded_.push_back(std::move(file));
    return loaded_.back()->Metadata();
}

bool ParseNumber(const std::string& text, std::uint32_t* out) {
    if (text.empty()) return false;
    // strtoull sets errno on overflow but never clears it, so a stale value would look like a
    // failure.
    errno = 0;
    char* end = nullptr;
    // Base 0 picks the base from the prefix: "0x1F" is 31, and "010" is octal 8.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull || text[0] == '-') {
        return false;
    }
    *out = static_cast<std::uint32_t>(v);
    return true;
}

namespace {

// Pairs digits across separators, so "4d", "4 d" and "4,D" all give 4 * 16 + 13 = 77. An "0x"
// prefix or an odd digit count fails and leaves *out untouched; empty text succeeds with no bytes.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> bytes;
    int pending = -1;
    for (char ch : text) {
        int digit;
        if (ch >= '0' && ch <= '9') {
            digit = ch - '0';
        } else if (ch >= 'a' && ch <= 'f') {
            digit = ch - 'a' + 10;
        } else if (ch >= 'A' && ch <= 'F') {
            digit = ch - 'A' + 10;
        } else if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r' || ch == ',') {
            continue;
        } else {
            return false;
        }
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    if (pending >= 0) return false;
    *out = std::move(bytes);
    return true;
}

}  // namespace

bool ParseRecordArgument(const std::string& arg, std::vector<std::uint8_t>* out) {
    // An argument that names a readable file is taken as that file, even if it is also valid hex.
    std::ifstream file(arg, std::ios::binary);
    if (file) {
        const std::string content((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
        if (ParseHex(content, out)) return true;
        // Content that does not parse as hex is kept byte for byte, which is why the file is
        // opened in binary mode.
        out->assign(content.begin(), content.end());
        return true;
    }
    return ParseHex(arg, out);
}

}  // namespace meridel_tool
