// A file opened for reading only, read by offset (pread), that notices when it changes under
// the reader: its identity (device, inode, size, modification time to the nanosecond) is taken at
// open and checked again before a save, without reading the file again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "meridel_files/file_host.h"

namespace ipFilesNs {

class SourceFile {
  public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&& other) noexcept;
    ~SourceFile();

    // Opens a regular file (a symbolic link is followed) for reading.
    Status Open(const std::filesystem::path& path);
    bool IsOpen() const { return fd_ >= 0; }
    std::uint64_t Size() const { return size_; }
    const std::filesystem::path& Path() const { return path_; }
    int Descriptor() const { return fd_; }

    // Reads exactly length bytes at offset into out (resized); fails past the end.
    Status Read(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>* out) const;
    // Reads the whole file (refused past kMaxAllocationFromFile unless allowLarge).
    Status ReadAll(std::vector<std::uint8_t>* out, bool allowLarge = false) const;
    // Copies [offset, offset + length) to out in bounded chunks, without loading it whole.
    Status CopyTo(OutputFile& out, std::uint64_t offset, std::uint64_t length) const;
    // Fails when the file at the path is not the one opened, as it was: another device, inode,
    // size or modification time.
    Status CheckUnchanged() const;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t mtimeNs_ = 0;
    std::uint64_t inode_ = 0;
    std::uint64_t device_ = 0;
    std::filesystem::path path_;
};

}  // namespace ipFilesNs
