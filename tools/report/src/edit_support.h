// What the edits share: building a record to decode, and listing what an edit changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "meridel/com_ptr.h"
#include "meridel_host/reference_host.h"
#include "meridel_host/value.h"
#include "meridel_report/report.h"

namespace ipReportNs {

using RecordRef = ipCOMNs::ComPtr<ipHostNs::BinaryRecord>;

// A record's bytes with texts laid out after its fixed part and 64-bit references to them,
// placed at their final address in the record's storage (the decode reads texts through them).
class RecordBuilder {
  public:
    explicit RecordBuilder(std::size_t fixedPart) : bytes_(fixedPart, 0) {}
    RecordBuilder& u16(std::size_t at, std::uint16_t v) { return put(at, &v, 2); }
    RecordBuilder& u32(std::size_t at, std::uint32_t v) { return put(at, &v, 4); }
    RecordBuilder& f32(std::size_t at, float v) { return put(at, &v, 4); }
    RecordBuilder& bytes(std::size_t at, const std::vector<std::uint8_t>& b) {
        return put(at, b.data(), b.size());
    }
    // UTF-16 text with its terminating 0 unit inline at the offset (the record grows to fit).
    RecordBuilder& inlineText(std::size_t at, const std::u16string& text);
    // A reference at referenceAt to text placed behind the fixed part.
    RecordBuilder& text(std::size_t referenceAt, std::u16string text) {
        texts_.push_back({referenceAt, std::move(text)});
        return *this;
    }
    // The finished record: validity flag 1 and the payload length set. Null when out of memory
    // or when the record refuses the write.
    RecordRef build() const;

  private:
    RecordBuilder& put(std::size_t at, const void* v, std::size_t n);
    std::vector<std::uint8_t> bytes_;
    std::vector<std::pair<std::size_t, std::u16string>> texts_;
};

// Snapshots a metadata object's properties, for the change list of an in-memory edit.
using Properties = std::map<std::u16string, ipHostNs::Value>;
// The change lines of the file hosts (meridel_files/property_change.h) for an in-memory edit.
std::vector<std::string> DescribeDiff(const Properties& before, const Properties& after);

}  // namespace ipReportNs
