// String references of the XMP structure records (regions, collections, subjects, location
// created). A record's fixed part holds, for each text, the 64-bit memory address of the text
// inside the binary record's own storage, or 0 for no text; the texts follow the fixed part as
// UTF-16 strings with their terminating 0.
//
// A record handed to a decoder is outside input, so its references are never dereferenced:
// a reference is accepted only when it falls inside the record's current storage, after the
// fixed part, on a text whose terminating 0 lies inside the record, and the text is then read
// from a copy of the record's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meridel/host.h"
#include "rules/common/record_bytes.h"

namespace ipRulesNs {

// Builds a record whose texts are reached by reference. The caller sizes the record; texts are
// appended behind the fixed part in the order they are added.
class ReferencedRecordWriter {
  public:
    ReferencedRecordWriter(std::size_t size, std::size_t fixedPartSize)
        : bytes_(size), cursor_(fixedPartSize) {}

    // Reserves room for the whole record plus 1024 bytes so that the storage keeps its address
    // while the record grows to its size, then takes that address. 0 or the failing code.
    [[nodiscard]] CipResult bind(CipBinaryRecord_i* record);

    // Copies the text behind the previous one and stores its reference at referenceOffset.
    void putText(std::size_t referenceOffset, std::u16string_view text);

    RecordWriter& fields() { return bytes_; }
    [[nodiscard]] CipResult writeTo(CipBinaryRecord_i* record) const {
        return bytes_.writeTo(record);
    }

  private:
    RecordWriter bytes_;
    std::size_t cursor_;
    std::uint64_t base_ = 0;
};

// A private copy of a binary record's bytes with the address its storage had when copied.
class ReferencedRecord {
  public:
    // Reads the whole record through ReadValues into the scratch value (the applier's read
    // path) and takes its data address. 0 or the failing code.
    [[nodiscard]] static CipResult Read(CipBinaryRecord_i* record, CipVariant_i* scratch,
                                        ReferencedRecord* out);

    const RecordReader& reader() const { return reader_; }
    std::size_t size() const { return bytes_.size(); }

    // Whether the fixed part [0, fixedPartSize) lies inside the record.
    bool holds(std::uint64_t fixedPartSize) const { return fixedPartSize <= bytes_.size(); }

    // The text behind the reference stored at referenceOffset: nullopt for a reference of 0;
    // throws 0xC0230084 for a reference that is not a terminated text behind the fixed part.
    std::optional<std::u16string> text(std::size_t referenceOffset,
                                       std::size_t fixedPartSize) const;

  private:
    std::vector<std::uint8_t> bytes_;
    RecordReader reader_;
    std::uint64_t base_ = 0;
};

}  // namespace ipRulesNs
