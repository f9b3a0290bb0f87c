// Where a host writes a new file: a sink of bytes, either a temporary file beside the target
// (the save protocol) or memory. The first failure is kept; later writes do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ipFilesNs {

class OutputFile {
  public:
    virtual ~OutputFile() = default;
    // Appends bytes; false once any write failed (Error() says why).
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::uint64_t Size() const = 0;
    virtual const std::string& Error() const = 0;
    // The errno of the failed write; 0 when the system gave none.
    virtual int ErrorNumber() const { return 0; }
    bool Failed() const { return !Error().empty(); }
};

class MemoryOutput final : public OutputFile {
  public:
    bool Write(std::span<const std::uint8_t> bytes) override {
        if (Failed()) return false;
        try {
            bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        } catch (...) {
            error_ = "out of memory";
            return false;
        }
        return true;
    }
    std::uint64_t Size() const override { return bytes_.size(); }
    const std::string& Error() const override { return error_; }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::string error_;
};

}  // namespace ipFilesNs
