// Test support for the XMP structure records: lays out a record whose texts are reached by
// string reference inside a host binary record, with hooks to corrupt references; and a
// policy object made through the library's factory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "com/com_ptr.h"
#include "meridel/meridel.h"
#include "policy/applier.h"
#include "policy/dispatch_table.h"
#include "policy/lists/lists.h"
#include "support/builders.h"

namespace descriptive_test {

namespace {

// Prints a case by its name (gtest finds it through the case type's namespace).
template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace

// Names parameterised cases after their name field.
struct CaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& p) const {
        return p.param.name;
    }
};

inline ipCOMNs::ComPtr<CipPolicy_i> MakePolicy() {
    ipCOMNs::ComPtr<CipPolicyFactory_i> factory;
    EXPECT_EQ(CreateObject(&cip::kClsidFactory, &cip::kIidPolicyFactory, factory.putVoid()),
              cip::kOk);
    ipCOMNs::ComPtr<CipPolicy_i> policy;
    if (factory) {
        EXPECT_EQ(factory->CreatePolicy(nullptr, nullptr, policy.put()), cip::kOk);
    }
    return policy;
}

// The list the built-in dispatch table gives an operation on a format (sub-key 0).
inline const ipPolicyNs::RuleRecord* ListFor(std::uint32_t operation, std::uint32_t format) {
    ipPolicyNs::CipBasicPolicyApplier applier;
    return applier.Lookup(operation, 0, format, ipPolicyNs::kDispatchTable,
                          ipPolicyNs::kDispatchEntryCount);
}

// The data address of a host record.
inline std::uint64_t AddressOf(CipBinaryRecord_i* record) {
    std::uint64_t address = 0, unused = 0;
    EXPECT_EQ(record->GetDataAddress(&address, &unused), cip::kOk);
    return address;
}

// The text a reference field names, read as an offset into the record's bytes (or "<none>",
// "<outside>").
inline std::string TextAt(ipHostNs::BinaryRecord* record, std::size_t referenceOffset) {
    const std::vector<std::uint8_t>& bytes = record->Bytes();
    std::uint64_t reference = 0;
    if (referenceOffset + 8 > bytes.size()) return "<outside>";
    std::memcpy(&reference, bytes.data() + referenceOffset, 8);
    if (reference == 0) return "<none>";
    const std::uint64_t base = AddressOf(record);
    if (reference < base || reference - base >= bytes.size()) return "<outside>";
    std::u16string text;
    for (std::size_t at = reference - base; at + 1 < bytes.size(); at += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return meridel_test::Narrow(text);
}

// The offset inside the record that a reference field points at.
inline std::uint64_t OffsetAt(ipHostNs::BinaryRecord* record, std::size_t referenceOffset) {
    std::uint64_t reference = 0;
    std::memcpy(&reference, record->Bytes().data() + referenceOffset, 8);
    return reference - AddressOf(record);
}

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

    meridel_test::RecordRef build() const {
        std::vector<std::uint8_t> bytes = bytes_;
        std::vector<std::pair<std::size_t, std::size_t>> placed;  // reference field, text offset
        for (const auto& [at, t] : texts_) {
            placed.push_back({at, bytes.size()});
            for (char16_t unit : t) {
                bytes.push_back(static_cast<std::uint8_t>(unit));
                bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
            }
            bytes.push_back(0);
            bytes.push_back(0);
        }
        bytes.resize(bytes.size() - std::min(truncate_, bytes.size()));
        // Size and reserve first, so the address taken stays the storage's address.
        meridel_test::RecordRef record = meridel_test::MakeRecord();
        EXPECT_EQ(record->SetSize(bytes.size()), cip::kOk);
        record->ReserveCapacity(bytes.size() + 1024);
        const std::uint64_t base = AddressOf(record.get());
        for (const auto& [at, offset] : placed) {
            const std::uint64_t reference = base + offset;
            std::memcpy(bytes.data() + at, &reference, 8);
        }
        for (const auto& [at, tamper] : tampers_) {
            std::uint64_t reference = 0;
            std::memcpy(&reference, bytes.data() + at, 8);
            reference = tamper(base, bytes.size(), reference);
            std::memcpy(bytes.data() + at, &reference, 8);
        }
        if (!bytes.empty()) {
            EXPECT_EQ(record->WriteBytes(0, bytes.data(), bytes.size()), cip::kOk);
        }
        EXPECT_EQ(AddressOf(record.get()), base) << "the record's storage moved";
        return record;
    }

  private:
    ReferencedRecordBuilder& put(std::size_t at, const void* v, std::size_t n) {
        if (at + n > bytes_.size()) bytes_.resize(at + n, 0);
        std::memcpy(bytes_.data() + at, v, n);
        return *this;
    }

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

inline std::vector<BadReference> BadReferences(std::size_t fixedPart) {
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

}  // namespace descriptive_test
