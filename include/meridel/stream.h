// Byte streams: the stream interface, its 64-bit twin and the memory stream.
#pragma once

#include "meridel/unknown.h"

// Declares one list of stream methods and expands it into two sibling interfaces, so both have the
// same slots in the same order. The memory stream then extends the first of them with buffer and
// capacity methods. CopyTo and Clone name CipStream_i in both expansions, so even the 64-bit twin
// exchanges streams through the first interface. The macro is undefined after its second use and
// does not reach code that includes this header.
#define CIP_STREAM_SLOTS                                                                     \
    [[nodiscard]] virtual CipResult Read(void* destination, std::uint64_t count,             \
                                         std::uint64_t* read) = 0;                           \
    [[nodiscard]] virtual CipResult Write(const void* source, std::uint64_t count,           \
                                          std::uint64_t* written) = 0;                       \
    [[nodiscard]] virtual CipResult GetPosition(std::uint64_t* position) = 0;                \
    [[nodiscard]] virtual CipResult SetPosition(std::uint64_t position) = 0;                 \
    [[nodiscard]] virtual CipResult Seek(std::int64_t offset, std::uint32_t origin) = 0;     \
    [[nodiscard]] virtual CipResult SetSize(std::uint64_t size) = 0;                         \
    [[nodiscard]] virtual CipResult GetSize(std::uint64_t* size) = 0;                        \
    [[nodiscard]] virtual CipResult CopyTo(CipStream_i* destination, std::uint64_t count,    \
                                           std::uint64_t* read, std::uint64_t* written) = 0; \
    [[nodiscard]] virtual CipResult Clone(CipStream_i** out) = 0;                            \
    [[nodiscard]] virtual CipResult ReservedFirst() = 0;                                     \
    [[nodiscard]] virtual CipResult ReservedSecond() = 0;                                    \
    virtual bool IsValid() = 0;                                                              \
    [[nodiscard]] virtual CipResult GetStreamKind(std::uint32_t* kind) = 0;

class CipStream_i : public CipUnknown_i {
  public:
    // These slots follow the three inherited from CipUnknown_i, so Read is slot 3. A change to the
    // macro moves the slots of both interfaces together.
    CIP_STREAM_SLOTS

  protected:
    // Protected and non-virtual: deleting through a CipStream_i pointer does not compile, so
    // holders give up their reference with Release.
    ~CipStream_i() = default;
};

// Same slots as CipStream_i, reached through a second interface pointer of the same object.
class CipStream64_i : public CipUnknown_i {
  public:
    CIP_STREAM_SLOTS

  protected:
    ~CipStream64_i() = default;
};

#undef CIP_STREAM_SLOTS

// Derives from CipStream_i, so its own slots come after the stream's and the pointer converts to
// CipStream_i without a query. It has no such conversion to CipStream64_i.
class CipMemoryStream_i : public CipStream_i {
  public:
    [[nodiscard]] virtual CipResult Reset() = 0;
    [[nodiscard]] virtual CipResult Initialize(std::uint64_t size, std::uint32_t granularity) = 0;
    [[nodiscard]] virtual CipResult GetGranularity(std::uint32_t* granularity) = 0;
    [[nodiscard]] virtual CipResult SetGranularity(std::uint32_t granularity) = 0;
    [[nodiscard]] virtual CipResult GetCapacity(std::uint64_t* capacity) = 0;
    [[nodiscard]] virtual CipResult GetBuffer(std::uint64_t offset, std::uint8_t** out) = 0;

  protected:
    ~CipMemoryStream_i() = default;
};
