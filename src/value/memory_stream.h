// A growable byte stream held in memory, used to serialise host objects to bytes. Answers
// CipStream_i and CipMemoryStream_i through its main pointer and CipStream64_i through a second
// pointer whose slots are the same operations on the same object.
#pragma once

#include <cstdint>

#include "com/object_base.h"
#include "meridel/stream.h"

namespace ipValueNs {

class CipMemoryStream : public ipCOMNs::CipInterfaceImplObjectRoot<ipCOMNs::MultiThreadPolicy>,
                        public CipMemoryStream_i,
                        public CipStream64_i {
  public:
    static constexpr std::uint32_t kDefaultGranularity = 1024;
    static constexpr std::uint32_t kStreamKind = 3;

    CipMemoryStream() noexcept = default;

    // One definition serves both the CipStream_i and the CipStream64_i slot.
    [[nodiscard]] CipResult Read(void* destination, std::uint64_t count,
                                 std::uint64_t* read) override;
    [[nodiscard]] CipResult Write(const void* source, std::uint64_t count,
                                  std::uint64_t* written) override;
    [[nodiscard]] CipResult GetPosition(std::uint64_t* position) override;
    [[nodiscard]] CipResult SetPosition(std::uint64_t position) override;
    [[nodiscard]] CipResult Seek(std::int64_t offset, std::uint32_t origin) override;
    [[nodiscard]] CipResult SetSize(std::uint64_t size) override;
    [[nodiscard]] CipResult GetSize(std::uint64_t* size) override;
    [[nodiscard]] CipResult CopyTo(CipStream_i* destination, std::uint64_t count,
                                   std::uint64_t* read, std::uint64_t* written) override;
    [[nodiscard]] CipResult Clone(CipStream_i** out) override;
    [[nodiscard]] CipResult ReservedFirst() override;
    [[nodiscard]] CipResult ReservedSecond() override;
    bool IsValid() override;
    [[nodiscard]] CipResult GetStreamKind(std::uint32_t* kind) override;

    [[nodiscard]] CipResult Reset() override;
    [[nodiscard]] CipResult Initialize(std::uint64_t size, std::uint32_t granularity) override;
    [[nodiscard]] CipResult GetGranularity(std::uint32_t* granularity) override;
    [[nodiscard]] CipResult SetGranularity(std::uint32_t granularity) override;
    [[nodiscard]] CipResult GetCapacity(std::uint64_t* capacity) override;
    [[nodiscard]] CipResult GetBuffer(std::uint64_t offset, std::uint8_t** out) override;

  protected:
    virtual ~CipMemoryStream() { FreeBuffer(); }

    void* FindInterface(const CipGuid& iid) noexcept;
    void BeforeDestroy() noexcept { FreeBuffer(); }

  private:
    void FreeBuffer() noexcept;
    // Resizes the data; a grown buffer is handed back in *previous for the caller to free, so
    // that a source inside the old buffer stays readable until it has been copied.
    [[nodiscard]] CipResult Resize(std::uint64_t size, std::uint8_t** previous) noexcept;
    bool IsSameObject(CipStream_i* other) noexcept;

    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t capacity_ = 0;
    std::uint64_t position_ = 0;
    std::uint32_t granularity_ = kDefaultGranularity;
};

// A new, empty stream (position 0, granularity 1024) through the requested interface.
[[nodiscard]] CipResult CreateMemoryStream(const CipGuid& iid, void** out) noexcept;

}  // namespace ipValueNs
