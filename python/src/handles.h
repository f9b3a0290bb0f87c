// What the Python objects hold: an opened file with the lock that serialises its users, and a
// metadata object with whatever keeps it alive (its file, or its own reference).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "meridel/com_ptr.h"
#include "meridel_files/file_host.h"

namespace meridelPyNs {

// A File is not thread-safe: every use takes the mutex (after releasing the GIL, never the
// other way round, so a thread waiting for the mutex never holds the GIL).
struct FileState {
    std::unique_ptr<ipFilesNs::File> file;  // null once closed
    std::string name;
    bool bytesName = false;  // opened from a bytes path: names are returned as bytes
    std::mutex mutex;
};

class MetadataRef {
  public:
    // Metadata of an opened file, alive as long as the file is.
    explicit MetadataRef(std::shared_ptr<FileState> file)
        : file_(std::move(file)), name_(file_->name) {}
    // Metadata on its own (a fixture, a new object); takes over the caller's reference.
    MetadataRef(ipHostNs::MetadataObject* adopted, std::string name)
        : own_(ipCOMNs::ComPtr<ipHostNs::MetadataObject>::Adopt(adopted)),
          ownMutex_(std::make_unique<std::mutex>()),
          name_(std::move(name)) {}

    std::mutex& mutex() const { return file_ ? file_->mutex : *ownMutex_; }
    const std::string& name() const { return name_; }
    bool ownsFile(const FileState* file) const { return file_.get() == file; }

    // The object, or nullptr when its file was closed; call with mutex() held.
    ipHostNs::MetadataObject* object() const {
        if (file_) return file_->file ? file_->file->Metadata() : nullptr;
        return own_.get();
    }

  private:
    std::shared_ptr<FileState> file_;
    ipCOMNs::ComPtr<ipHostNs::MetadataObject> own_;
    std::unique_ptr<std::mutex> ownMutex_;
    std::string name_;
};

// Holds a metadata object's lock for one use; throws ArgumentProblem when its file is closed.
class LockedMetadata {
  public:
    explicit LockedMetadata(const MetadataRef& ref);
    ipHostNs::MetadataObject* get() const { return object_; }
    ipHostNs::MetadataObject* operator->() const { return object_; }

  private:
    std::unique_lock<std::mutex> lock_;
    ipHostNs::MetadataObject* object_;
};

}  // namespace meridelPyNs
