/*
 * Reads a run of Photoshop image resources into a list and writes it back, so that an unedited
 * block comes out byte for byte as it went in. Parse keeps names, pads, signatures and trailing
 * bytes, and Serialize replays them in the same order. Edits go through Set and Remove, which
 * match by id alone, and SetIptc follows an IPTC change with the digest update. A pointer from
 * Find lasts only until the list changes.
 */
#include "jpeg/photoshop_irb.h"

#include <algorithm>
#include <string>

#include "common/byte_cursor.h"
#include "common/checked.h"
#include "common/md5.h"

namespace ipFilesNs {

namespace {

// Signatures of image resources (Photoshop's and those of older or other writers).
constexpr std::array<std::uint8_t, 4> kSignatures[] = {{'8', 'B', 'I', 'M'},
                                                       {'M', 'e', 'S', 'a'},
                                                       {'P', 'H', 'U', 'T'},
                                                       {'A', 'g', 'H', 'g'},
                                                       {'D', 'C', 'S', 'R'}};

// The span must hold at least four bytes: std::equal takes its length from the signature and does
// not look at the end of four.
bool IsSignature(std::span<const std::uint8_t> four) {
    return std::any_of(std::begin(kSignatures), std::end(kSignatures),
                       [&](const auto& s) { return std::equal(s.begin(), s.end(), four.begin()); });
}

std::string Hex16(std::uint16_t v) {
    static constexpr const char* kHex = "0123456789abcdef";
    return {'0', 'x', kHex[v >> 12], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

Status PhotoshopIrb::Parse(std::span<const std::uint8_t> bytes, PhotoshopIrb* out) {
    // Built aside and moved into *out at the end, so a failed parse leaves *out as it was.
    PhotoshopIrb irb;
    ByteCursor c(bytes);
    // The length test comes first because subspan needs four bytes to be there. The loop ends at
    // the first position without a known signature, and whatever is left becomes the trailer.
    while (c.Remaining() >= 4 && IsSignature(bytes.subspan(c.Position(), 4))) {
        const std::size_t at = c.Position();
        PhotoshopResource r;
        auto signature = c.Span(4);
        std::copy(signature.begin(), signature.end(), r.signature.begin());
        r.id = c.U16BE();
        // An empty name takes two bytes (length 0 and a pad), a three-letter name four (length 3
        // and the letters) with no pad.
        const std::uint8_t nameLength = c.U8();
        auto name = c.Span(nameLength);
        r.name.assign(name.begin(), name.end());
        // The length byte and the name together fill an even number of bytes.
        if (nameLength % 2 == 0) r.namePad = c.U8();
        const std::uint32_t size = c.U32BE();
        if (c.Failed())
            return Status::Error("Photoshop resources: the header of resource " + Hex16(r.id) +
                                 " at offset " + std::to_string(at) + " is cut off");
        if (size > c.Remaining())
            return Status::Error("Photoshop resources: resource " + Hex16(r.id) + " at offset " +
                                 std::to_string(at) + " claims " + std::to_string(size) +
                                 " bytes but only " + std::to_string(c.Remaining()) + " remain");
        auto data = c.Span(size);
        r.data.assign(data.begin(), data.end());
        if (size % 2 == 1) {
            if (c.Remaining() > 0)
                r.dataPad = c.U8();
            else
                r.padCut = true;
        }
        irb.resources_.push_back(std::move(r));
    }
    auto rest = bytes.subspan(c.Position());
    irb.trailer_.assign(rest.begin(), rest.end());
    *out = std::move(irb);
    return Status::Ok();
}

std::vector<std::uint8_t> PhotoshopIrb::Serialize() const {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < resources_.size(); ++i) {
        const PhotoshopResource& r = resources_[i];
        out.insert(out.end(), r.signature.begin(), r.signature.end());
        PutU16(out, r.id);
        // A name longer than its length byte can express is cut: 300 bytes are written as 255, and
        // the pad follows from the cut length.
        const auto nameLength =
            static_cast<std::uint8_t>(std::min<std::size_t>(r.name.size(), 255));
        out.push_back(nameLength);
        out.insert(out.end(), r.name.begin(), r.name.begin() + nameLength);
        if (nameLength % 2 == 0) out.push_back(r.namePad);
        PutU32(out, static_cast<std::uint32_t>(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
        // A pad the block's end cut off stays off while nothing follows the resource.
        const bool last = i + 1 == resources_.size() && trailer_.empty();
        // An odd resource without a stored pad gets a zero, as when Set replaced its data or when
        // a resource now follows one whose pad was cut.
        if (r.data.size() % 2 == 1 && !(r.padCut && last)) out.push_back(r.dataPad.value_or(0));
    }
    out.insert(out.end(), trailer_.begin(), trailer_.end());
    return out;
}

const PhotoshopResource* PhotoshopIrb::Find(std::uint16_t id) const {
    for (const auto& r : resources_)
        if (r.id == id) return &r;
    return nullptr;
}

void PhotoshopIrb::Set(std::uint16_t id, std::span<const std::uint8_t> data) {
    auto first = std::find_if(resources_.begin(), resources_.end(),
                              [&](const PhotoshopResource& r) { return r.id == id; });
    if (first == resources_.end()) {
        PhotoshopResource r;
        r.id = id;
        r.data.assign(data.begin(), data.end());
        resources_.push_back(std::move(r));
        return;
    }
    first->data.assign(data.begin(), data.end());
    first->dataPad.reset();
    first->padCut = false;
    const auto keep = static_cast<std::size_t>(first - resources_.begin());
    // Walking backwards keeps the indexes still to be visited valid after an erase; the walk stops
    // just after the kept resource.
    for (std::size_t i = resources_.size(); i-- > keep + 1;)
        if (resources_[i].id == id)
            resources_.erase(resources_.begin() + static_cast<std::ptrdiff_t>(i));
}

bool PhotoshopIrb::Remove(std::uint16_t id) {
    return std::erase_if(resources_, [&](const PhotoshopResource& r) { return r.id == id; }) > 0;
}

void PhotoshopIrb::SetIptc(std::optional<std::span<const std::uint8_t>> iptc) {
    // An engaged but empty span stores an empty IPTC block, which then gets a digest too; a
    // disengaged one removes both.
    if (iptc)
        Set(kIptcResource, *iptc);
    else
        Remove(kIptcResource);
    UpdateIptcDigest();
}

void PhotoshopIrb::UpdateIptcDigest() {
    const PhotoshopResource* iptc = Find(kIptcResource);
    if (!iptc) {
        Remove(kIptcDigestResource);
        return;
    }
    // The digest is a value of its own before Set runs, since Set may append and so move the
    // resources iptc points into.
    const Md5Digest digest = Md5(iptc->data);
    Set(kIptcDigestResource, digest);
}

}  // namespace ipFilesNs
