// What the box layer reads from: a file on disk read by offset, bytes held in memory, or a view
// of bytes the caller keeps alive. All copy ranges to an output in bounded chunks, so media data
// is never loaded whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/source_file.h"
#include "meridel_files/output_file.h"

namespace ipFilesNs::bmff {

class ByteSource {
  public:
    ByteSource() = default;
    explicit ByteSource(SourceFile file) : file_(std::move(file)) {}
    explicit ByteSource(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), view_(bytes_) {}
    // Reads the caller's bytes in place; they must outlive the source.
    static ByteSource View(std::span<const std::uint8_t> bytes) {
        ByteSource source;
        source.view_ = bytes;
        return source;
    }
    ByteSource(ByteSource&& other) noexcept { *this = std::move(other); }
    ByteSource& operator=(ByteSource&& other) noexcept {
        const bool owned = other.view_.data() == other.bytes_.data();
        file_ = std::move(other.file_);
        bytes_ = std::move(other.bytes_);
        view_ = owned ? std::span<const std::uint8_t>(bytes_) : other.view_;
        other.view_ = {};
        return *this;
    }

    std::uint64_t Size() const { return file_.IsOpen() ? file_.Size() : view_.size(); }
    // Exactly length bytes at offset; fails past the end.
    Status Read(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>* out) const;
    Status CopyTo(OutputFile& out, std::uint64_t offset, std::uint64_t length) const;
    const SourceFile& File() const { return file_; }
    bool InMemory() const { return !file_.IsOpen(); }

  private:
    SourceFile file_;
    std::vector<std::uint8_t> bytes_;
    std::span<const std::uint8_t> view_;  // bytes_, or the caller's bytes
};

}  // namespace ipFilesNs::bmff
