/*
 * Checks the MD5 function against known digests. DigestOf hashes the bytes of a string and passes
 * the result to Hex, so that expected and actual values are compared, and printed on a mismatch,
 * as lowercase hex text.
 */
#include "common/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes the high half of each byte first, so 0xd4 becomes "d4".
std::string Hex(const ipFilesNs::Md5Digest& d) {
    static constexpr const char* kHex = "0123456789abcdef";
    std::string out;
    for (auto b : d) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string DigestOf(const std::string& text) {
    return Hex(ipFilesNs::Md5({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

// MD5 appends one 0x80 byte and an 8-byte length. 55 + 1 + 8 = 64 just fills a block, while 56
// bytes spill the padding into a second one. The million-byte input is exactly 15625 blocks.
TEST(Md5, KnownVectorsAndPaddingBoundaries) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        // RFC 1321 test suite
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // lengths around the 56-byte padding limit and the 64-byte block
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigestOf(c.input), c.digest) << "length " << c.input.size();
}

}  // namespace
