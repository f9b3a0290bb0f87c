// Small steps shared by the maker-note, colour space and identity callbacks: asking the tree view
// whether a node exists, reading one number by path, and storing a whole record built in memory
// as a byte array at offset 0. Each failing step throws its code to the callback's boundary.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/host.h"
#include "rules/common/guard.h"
#include "rules/common/record_bytes.h"

namespace ipRulesNs {

inline ipCOMNs::ComPtr<CipMetadataTree_i> OpenTree(CipMetadataQuery_i* metadata) {
    ipCOMNs::ComPtr<CipMetadataTree_i> tree;
    Check(metadata->GetTree(tree.put()));
    if (!tree) Fail(cip::kRuleNullPointer);
    return tree;
}

inline bool NodeExists(CipMetadataTree_i* tree, const char16_t* path) {
    std::uint8_t exists = 0;
    Check(tree->HasNode(path, &exists));
    return exists != 0;
}

inline std::uint16_t ReadUInt16At(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                  const char16_t* path) {
    Check(value->Clear());
    Check(metadata->GetValue(path, value));
    std::uint16_t v = 0;
    Check(value->GetUInt16(&v));
    return v;
}

inline std::uint32_t ReadUInt32At(CipMetadataQuery_i* metadata, CipVariant_i* value,
                                  const char16_t* path) {
    Check(value->Clear());
    Check(metadata->GetValue(path, value));
    std::uint32_t v = 0;
    Check(value->GetUInt32(&v));
    return v;
}

inline void WriteUInt16At(CipMetadataQuery_i* metadata, CipVariant_i* value, const char16_t* path,
                          std::uint16_t v) {
    Check(value->Clear());
    Check(value->SetUInt16(v));
    Check(metadata->SetValue(path, value));
}

// Stores the record as an array of bytes at offset 0 (the form the group callbacks write);
// returns the record's own result.
inline CipResult WriteWholeRecord(CipBinaryRecord_i* record, CipVariant_i* value,
                                  const RecordWriter& bytes) {
    Check(value->Clear());
    Check(value->SetUInt8Array(bytes.bytes().data(), static_cast<std::uint32_t>(bytes.size())));
    return record->WriteValue(0, value);
}

// The record's leading bytes, at most `limit` of them, through ReadValues into `value`; a
// record shorter than the limit reads as zero-padded.
inline std::vector<std::uint8_t> ReadRecordPrefix(CipBinaryRecord_i* record, CipVariant_i* value,
                                                  std::size_t limit) {
    std::vector<std::uint8_t> bytes(limit, 0);
    const std::uint64_t size = record->GetSize();
    const std::uint32_t count = static_cast<std::uint32_t>(size < limit ? size : limit);
    if (count == 0) return bytes;
    Check(record->ReadValues(0, CipVT_Array | CipVT_Undefined, count, value));
    const std::uint8_t* items = nullptr;
    std::uint32_t read = 0;
    Check(value->GetUndefinedArray(&items, &read));
    if (items != nullptr) std::memcpy(bytes.data(), items, read < count ? read : count);
    return bytes;
}

// The number that the leading decimal digits of an 8-bit text give, read as the standard atoi
// reads them (leading blanks, an optional sign, then digits; 0 when there are none), within the
// `length` characters at `text` and never past them.
inline std::int32_t LeadingDecimal(const std::uint8_t* text, std::size_t length) {
    std::size_t at = 0;
    while (at < length && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t number = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = number * 10 + (text[at] - '0');
        if (number > 0x7FFFFFFF) {
            number = 0x7FFFFFFF;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -number : number);
}

}  // namespace ipRulesNs
