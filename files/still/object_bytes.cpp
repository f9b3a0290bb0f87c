/*
 * Gets a host object's saved form as a byte vector, by asking the object for its packet-writer
 * interface and letting it write into a stream that lives on the stack. ObjectBytes makes the
 * stream, passes its address to one SaveToStream call and then moves the collected bytes out. The
 * stream only appends: reading, seeking and resizing answer with an error code, while position and
 * size both report the bytes gathered so far.
 */
#include "still/object_bytes.h"

#include <cstring>

#include "meridel/com_ptr.h"
#include "meridel/host.h"
#include "meridel/identifiers.h"
#include "meridel/stream.h"

namespace ipFilesNs {
namespace {

// A write-only stream on the stack: collects what the object saves; never handed out beyond
// the one SaveToStream call, so its reference count is nominal.
class CollectingStream final : public CipStream_i {
  public:
    // No count is taken for the returned pointer, as AddRef and Release change nothing; it is
    // valid only while the stack object lives.
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        if (out == nullptr) return kNullArgument;
        if (iid == cip::kIidUnknown || iid == cip::kIidStream) {
            *out = static_cast<CipStream_i*>(this);
            return 0;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    CipResult Read(void*, std::uint64_t, std::uint64_t* read) override {
        if (read) *read = 0;
        return kNotImplemented;
    }
    CipResult Write(const void* source, std::uint64_t count, std::uint64_t* written) override {
        if (written) *written = 0;
        if (count > 0 && source == nullptr) return kNullArgument;
        // Subtracting avoids the overflow that size() + count could have, and cannot wrap itself,
        // since size() never passes kLimit. With 10 bytes of room left, a count of 10 is taken and
        // 11 refused.
        if (count > kLimit - bytes.size()) return kOutOfMemory;
        try {
            const auto* p = static_cast<const std::uint8_t*>(source);
            bytes.insert(bytes.end(), p, p + count);
        } catch (...) {
            // A failed allocation becomes a result code, so no exception leaves through the
            // interface; *written is still 0 then.
            return kOutOfMemory;
        }
        if (written) *written = count;
        return 0;
    }
    CipResult GetPosition(std::uint64_t* position) override {
        if (position) *position = bytes.size();
        return 0;
    }
    CipResult SetPosition(std::uint64_t) override { return kNotImplemented; }
    CipResult Seek(std::int64_t, std::uint32_t) override { return kNotImplemented; }
    CipResult SetSize(std::uint64_t) override { return kNotImplemented; }
    CipResult GetSize(std::uint64_t* size) override {
        if (size) *size = bytes.size();
        return 0;
    }
    CipResult CopyTo(CipStream_i*, std::uint64_t, std::uint64_t*, std::uint64_t*) override {
        return kNotImplemented;
    }
    CipResult Clone(CipStream_i** out) override {
        if (out) *out = nullptr;
        return kNotImplemented;
    }
    CipResult ReservedFirst() override { return kNotImplemented; }
    CipResult ReservedSecond() override { return kNotImplemented; }
    bool IsValid() override { return true; }
    CipResult GetStreamKind(std::uint32_t* kind) override {
        if (kind) *kind = 0;
        return 0;
    }

    std::vector<std::uint8_t> bytes;

  private:
    static constexpr CipResult kNullArgument = static_cast<CipResult>(0x88990012);
    static constexpr CipResult kNoInterface = static_cast<CipResult>(0x8899000F);
    static constexpr CipResult kNotImplemented = static_cast<CipResult>(0x88994001);
    static constexpr CipResult kOutOfMemory = static_cast<CipResult>(0x88990040);
    static constexpr std::uint64_t kLimit = 1ull << 30;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> ObjectBytes(CipUnknown_i* object) {
    if (object == nullptr) return std::nullopt;
    ipCOMNs::ComPtr<CipPacketWriter_i> writer;
    if (object->QueryInterface(cip::kIidPacketWriter, writer.putVoid()) != 0 || !writer)
        return std::nullopt;
    CollectingStream stream;
    CipResult rc = writer->SaveToStream(&stream);
    if (rc != 0) return std::nullopt;
    // The move is needed: a member of a local is not moved implicitly, so a plain return would
    // copy the vector.
    return std::move(stream.bytes);
}

}  // namespace ipFilesNs
