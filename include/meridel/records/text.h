// Texts inside binary records: 8-bit ANSI fields and string references (a 64-bit address of a
// UTF-16 text stored in the record's own storage, after its fixed part).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "meridel/records/record_reader.h"

namespace meridel::records {

// ANSI (Windows-1252) bytes as UTF-16: the 8-bit text fields of the records.
std::u16string WidenAnsi(std::string_view bytes);

// The text behind a string reference at offset at of a record whose fixed part is fixedPart
// bytes; nullopt when the reference is null or does not name a terminated text inside the
// record. The reference is compared against the storage's bounds before anything is read there.
inline std::optional<std::u16string> ReferencedText(const RecordReader& r, std::size_t at,
                                                    std::size_t fixedPart) {
    const std::uint64_t reference = r.u64(at);
    if (reference == 0 || r.data() == nullptr) return std::nullopt;
    const auto base = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(r.data()));
    if (reference < base || reference - base < fixedPart || reference - base >= r.size())
        return std::nullopt;
    const auto offset = static_cast<std::size_t>(reference - base);
    if (!r.hasTerminatedText16(offset)) return std::nullopt;
    return r.text16(offset);
}

// The 8-bit text of a fixed field of at most length bytes at offset at, up to its first 0.
inline std::string AnsiField(const RecordReader& r, std::size_t at, std::size_t length) {
    std::string ansi;
    for (std::size_t i = 0; i < length && r.contains(at + i, 1) && r.u8(at + i) != 0; ++i)
        ansi.push_back(static_cast<char>(r.u8(at + i)));
    return ansi;
}

}  // namespace meridel::records
