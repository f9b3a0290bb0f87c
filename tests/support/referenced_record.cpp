/*
 * Builds binary records whose fixed part holds the absolute addresses of UTF-16 texts stored
 * behind it, and reads such references back. The builder gathers bytes, texts and tampers, and
 * build() turns them into a record in a strict order, because an address is known only once the
 * storage has its final size. TextAt and OffsetAt reverse this by subtracting the record's data
 * address. BadReferences supplies tampers and a truncation for the same builder.
 */
#include "support/referenced_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace meridel_test {

std::uint64_t AddressOf(CipBinaryRecord_i* record) {
    std::uint64_t address = 0, unused = 0;
    EXPECT_EQ(record->GetDataAddress(&address, &unused), cip::kOk);
    return address;
}

std::string TextAt(ipHostNs::BinaryRecord* record, std::size_t referenceOffset) {
    const std::vector<std::uint8_t>& bytes = record->Bytes();
    std::uint64_t reference = 0;
    if (referenceOffset + 8 > bytes.size()) return "<outside>";
    std::memcpy(&reference, bytes.data() + referenceOffset, 8);
    if (reference == 0) return "<none>";
    const std::uint64_t base = AddressOf(record);
    // The lower bound is tested first because the subtraction is unsigned and would wrap. With
    // base 1000 and 40 bytes, reference 1016 gives offset 16, while 1040 is outside.
    if (reference < base || reference - base >= bytes.size()) return "<outside>";
    std::u16string text;
    // Needs both bytes of a unit to be present, so a text without a terminator stops at the end of
    // the record and returns what was read.
    for (std::size_t at = reference - base; at + 1 < bytes.size(); at += 2) {
        // Low byte first: 0x41 0x00 gives 0x0041.
        const char16_t unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return Narrow(text);
}

std::uint64_t OffsetAt(ipHostNs::BinaryRecord* record, std::size_t referenceOffset) {
    const std::vector<std::uint8_t>& bytes = record->Bytes();
    if (referenceOffset + 8 > bytes.size()) {
        ADD_FAILURE() << "no reference field at " << referenceOffset << " of a record of "
                      << bytes.size() << " bytes";
        return 0;
    }
    std::uint64_t reference = 0;
    std::memcpy(&reference, bytes.data() + referenceOffset, 8);
    // The target is not range-checked as in TextAt: a reference below the record wraps to a very
    // large offset, which no expected value should match.
    return reference - AddressOf(record);
}

RecordRef ReferencedRecordBuilder::build() const {
    // Works on a copy, so the builder is unchanged and can build again.
    std::vector<std::uint8_t> bytes = bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> placed;  // reference field, text offset
    for (const auto& [at, t] : texts_) {
        // Only the offset is known yet. With a fixed part of 16, "Hi" starts at 16 and takes six
        // bytes with its terminator, so the next text starts at 22.
        placed.push_back({at, bytes.size()});
        for (char16_t unit : t) {
            bytes.push_back(static_cast<std::uint8_t>(unit));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
    }
    // The minimum stops the unsigned subtraction from wrapping when more is dropped than exists.
    // Cutting before the layout below means tampers receive the shortened size.
    bytes.resize(bytes.size() - std::min(truncate_, bytes.size()));
    // Size and reserve first, so the address taken stays the storage's address.
    RecordRef record = MakeRecord();
    EXPECT_EQ(record->SetSize(bytes.size()), cip::kOk);
    static_cast<void>(record->ReserveCapacity(bytes.size() + 1024));
    const std::uint64_t base = AddressOf(record.get());
    for (const auto& [at, offset] : placed) {
        const std::uint64_t reference = base + offset;
        // Copied bytewise, since a reference field may lie at an unaligned offset.
        std::memcpy(bytes.data() + at, &reference, 8);
    }
    // Runs after the real references are in place. Tampers on one field chain, each receiving what
    // the one before stored.
    for (const auto& [at, tamper] : tampers_) {
        std::uint64_t reference = 0;
        std::memcpy(&reference, bytes.data() + at, 8);
        reference = tamper(base, bytes.size(), reference);
        std::memcpy(bytes.data() + at, &reference, 8);
    }
    if (!bytes.empty()) {
        EXPECT_EQ(record->WriteBytes(0, bytes.data(), bytes.size()), cip::kOk);
    }
    // If writing had moved the storage, the references just stored would point at the old place
    // and the test would check the wrong thing.
    EXPECT_EQ(AddressOf(record.get()), base) << "the record's storage moved";
    return record;
}

ReferencedRecordBuilder& ReferencedRecordBuilder::put(std::size_t at, const void* v,
                                                      std::size_t n) {
    // Writing past the fixed part grows it with zeros: four bytes at 20 in a part of 16 give 24.
    if (at + n > bytes_.size()) bytes_.resize(at + n, 0);
    std::memcpy(bytes_.data() + at, v, n);
    return *this;
}

// With base 1000, size 40 and a fixed part of 16, the values relative to the record are 998, 1000,
// 1014, 1040, 1104 and, on the last byte, 1039, where no whole unit fits. The high address wraps
// to zero once 2 is added. The last entry has no tamper, which the builder skips, and instead cuts
// the two zero bytes that end the last text.
std::vector<BadReference> BadReferences(std::size_t fixedPart) {
    return {
        {"BeforeTheRecord",
         [](std::uint64_t base, std::uint64_t, std::uint64_t) { return base - 2; }},
        {"AtTheRecordStart", [](std::uint64_t base, std::uint64_t, std::uint64_t) { return base; }},
        {"InsideTheFixedPart", [fixedPart](std::uint64_t base, std::uint64_t,
                                           std::uint64_t) { return base + fixedPart - 2; }},
        {"AtTheRecordEnd",
         [](std::uint64_t base, std::uint64_t size, std::uint64_t) { return base + size; }},
        {"PastTheRecord",
         [](std::uint64_t base, std::uint64_t size, std::uint64_t) { return base + size + 64; }},
        {"LowAddress", [](std::uint64_t, std::uint64_t, std::uint64_t) { return 0x10; }},
        {"HighAddress",
         [](std::uint64_t, std::uint64_t, std::uint64_t) { return ~std::uint64_t{0} - 1; }},
        {"OnTheLastByte",
         [](std::uint64_t base, std::uint64_t size, std::uint64_t) { return base + size - 1; }},
        {"UnterminatedLastText", nullptr, 2},
    };
}

}  // namespace meridel_test
