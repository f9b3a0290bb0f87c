// The format registry: one row per file format Meridel knows, read or not. A row says how the
// format is told (its test over the first bytes and the name), its extensions, format code,
// host and codec, whether it is written, and its documentation line. Open asks the registry
// once; the first row whose test passes decides.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "still/still_format.h"

namespace ipFilesNs {

enum class FormatHost {
    Still,  // read whole by the still host, through the row's codec
    Movie,  // read box by box by the movie host
    None,   // known, and named as not supported
};

// What a row's test looks at: the name's extension (lower case, no dot) and the file's bytes.
// Head() is the file's first bytes (at least kSniffHeadBytes when the file has them); Whole()
// the whole file, read on the first call, for the few tests that look further (a DNG's IFD0).
class SniffInput {
  public:
    static constexpr std::size_t kSniffHeadBytes = 64;
    // Everything is in bytes (a file opened from memory).
    SniffInput(std::string_view name, std::span<const std::uint8_t> bytes);
    // head: the file's first bytes; whole: reads the whole file (empty when it cannot).
    SniffInput(std::string_view name, std::span<const std::uint8_t> head,
               std::function<std::span<const std::uint8_t>()> whole);

    const std::string& Extension() const { return ext_; }
    std::span<const std::uint8_t> Head() const { return head_; }
    std::span<const std::uint8_t> Whole() const;

  private:
    std::string ext_;
    std::span<const std::uint8_t> head_;
    std::function<std::span<const std::uint8_t>()> whole_;
};

struct FormatRow {
    std::string_view name;        // FormatName() and messages: "JPEG", "CR2 raw", "RAF"
    std::string_view toldBy;      // how the test tells it, as the documentation says it
    std::string_view extensions;  // lower case, space-separated; informative except where
                                  // toldBy says the name decides
    std::uint32_t code;           // the cip::Format code; 0 for a format not read
    FormatHost host;
    StillKind kind;                   // still rows: the path layout (JPEG, TIFF family, ...)
    const StillCodec& (*codec)();     // still rows; null: not read yet
    bool (*test)(const SniffInput&);  // whether a file is of this format
    std::string_view writeRefusal;    // why a read format is not written; empty: written
    std::string_view note;            // the documentation's remark
    bool Supported() const { return host == FormatHost::Movie || codec != nullptr; }
};

// The rows in the order they are tried.
std::span<const FormatRow> FormatRows();

// The first row whose test passes; null when no row knows the file.
const FormatRow* IdentifyFormat(const SniffInput& input);

// The still host's view of a still row.
StillFormat StillFormatOf(const FormatRow& row);

// The message for a file whose format is known and not read: "NAME: not supported".
std::string UnsupportedText(const FormatRow& row);

}  // namespace ipFilesNs
