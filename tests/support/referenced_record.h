// Records whose texts are reached by reference, as the XMP structure, rating and identifier
// records carry them: a builder that lays the texts out inside a host binary record and stores
// their addresses (with hooks to corrupt a reference), the hostile references each decoder must
// refuse, and readers of what an encoder wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meridel/meridel.h"
#include "support/builders.h"

namespace meridel_test {

// The data address of a host record.
std::uint64_t AddressOf(CipBinaryRecord_i* record);

// The text a reference field names, read as an offset into the record's bytes (or "<none>",
// "<outside>").
std::string TextAt(ipHostNs::BinaryRecord* record, std::size_t referenceOffset);

// The offset inside the record that a reference field points at.
std::uint64_t OffsetAt(ipHostNs::BinaryRecord* record, std::size_t referenceOffset);

// Lays out a record: a fixed part, then the texts in the order they were added. References are
// the addresses of the texts inside the record's storage, as an encoder writes them.
class ReferencedRecordBuilder {
  public:
    explicit ReferencedRecordBuilder(std::size_t fixedPart) : bytes_(fixedPart, 0) {}

    ReferencedRecordBuilder& u8(std::size_t at, std::uint8_t v) { return put(at, &v, 1); }
    ReferencedRecordBuilder& u32(std::size_t at, std::uint32_t v) { return put(at, &v, 4); }
    ReferencedRecordBuilder& f32(std::size_t at, float v) { return put(at, &v, 4); }
    ReferencedRecordBuilder& text(std::size_t referenceAt, std::u16string_view text) {
        texts_.push_back({referenceAt, std::u16string(text)});
        return *this;
    }
    // Replaces a reference after the layout: given the record's address, its size and the
    // reference the layout gave, returns the reference to store.
    using Tamper =
        std::function<std::uint64_t(std::uint64_t base, std::uint64_t size, std::uint64_t laidOut)>;
    ReferencedRecordBuilder& tamper(std::size_t referenceAt, Tamper t) {
        if (t) tampers_.push_back({referenceAt, std::move(t)});
        return *this;
    }
    // Drops bytes from the end of the finished record (to cut off a terminator, say).
    ReferencedRecordBuilder& truncate(std::size_t bytes) {
        truncate_ = bytes;
        return *this;
    }

    RecordRef build() const;

  private:
    ReferencedRecordBuilder& put(std::size_t at, const void* v, std::size_t n);

    std::vector<std::uint8_t> bytes_;
    std::vector<std::pair<std::size_t, std::u16string>> texts_;
    std::vector<std::pair<std::size_t, Tamper>> tampers_;
    std::size_t truncate_ = 0;
};

// References that do not name a terminated text behind the fixed part, as hostile records
// carry them; each must be refused.
struct BadReference {
    const char* name;
    ReferencedRecordBuilder::Tamper tamper;
    std::size_t truncate = 0;
};

std::vector<BadReference> BadReferences(std::size_t fixedPart);

}  // namespace meridel_test
