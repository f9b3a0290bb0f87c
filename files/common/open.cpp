// Open and OpenMemory: the format registry tells the format from the first bytes (and the name
// where bytes cannot), once; the file then goes to its row's host.
#include <algorithm>

#include "common/hosts.h"
#include "formats/format_registry.h"
#include "still/still_codec.h"

namespace ipFilesNs {
namespace {

Status NotRead(const std::string& name, std::uint64_t size) {
    return Status::Of(ErrorCode::UnsupportedFormat, name,
                      size == 0 ? "empty file" : "not a photo or movie Meridel reads");
}

Status Unsupported(const std::string& name, const FormatRow& row) {
    return Status::Of(ErrorCode::UnsupportedFormat, name, UnsupportedText(row));
}

// The row of a format that is read; null with *error set for one that is not.
const FormatRow* ReadRow(const SniffInput& input, const std::string& name, std::uint64_t size,
                         Status* error) {
    const FormatRow* row = IdentifyFormat(input);
    if (row == nullptr) {
        *error = NotRead(name, size);
        return nullptr;
    }
    if (!row->Supported()) {
        *error = Unsupported(name, *row);
        return nullptr;
    }
    return row;
}

}  // namespace

std::unique_ptr<File> Open(const std::filesystem::path& path, const OpenOptions& options,
                           Status* error) {
    SourceFile source;
    Status opened = source.Open(path);
    if (!opened.ok()) {
        *error = opened.Otherwise(ErrorCode::Io);
        return nullptr;
    }
    std::vector<std::uint8_t> head;
    auto want = std::min<std::uint64_t>(SniffInput::kSniffHeadBytes, source.Size());
    Status read = source.Read(0, want, &head);
    if (!read.ok()) {
        *error = read.Otherwise(ErrorCode::Io);
        return nullptr;
    }
    // A still image is read whole anyway; a test that looks past the head reads it here once.
    std::vector<std::uint8_t> whole;
    bool haveWhole = false;
    Status wholeRead;
    SniffInput input(path.string(), head, [&]() -> std::span<const std::uint8_t> {
        if (!haveWhole) {
            haveWhole = true;
            wholeRead = source.ReadAll(&whole);
        }
        return whole;
    });
    std::string name = path.string();
    const FormatRow* row = ReadRow(input, name, source.Size(), error);
    if (row == nullptr) return nullptr;
    if (row->host == FormatHost::Movie)
        return OpenMovie(std::move(source), {}, std::move(name), options, error);
    // A still whose codec loads from the file on disk is read whole only for a write.
    const StillFormat format = StillFormatOf(*row);
    const bool fromSource = format.codec != nullptr && format.codec->LoadsFromSource();
    if (!haveWhole && !fromSource) wholeRead = source.ReadAll(&whole);
    if (!wholeRead.ok()) {
        *error = wholeRead.Otherwise(ErrorCode::Damaged);
        return nullptr;
    }
    return OpenStill(std::move(whole), std::move(name), std::move(source), format, options, error);
}

std::unique_ptr<File> OpenMemory(std::vector<std::uint8_t> bytes, std::string name,
                                 const OpenOptions& options, Status* error) {
    const FormatRow* row = ReadRow(SniffInput(name, bytes), name, bytes.size(), error);
    if (row == nullptr) return nullptr;
    if (row->host == FormatHost::Movie)
        return OpenMovie(SourceFile{}, std::move(bytes), std::move(name), options, error);
    return OpenStill(std::move(bytes), std::move(name), SourceFile{}, StillFormatOf(*row), options,
                     error);
}

std::unique_ptr<File> Open(const std::filesystem::path& path, const OpenOptions& options,
                           std::string* error) {
    Status status;
    auto file = Open(path, options, &status);
    if (!file) *error = status.message;
    return file;
}

std::unique_ptr<File> OpenMemory(std::vector<std::uint8_t> bytes, std::string name,
                                 const OpenOptions& options, std::string* error) {
    Status status;
    auto file = OpenMemory(std::move(bytes), std::move(name), options, &status);
    if (!file) *error = status.message;
    return file;
}

}  // namespace ipFilesNs
