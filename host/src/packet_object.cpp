/*
 * Wraps packet bytes in a writer object and gets the bytes back out of such objects through a
 * stream. CreatePacketObject makes a PacketObject that holds its own bytes. CollectObjectBytes
 * asks an object for the packet writer interface and passes it to CollectPacket, which has it save
 * into a temporary CollectingStream. References taken on the way are released before these
 * functions return. HostPacketBytes skips the stream and looks straight into a PacketObject.
 */
#include "packet_object.h"

#include <cstring>
#include <new>

#include "host_object.h"
#include "meridel/identifiers.h"
#include "meridel_host/reference_host.h"

namespace ipHostNs {

namespace {

class PacketObject final : public HostObject<CipPacketWriter_i> {
  public:
    explicit PacketObject(std::string bytes) : bytes_(std::move(bytes)) {}

    const std::string& bytes() const { return bytes_; }

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return AnswerInterface(iid, out, &cip::kIidPacketWriter);
    }

    // Repeats the write until all bytes are taken: if the stream accepts 4 of 10, the next call
    // offers the remaining 6. An empty packet succeeds without a call to the stream.
    CipResult SaveToStream(CipStream_i* stream) override {
        if (stream == nullptr) return kHostNullArgument;
        std::uint64_t done = 0;
        while (done < bytes_.size()) {
            // Starts at 0 in each round, so a stream that reports no count ends in
            // kHostWriteIncomplete and not with the count of the round before.
            std::uint64_t written = 0;
            const CipResult rc =
                stream->Write(bytes_.data() + done, bytes_.size() - done, &written);
            if (CipFailed(rc)) return rc;
            // A stream that takes nothing would make this loop forever.
            if (written == 0 || written > bytes_.size() - done) return kHostWriteIncomplete;
            done += written;
        }
        return 0;
    }

    HOST_UNUSED_SLOT(3)
    HOST_UNUSED_SLOT(4)
    HOST_UNUSED_SLOT(5)
    HOST_UNUSED_SLOT(6)
    HOST_UNUSED_SLOT(7)
    HOST_UNUSED_SLOT(8)
    HOST_UNUSED_SLOT(9)
    HOST_UNUSED_SLOT(10)
    HOST_UNUSED_SLOT(11)
    HOST_UNUSED_SLOT(12)
    HOST_UNUSED_SLOT(13)
    HOST_UNUSED_SLOT(14)
    HOST_UNUSED_SLOT(15)
    HOST_UNUSED_SLOT(16)

  private:
    std::string bytes_;
};

// A write-only stream that appends everything written to it.
class CollectingStream final : public HostObject<CipStream_i> {
  public:
    std::string& bytes() { return bytes_; }

    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return AnswerInterface(iid, out, &cip::kIidStream);
    }

    CipResult Write(const void* source, std::uint64_t count, std::uint64_t* written) override {
        if (source == nullptr && count != 0) return kHostNullArgument;
        // Growing the string can throw, while callers of the interface expect a result code. The
        // bytes collected so far survive a failed append.
        try {
            bytes_.append(static_cast<const char*>(source), count);
        } catch (const std::exception&) {
            return kHostOutOfMemory;
        }
        if (written != nullptr) *written = count;
        return 0;
    }

    // Bytes are added at the end only, so position and size are the same number.
    CipResult GetPosition(std::uint64_t* position) override { return GetSize(position); }
    CipResult GetSize(std::uint64_t* size) override {
        if (size == nullptr) return kHostNullArgument;
        *size = bytes_.size();
        return 0;
    }
    bool IsValid() override { return true; }

    // The collected bytes leave through bytes(), not through the interface, so reading and moving
    // are not offered.
    CipResult Read(void*, std::uint64_t, std::uint64_t*) override { return kHostNotImplemented; }
    CipResult SetPosition(std::uint64_t) override { return kHostNotImplemented; }
    CipResult Seek(std::int64_t, std::uint32_t) override { return kHostNotImplemented; }
    CipResult SetSize(std::uint64_t) override { return kHostNotImplemented; }
    CipResult CopyTo(CipStream_i*, std::uint64_t, std::uint64_t*, std::uint64_t*) override {
        return kHostNotImplemented;
    }
    CipResult Clone(CipStream_i**) override { return kHostNotImplemented; }
    CipResult ReservedFirst() override { return kHostNotImplemented; }
    CipResult ReservedSecond() override { return kHostNotImplemented; }
    CipResult GetStreamKind(std::uint32_t*) override { return kHostNotImplemented; }

  private:
    std::string bytes_;
};

}  // namespace

// Gives nullptr when the object cannot be allocated, which Resolve reports as kHostOutOfMemory.
CipPacketWriter_i* CreatePacketObject(std::string bytes) {
    return new (std::nothrow) PacketObject(std::move(bytes));
}

// Gives nullptr for a null object and for one of another class. The string belongs to the object
// and ends with it.
const std::string* HostPacketBytes(const CipUnknown_i* object) {
    const auto* packet = dynamic_cast<const PacketObject*>(object);
    return packet == nullptr ? nullptr : &packet->bytes();
}

CipResult CollectObjectBytes(CipUnknown_i* object, std::string& bytes) {
    if (object == nullptr) return kHostNullArgument;
    CipPacketWriter_i* writer = nullptr;
    const CipResult rc =
        object->QueryInterface(cip::kIidPacketWriter, reinterpret_cast<void**>(&writer));
    // An error and a null answer both count as a missing interface; WritePacket turns this code
    // into kHostTypeRefused.
    if (CipFailed(rc) || writer == nullptr) return kHostNoInterface;
    const CipResult saved = CollectPacket(writer, bytes);
    writer->Release();
    return saved;
}

CipResult CollectPacket(CipPacketWriter_i* writer, std::string& bytes) {
    if (writer == nullptr) return kHostNullArgument;
    auto* stream = new (std::nothrow) CollectingStream;
    if (stream == nullptr) return kHostOutOfMemory;
    const CipResult rc = writer->SaveToStream(stream);
    // Moved out before Release, which may destroy the stream. After a failed save bytes keeps its
    // old content, even if part of the packet had arrived.
    if (CipSucceeded(rc)) bytes = std::move(stream->bytes());
    stream->Release();
    return rc;
}

}  // namespace ipHostNs
