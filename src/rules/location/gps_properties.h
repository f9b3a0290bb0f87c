// Typed property access for the GPS rules: every read and write goes through one scratch value,
// which is cleared first, and reports the first failing code of the caller's object or of the
// value's getter or setter.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/host.h"

namespace ipRulesNs {

class GpsProperties {
  public:
    // Holds a reference to value for its lifetime; value must not be null.
    GpsProperties(CipMetadataQuery_i* metadata, CipVariant_i* value) noexcept;

    CipMetadataQuery_i* metadata() const { return metadata_; }
    CipVariant_i* value() const { return value_.get(); }

    // Clear, then GetValue of the path: the value then holds the property.
    [[nodiscard]] CipResult read(const char16_t* path);
    [[nodiscard]] CipResult readString(const char16_t* path, std::u16string* out);
    [[nodiscard]] CipResult readUInt8(const char16_t* path, std::uint8_t* out);
    [[nodiscard]] CipResult readUInt16(const char16_t* path, std::uint16_t* out);
    [[nodiscard]] CipResult readUInt32(const char16_t* path, std::uint32_t* out);
    [[nodiscard]] CipResult readURational(const char16_t* path, std::uint64_t* out);
    [[nodiscard]] CipResult readURationalArray(const char16_t* path,
                                               std::vector<std::uint64_t>* out);
    [[nodiscard]] CipResult readUInt8Array(const char16_t* path, std::vector<std::uint8_t>* out);
    // Three rationals: unsigned, or else signed words taken unchanged.
    [[nodiscard]] CipResult readTimeStamp(const char16_t* path, std::array<std::uint64_t, 3>* out);

    // Clear, set, SetValue. A failing setter returns its code and nothing is written.
    [[nodiscard]] CipResult writeString(const char16_t* path, std::u16string_view text);
    [[nodiscard]] CipResult writeUInt8(const char16_t* path, std::uint8_t v);
    [[nodiscard]] CipResult writeUInt16(const char16_t* path, std::uint16_t v);
    [[nodiscard]] CipResult writeUInt32(const char16_t* path, std::uint32_t v);
    [[nodiscard]] CipResult writeURational(const char16_t* path, std::uint64_t v);
    [[nodiscard]] CipResult writeURationalArray(const char16_t* path, const std::uint64_t* items,
                                                std::uint32_t count);
    [[nodiscard]] CipResult writeUInt8Array(const char16_t* path, const std::uint8_t* items,
                                            std::uint32_t count);
    [[nodiscard]] CipResult remove(const char16_t* path);

  private:
    CipMetadataQuery_i* metadata_;
    ipCOMNs::ComPtr<CipVariant_i> value_;
};

// The shared frame of the movie GPS callbacks: mode and argument checks (the binary record is
// needed outside remove mode), the scratch value (the passed one, or one from the host when none
// is passed) and the boundary that turns a thrown code into the result.
using GpsCoder = CipResult (*)(GpsProperties& properties, CipBinaryRecord_i* record);
using GpsRemover = CipResult (*)(GpsProperties& properties);
[[nodiscard]] CipResult RunMovieGpsWorker(CipMetadataQuery_i* metadata, std::int32_t mode,
                                          CipBinaryRecord_i* record, CipVariant_i* value,
                                          GpsCoder encode, GpsCoder decode,
                                          GpsRemover remove) noexcept;
// The same frame for a callback that takes part in removal only: encode and decode give 0.
[[nodiscard]] CipResult RunMovieGpsRemoval(CipMetadataQuery_i* metadata, std::int32_t mode,
                                           CipBinaryRecord_i* record, CipVariant_i* value,
                                           GpsRemover remove) noexcept;

// Removes the paths in order; true when at least one removal succeeded.
bool RemoveAny(GpsProperties& properties, std::initializer_list<const char16_t*> paths);
// RemoveAny, then `also` as well: 0, or kRuleAbsent (and `also` left alone) when none of the
// paths was removed.
[[nodiscard]] CipResult RemoveAnyThen(GpsProperties& properties,
                                      std::initializer_list<const char16_t*> paths,
                                      const char16_t* also);

// The GPS status ("A" in progress, "V" interrupted) and version bytes 2, 3, 0, 0 that the movie
// decoders stamp into the thumbnail's EXIF GPS directory, unless the maker note's value 1 or the
// file's sub-key says the thumbnail carries none. Failures are returned.
[[nodiscard]] CipResult StampThumbnailGps(GpsProperties& properties, const char16_t* statusPath,
                                          const char16_t* versionPath);

}  // namespace ipRulesNs
