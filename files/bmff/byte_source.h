// What the box layer reads from: a file on disk read by offset, or bytes held in memory. Both
// copy ranges to an output in bounded chunks, so media data is never loaded whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/source_file.h"
#include "meridel_files/output_file.h"

namespace ipFilesNs::bmff {

class ByteSource {
  public:
    ByteSource() = default;
    explicit ByteSource(SourceFile file) : file_(std::move(file)) {}
    explicit ByteSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t Size() const { return file_.IsOpen() ? file_.Size() : bytes_.size(); }
    // Exactly length bytes at offset; fails past the end.
    Status Read(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>* out) const;
    Status CopyTo(OutputFile& out, std::uint64_t offset, std::uint64_t length) const;
    const SourceFile& File() const { return file_; }
    bool InMemory() const { return !file_.IsOpen(); }

  private:
    SourceFile file_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ipFilesNs::bmff
