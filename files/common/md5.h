// MD5 digest (RFC 1321), for the digests file formats store beside a block (the IPTC digest of
// the Photoshop resources); not for security.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ipFilesNs {

using Md5Digest = std::array<std::uint8_t, 16>;

Md5Digest Md5(std::span<const std::uint8_t> data);

}  // namespace ipFilesNs
