// The binary record: a growable little-endian byte buffer that the library fills and reads at
// fixed offsets. Its storage only moves when it grows past the capacity reserved for it.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "element_words.h"
#include "guarded.h"
#include "host_object.h"
#include "meridel/identifiers.h"
#include "meridel_host/reference_host.h"
#include "variant_transfer.h"

namespace ipHostNs {

namespace {

// Offsets come from rule data and from record contents; a record is never grown past this,
// so that a wild offset fails instead of exhausting memory.
constexpr std::uint64_t kMaxRecordSize = std::uint64_t{1} << 30;

// Byte i supplies bits 8*i to 8*i+7, so the result doesn't depend on the host's byte order or on
// alignment: bytes 34 12 with size 2 give 0x1234. The upper bits stay zero, without sign
// extension. The caller checks first that size bytes exist, and size must not exceed 8, the width
// of the word.
std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, unsigned size) {
    std::uint64_t word = 0;
    for (unsigned i = 0; i < size; ++i)
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return word;
}

// The inverse of ReadLittleEndian: it writes the low size bytes of word and drops the rest. A
// sign-extended -2 with size 2 therefore becomes FE FF.
void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t word, unsigned size) {
    for (unsigned i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

// The closing 0 unit is written even for empty text, which takes two bytes. ReadElements relies on
// it to find where one string of an array ends and the next begins.
void AppendText(std::vector<std::uint8_t>& out, const std::u16string& text) {
    for (char16_t unit : text)
        AppendLittleEndian(out, unit, 2);
    AppendLittleEndian(out, 0, 2);
}

// Reads check their range with Holds and fail beyond the end, while writes go through Store, which
// grows the record to fit. bytes_.size() is the record's size; reserved capacity is not readable
// content.
class BinaryRecordImpl final : public HostObject<BinaryRecord> {
  public:
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return AnswerInterface(iid, out);
    }

    const std::vector<std::uint8_t>& Bytes() const override { return bytes_; }
    // This replaces the whole buffer, so an address handed out earlier by GetDataAddress must be
    // fetched again afterwards.
    void Assign(std::vector<std::uint8_t> bytes) override { bytes_ = std::move(bytes); }
    void RefuseDataAddress(bool refuse) override { refuseAddress_ = refuse; }

    // Only capacity changes here, so GetSize and the readable range stay as they were. Later
    // growth within that capacity keeps the buffer in place, which matters to a holder of the
    // address from GetDataAddress.
    CipResult ReserveCapacity(std::uint64_t bytes) override {
        if (bytes > kMaxRecordSize) return kHostOutOfMemory;
        return Guarded([&] {
            bytes_.reserve(bytes);
            return CipResult{0};
        });
    }

    // Growing appends zero bytes, and shrinking cuts off the tail but keeps the capacity. The
    // limit is tested before resize so that an oversized request costs no allocation.
    CipResult SetSize(std::uint64_t size) override {
        if (size > kMaxRecordSize) return kHostOutOfMemory;
        return Guarded([&] {
            bytes_.resize(size);
            return CipResult{0};
        });
    }

    std::uint64_t GetSize() override { return bytes_.size(); }

    // The elements are built in vectors that may have to allocate, hence the Guarded wrapper,
    // which the fixed-size reads below do without.
    CipResult ReadValues(std::uint64_t offset, std::uint16_t type, std::uint32_t count,
                         CipVariant_i* value) override {
        if (value == nullptr) return kHostNullArgument;
        return Guarded([&] { return ReadElements(offset, type, count, value); });
    }

    CipResult ReadFloat(std::uint64_t offset, float* value) override {
        if (value == nullptr) return kHostNullArgument;
        // The range test comes before the pointer arithmetic, and on failure *value keeps its old
        // content. A record of 6 bytes can be read at offset 2 but not at offset 3.
        if (!Holds(offset, 4)) return kHostOutOfRange;
        *value = FromWord<float>(ReadLittleEndian(bytes_.data() + offset, 4));
        return 0;
    }

    CipResult ReadUInt32(std::uint64_t offset, std::uint32_t* value) override {
        if (value == nullptr) return kHostNullArgument;
        if (!Holds(offset, 4)) return kHostOutOfRange;
        *value = static_cast<std::uint32_t>(ReadLittleEndian(bytes_.data() + offset, 4));
        return 0;
    }

    CipResult ReadUInt16(std::uint64_t offset, std::uint16_t* value) override {
        if (value == nullptr) return kHostNullArgument;
        if (!Holds(offset, 2)) return kHostOutOfRange;
        *value = static_cast<std::uint16_t>(ReadLittleEndian(bytes_.data() + offset, 2));
        return 0;
    }

    CipResult WriteValue(std::uint64_t offset, CipVariant_i* value) override {
        if (value == nullptr) return kHostNullArgument;
        return Guarded([&] {
            // Byte arrays (thumbnails, maker notes, packets) are stored as they are, without a
            // round through the element words.
            std::uint16_t type = CipVT_Empty;
            // If the type query fails, control falls through to ReadVariant, whose result then
            // decides the outcome.
            if (CipSucceeded(value->GetType(&type)) && (type & CipVT_Array) != 0) {
                const std::uint8_t* items = nullptr;
                std::uint32_t count = 0;
                // The low byte carries the base type and the array flag lies outside it, so
                // masking leaves a code that can be compared directly.
                const std::uint16_t base = type & 0xFF;
                if (base == CipVT_Undefined || base == CipVT_UInt8) {
                    const CipResult got = base == CipVT_Undefined
                                              ? value->GetUndefinedArray(&items, &count)
                                              : value->GetUInt8Array(&items, &count);
                    if (CipFailed(got)) return got;
                    // A null pointer is accepted with a count of zero: that is an empty array, and
                    // Store then copies nothing.
                    if (items == nullptr && count != 0) return kHostNullArgument;
                    return Store(offset, items, count);
                }
            }
            Value given;
            const CipResult rc = ReadVariant(value, given);
            if (CipFailed(rc)) return rc;
            // The value is encoded completely before Store is called, so a type without a byte
            // form leaves both the content and the size of the record unchanged.
            std::vector<std::uint8_t> encoded;
            if (!Encode(given, encoded)) return kHostTypeRefused;
            return Store(offset, encoded.data(), encoded.size());
        });
    }

    CipResult WriteBytes(std::uint64_t offset, const std::uint8_t* bytes,
                         std::uint64_t length) override {
        if (bytes == nullptr && length != 0) return kHostNullArgument;
        return Guarded([&] { return Store(offset, bytes, length); });
    }

    // The engine clears the length field with it; it is the same store as WriteUInt32.
    CipResult ClearField(std::uint64_t offset, std::uint32_t zero) override {
        return WriteUInt32(offset, zero);
    }

    CipResult WriteUInt32(std::uint64_t offset, std::uint32_t value) override {
        // The bytes are laid out by shifts rather than copied from the integer, which keeps the
        // low byte first on any host: 0x01020304 is stored as 04 03 02 01.
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        return Guarded([&] { return Store(offset, bytes, sizeof bytes); });
    }

    // The address points into the live buffer. It holds until a write or SetSize grows the record
    // past its capacity, or Assign replaces the buffer; reserving enough beforehand prevents the
    // first case. An empty record may give address 0.
    CipResult GetDataAddress(std::uint64_t* address, std::uint64_t* unused) override {
        if (address == nullptr) return kHostNullArgument;
        if (refuseAddress_) return kHostNotImplemented;
        *address = reinterpret_cast<std::uintptr_t>(bytes_.data());
        if (unused != nullptr) *unused = 0;
        return 0;
    }

    HOST_UNUSED_SLOT(6)
    HOST_UNUSED_SLOT(7)
    HOST_UNUSED_SLOT(8)
    HOST_UNUSED_SLOT(9)
    HOST_UNUSED_SLOT(10)
    HOST_UNUSED_SLOT(11)
    HOST_UNUSED_SLOT(12)
    HOST_UNUSED_SLOT(13)
    HOST_UNUSED_SLOT(14)
    HOST_UNUSED_SLOT(15)
    HOST_UNUSED_SLOT(16)
    HOST_UNUSED_SLOT(17)
    HOST_UNUSED_SLOT(18)
    HOST_UNUSED_SLOT(19)
    HOST_UNUSED_SLOT(20)
    HOST_UNUSED_SLOT(22)
    HOST_UNUSED_SLOT(24)
    HOST_UNUSED_SLOT(25)
    HOST_UNUSED_SLOT(26)
    HOST_UNUSED_SLOT(27)
    HOST_UNUSED_SLOT(28)
    HOST_UNUSED_SLOT(31)
    HOST_UNUSED_SLOT(34)
    HOST_UNUSED_SLOT(35)
    HOST_UNUSED_SLOT(36)
    HOST_UNUSED_SLOT(38)
    HOST_UNUSED_SLOT(39)
    HOST_UNUSED_SLOT(40)
    HOST_UNUSED_SLOT(42)
    HOST_UNUSED_SLOT(43)

  private:
    // The record holds length bytes at offset.
    bool Holds(std::uint64_t offset, std::uint64_t length) const {
        // The test subtracts instead of adding, because offset + length could wrap around in 64
        // bits. The first comparison must stay first, since it keeps the subtraction from going
        // below zero. A length of 0 is held even at the very end.
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    // The one place where writes reach the buffer. A store beyond the end extends the record and
    // fills the gap with zeros: 4 bytes at offset 10 of an empty record make it 14 bytes long. A
    // store of length 0 past the end still grows the record up to offset.
    CipResult Store(std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t length) {
        // As in Holds, the sum is avoided until both parts are known to be within the limit, so
        // offset + length below cannot wrap.
        if (offset > kMaxRecordSize || length > kMaxRecordSize - offset) return kHostOutOfMemory;
        if (offset + length > bytes_.size()) bytes_.resize(offset + length);
        // memcpy must not be given a null pointer even for zero bytes, and an empty array may
        // arrive with one.
        if (length != 0) std::memcpy(bytes_.data() + offset, bytes, length);
        return 0;
    }

    // Elements little-endian; a string as its UTF-16 units and a 0 unit, each string of a
    // string array likewise. Interfaces have no byte form.
    static bool Encode(const Value& value, std::vector<std::uint8_t>& out) {
        // Empty values, interfaces and unknown codes are sorted out first, since ElementSize has
        // no useful size for them. An empty array of a known base is accepted and encodes to no
        // bytes.
        const std::uint16_t base = value.baseType();
        if (value.type() == CipVT_Empty || base == CipVT_Interface || !IsKnownBase(base)) {
            return false;
        }
        if (base == CipVT_String) {
            for (const std::u16string& text : value.strings())
                AppendText(out, text);
            return true;
        }
        out.reserve(value.numbers().size() * ElementSize(base));
        for (std::uint64_t word : value.numbers())
            AppendLittleEndian(out, word, ElementSize(base));
        return true;
    }

    // For strings count is measured in 16-bit units; for other types it is the number of elements,
    // and it is ignored unless the array flag is set. A range that doesn't fit entirely fails,
    // without a partial result.
    CipResult ReadElements(std::uint64_t offset, std::uint16_t type, std::uint32_t count,
                           CipVariant_i* variant) const {
        const std::uint16_t base = type & 0xFF;
        const bool array = (type & CipVT_Array) != 0;
        if (base == CipVT_Interface || !IsKnownBase(base)) return kHostTypeRefused;
        if (base == CipVT_String) {
            // count is the number of units available; each text ends at its first 0 unit.
            if (!Holds(offset, std::uint64_t{count} * 2)) return kHostOutOfRange;
            // Starting with one empty text means back() and front() have something to refer to
            // even when count is 0.
            std::vector<std::u16string> texts(1);
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto unit =
                    static_cast<char16_t>(ReadLittleEndian(bytes_.data() + offset + 2 * i, 2));
                if (unit != 0) {
                    texts.back().push_back(unit);
                } else if (!array) {
                    break;
                } else {
                    texts.emplace_back();
                }
            }
            // A terminator opens a new text, so the last one leaves an empty text that was never
            // in the data. The units a 0 b 0 give "a", "b" and "", and the last is dropped.
            // Without the final 0 the last text is "b" and stays. Only one is removed, so a real
            // empty string before it survives.
            if (array && texts.back().empty()) texts.pop_back();
            return WriteVariant(variant, array ? Value::StringArray(std::move(texts))
                                               : Value::String(std::move(texts.front())));
        }
        const unsigned size = ElementSize(base);
        const std::uint32_t n = array ? count : 1;
        // Widening n before multiplying matters: 0x20000000 elements of 8 bytes would wrap to 0 in
        // 32 bits and pass the check.
        if (!Holds(offset, std::uint64_t{n} * size)) return kHostOutOfRange;
        std::vector<std::uint64_t> words;
        words.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            words.push_back(
                ReadLittleEndian(bytes_.data() + offset + std::uint64_t{i} * size, size));
        }
        return WriteVariant(variant, array ? Value::Array(base, std::move(words))
                                           : Value::Scalar(base, words.front()));
    }

    std::vector<std::uint8_t> bytes_;
    bool refuseAddress_ = false;
};

}  // namespace

BinaryRecord* CreateBinaryRecord() {
    // With nothrow a failed allocation gives a null pointer instead of an exception, so the caller
    // has to test the result.
    return new (std::nothrow) BinaryRecordImpl;
}

}  // namespace ipHostNs
