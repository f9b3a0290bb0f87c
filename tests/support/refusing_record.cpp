/*
 * Wraps a host record so that a byte write can fail while the rest of the record keeps working.
 * Each forwarded call lands on the one inner record, so sizes, numbers and reads stay consistent
 * with each other. WriteBytes alone answers from the stored code and leaves the inner record as it
 * was. A caller that ignores the code therefore ends with a record lacking those bytes.
 */
#include "support/refusing_record.h"

#include "meridel/com_ptr.h"
#include "meridel_host/reference_host.h"
#include "support/counted_object.h"

namespace meridel_test {
namespace {

// Pastes the number into the method name: 6 gives Placeholder6(), which calls
// inner_->Placeholder6(). The override keyword turns a number the interface does not have into a
// compile error.
#define MERIDEL_FORWARD_PLACEHOLDER(n)    \
    CipResult Placeholder##n() override { \
        return inner_->Placeholder##n();  \
    }

class RefusingRecord final : public CountedObject<CipBinaryRecord_i> {
  public:
    explicit RefusingRecord(CipResult refusal)
        : inner_(ipCOMNs::ComPtr<CipBinaryRecord_i>::Adopt(ipHostNs::CreateBinaryRecord())),
          refusal_(refusal) {}

    CipResult ReserveCapacity(std::uint64_t bytes) override {
        return inner_->ReserveCapacity(bytes);
    }
    CipResult SetSize(std::uint64_t size) override { return inner_->SetSize(size); }
    std::uint64_t GetSize() override { return inner_->GetSize(); }
    CipResult ReadValues(std::uint64_t offset, std::uint16_t type, std::uint32_t count,
                         CipVariant_i* value) override {
        return inner_->ReadValues(offset, type, count, value);
    }
    CipResult ReadFloat(std::uint64_t offset, float* value) override {
        return inner_->ReadFloat(offset, value);
    }
    CipResult ReadUInt32(std::uint64_t offset, std::uint32_t* value) override {
        return inner_->ReadUInt32(offset, value);
    }
    CipResult ReadUInt16(std::uint64_t offset, std::uint16_t* value) override {
        return inner_->ReadUInt16(offset, value);
    }
    CipResult WriteValue(std::uint64_t offset, CipVariant_i* value) override {
        return inner_->WriteValue(offset, value);
    }
    // The parameters are unnamed because none is looked at: even a write of zero bytes gets the
    // refusal.
    CipResult WriteBytes(std::uint64_t, const std::uint8_t*, std::uint64_t) override {
        return refusal_;
    }
    CipResult ClearField(std::uint64_t offset, std::uint32_t zero) override {
        return inner_->ClearField(offset, zero);
    }
    // Still forwarded, so a number such as a length field can be stored in a record whose byte
    // writes are refused.
    CipResult WriteUInt32(std::uint64_t offset, std::uint32_t value) override {
        return inner_->WriteUInt32(offset, value);
    }
    MERIDEL_FORWARD_PLACEHOLDER(6)
    MERIDEL_FORWARD_PLACEHOLDER(7)
    MERIDEL_FORWARD_PLACEHOLDER(8)
    MERIDEL_FORWARD_PLACEHOLDER(9)
    MERIDEL_FORWARD_PLACEHOLDER(10)
    MERIDEL_FORWARD_PLACEHOLDER(11)
    MERIDEL_FORWARD_PLACEHOLDER(12)
    MERIDEL_FORWARD_PLACEHOLDER(13)
    MERIDEL_FORWARD_PLACEHOLDER(14)
    MERIDEL_FORWARD_PLACEHOLDER(15)
    MERIDEL_FORWARD_PLACEHOLDER(16)
    MERIDEL_FORWARD_PLACEHOLDER(17)
    MERIDEL_FORWARD_PLACEHOLDER(18)
    MERIDEL_FORWARD_PLACEHOLDER(19)
    MERIDEL_FORWARD_PLACEHOLDER(20)
    MERIDEL_FORWARD_PLACEHOLDER(22)
    MERIDEL_FORWARD_PLACEHOLDER(24)
    MERIDEL_FORWARD_PLACEHOLDER(25)
    MERIDEL_FORWARD_PLACEHOLDER(26)
    MERIDEL_FORWARD_PLACEHOLDER(27)
    MERIDEL_FORWARD_PLACEHOLDER(28)
    MERIDEL_FORWARD_PLACEHOLDER(31)
    MERIDEL_FORWARD_PLACEHOLDER(34)
    MERIDEL_FORWARD_PLACEHOLDER(35)
    MERIDEL_FORWARD_PLACEHOLDER(36)
    MERIDEL_FORWARD_PLACEHOLDER(38)
    MERIDEL_FORWARD_PLACEHOLDER(39)
    MERIDEL_FORWARD_PLACEHOLDER(40)
    MERIDEL_FORWARD_PLACEHOLDER(42)
    MERIDEL_FORWARD_PLACEHOLDER(43)
    CipResult GetDataAddress(std::uint64_t* address, std::uint64_t* unused) override {
        // The address is the one the inner record gives, so bytes stored straight through it do
        // not meet the refusal.
        return inner_->GetDataAddress(address, unused);
    }

  private:
    ipCOMNs::ComPtr<CipBinaryRecord_i> inner_;
    // Returned as given and not checked to be a failure: a success code would make WriteBytes
    // claim a write that was not made.
    CipResult refusal_;
};

#undef MERIDEL_FORWARD_PLACEHOLDER

}  // namespace

// The caller owns the returned reference and must release it or hand it to a smart pointer;
// otherwise the wrapper and its inner record both leak.
CipBinaryRecord_i* CreateRefusingRecord(CipResult writeBytesResult) {
    return new RefusingRecord(writeBytesResult);
}

}  // namespace meridel_test
