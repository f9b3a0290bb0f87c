// Photoshop image resource blocks: the list of "8BIM" resources an APP13 segment carries (the
// IPTC block 0x0404 and its MD5 digest 0x0425 among them). Each resource: signature, 16-bit id,
// Pascal name padded to even length, 32-bit size, data padded to even length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

inline constexpr std::uint16_t kIptcResource = 0x0404;
inline constexpr std::uint16_t kIptcDigestResource = 0x0425;

struct PhotoshopResource {
    std::array<std::uint8_t, 4> signature{'8', 'B', 'I', 'M'};
    std::uint16_t id = 0;
    std::vector<std::uint8_t> name;  // without its length byte
    std::vector<std::uint8_t> data;
    // The padding bytes as read, so an unchanged block rebuilds to its bytes; a last resource
    // of odd size may lack its pad.
    std::uint8_t namePad = 0;
    std::optional<std::uint8_t> dataPad;
    bool padCut = false;  // odd-sized, and the block ended where its pad would be
};

class PhotoshopIrb {
  public:
    // Fails, naming the resource and offset, when a resource claims more bytes than remain.
    // Bytes after the last resource that do not start one (zero padding some writers add) are
    // kept and written back.
    static Status Parse(std::span<const std::uint8_t> bytes, PhotoshopIrb* out);
    std::vector<std::uint8_t> Serialize() const;

    const std::vector<PhotoshopResource>& Resources() const { return resources_; }
    // The first resource of an id, or nullptr.
    const PhotoshopResource* Find(std::uint16_t id) const;
    // Replaces the data of the first resource of an id (keeping its place and name) and drops
    // any later ones of that id, or appends a new resource.
    void Set(std::uint16_t id, std::span<const std::uint8_t> data);
    // Removes every resource of an id; whether there was one.
    bool Remove(std::uint16_t id);

    // Sets or removes the IPTC block and keeps its digest in step.
    void SetIptc(std::optional<std::span<const std::uint8_t>> iptc);
    // The digest resource after an IPTC change: the MD5 of the IPTC data, or no digest when
    // there is no IPTC.
    void UpdateIptcDigest();

  private:
    std::vector<PhotoshopResource> resources_;
    std::vector<std::uint8_t> trailer_;
};

}  // namespace ipFilesNs
