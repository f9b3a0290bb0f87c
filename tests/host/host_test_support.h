// Helpers shared by the host tests: readable values in failure messages and a stream that
// collects what a packet writer saves.
#pragma once

#include <ostream>
#include <string>

#include "meridel/stream.h"
#include "meridel_host/reference_host.h"

namespace ipHostNs {

inline void PrintTo(const Value& value, std::ostream* out) {
    *out << value.describe();
}

}  // namespace ipHostNs

namespace host_test {

// A caller's stream: appends what is written; every other slot fails. Lives on the stack, so
// its reference count is only for form.
class CollectingStream final : public CipStream_i {
  public:
    std::string bytes;

    CipResult QueryInterface(const CipGuid&, void** out) override {
        if (out != nullptr) *out = nullptr;
        return ipHostNs::kHostNoInterface;
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    CipResult Write(const void* source, std::uint64_t count, std::uint64_t* written) override {
        bytes.append(static_cast<const char*>(source), count);
        if (written != nullptr) *written = count;
        return 0;
    }
    CipResult Read(void*, std::uint64_t, std::uint64_t*) override { return -1; }
    CipResult GetPosition(std::uint64_t*) override { return -1; }
    CipResult SetPosition(std::uint64_t) override { return -1; }
    CipResult Seek(std::int64_t, std::uint32_t) override { return -1; }
    CipResult SetSize(std::uint64_t) override { return -1; }
    CipResult GetSize(std::uint64_t*) override { return -1; }
    CipResult CopyTo(CipStream_i*, std::uint64_t, std::uint64_t*, std::uint64_t*) override {
        return -1;
    }
    CipResult Clone(CipStream_i**) override { return -1; }
    CipResult ReservedFirst() override { return -1; }
    CipResult ReservedSecond() override { return -1; }
    bool IsValid() override { return true; }
    CipResult GetStreamKind(std::uint32_t*) override { return -1; }
};

}  // namespace host_test
