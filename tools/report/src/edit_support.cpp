/*
 * Gathers a record's bytes and texts in memory, then writes them into a host record in one go; two
 * small helpers turn property changes and result codes into text. The setters only fill the
 * builder, and references stay unresolved until build() knows the storage address.
 */
#include "edit_support.h"

#include <cstring>

#include "meridel/result_codes.h"
#include "meridel_files/property_change.h"
#include "meridel_report/record_fields.h"

namespace ipReportNs {

RecordBuilder& RecordBuilder::put(std::size_t at, const void* v, std::size_t n) {
    if (bytes_.size() < at + n) bytes_.resize(at + n, 0);
    std::memcpy(bytes_.data() + at, v, n);
    return *this;
}

RecordBuilder& RecordBuilder::inlineText(std::size_t at, const std::u16string& text) {
    // The record ends right after the terminator: "ab" at offset 8 makes it 14 bytes long.
    bytes_.resize(at + 2 * (text.size() + 1), 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes_[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
        bytes_[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return *this;
}

RecordRef RecordBuilder::build() const {
    // Working on a copy leaves the builder unchanged, so build() can be called again.
    std::vector<std::uint8_t> bytes = bytes_;
    // The flag and length written below need these eight bytes even when the fixed part is
    // shorter.
    if (bytes.size() < 8) bytes.resize(8, 0);
    std::vector<std::pair<std::size_t, std::size_t>> placed;  // reference field, text offset
    for (const auto& [at, t] : texts_) {
        // With a 24-byte fixed part, "ab" lands at 24 and the next text at 30, after six bytes.
        placed.push_back({at, bytes.size()});
        for (char16_t unit : t) {
            bytes.push_back(static_cast<std::uint8_t>(unit));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    const std::uint32_t valid = 1;
    // The length leaves out the eight header bytes, but counts the appended texts.
    const auto payload = static_cast<std::uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data(), &valid, 4);
    std::memcpy(bytes.data() + 4, &payload, 4);

    RecordRef record = RecordRef::Adopt(ipHostNs::CreateBinaryRecord());
    if (!record) return {};
    // Size first, so the address taken is the storage's final address.
    if (CipFailed(record->SetSize(bytes.size()))) return {};
    std::uint64_t base = 0, unused = 0;
    if (CipFailed(record->GetDataAddress(&base, &unused))) return {};
    // text() does not grow the record, so the eight bytes of each reference must already lie
    // within the fixed part.
    for (const auto& [at, offset] : placed) {
        const std::uint64_t reference = base + offset;
        std::memcpy(bytes.data() + at, &reference, 8);
    }
    if (CipFailed(record->WriteBytes(0, bytes.data(), bytes.size()))) return {};
    return record;
}

std::vector<std::string> DescribeDiff(const Properties& before, const Properties& after) {
    std::vector<std::string> lines;
    for (const ipFilesNs::PropertyChange& change : ipFilesNs::CompareProperties(before, after))
        lines.push_back(ipFilesNs::DescribeChange(change));
    return lines;
}

std::string ResultText(CipResult rc) {
    // The cast keeps a negative code's bits, so -1 is passed as 0xFFFFFFFF.
    std::string text = Hex(static_cast<std::uint32_t>(rc), 8);
    if (const char* name = cip::ResultName(rc)) text += std::string(" ") + name;
    return text;
}

}  // namespace ipReportNs
