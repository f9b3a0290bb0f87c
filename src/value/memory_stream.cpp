/*
 * Keeps one heap buffer with a size, a capacity and a single position that reading, writing,
 * seeking and copying share. Growth goes through Resize, which rounds the capacity up to the
 * granularity and hands the replaced buffer to its caller to delete. The position stays at or
 * below the size, and the size at or below the capacity; the subtractions in the code rely on this
 * to avoid wrapping. Reset and Initialize drop the buffer and start again from empty.
 */
#include "value/memory_stream.h"

#include <cstring>
#include <limits>
#include <new>

namespace ipValueNs {

// kIidUnknown is answered through the same base as kIidMemoryStream. IsSameObject relies on that
// one address to recognise this object.
void* CipMemoryStream::FindInterface(const CipGuid& iid) noexcept {
    if (iid == cip::kIidMemoryStream || iid == cip::kIidStream) {
        return static_cast<CipMemoryStream_i*>(this);
    }
    if (iid == cip::kIidStream64) return static_cast<CipStream64_i*>(this);
    if (iid == cip::kIidUnknown) return static_cast<CipMemoryStream_i*>(this);
    return nullptr;
}

// Restores the empty state as well as freeing: with data_ null, a second call, as from
// BeforeDestroy and then the destructor, deletes nothing.
void CipMemoryStream::FreeBuffer() noexcept {
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    position_ = 0;
}

// Allocates only when the rounded size exceeds the capacity; shrinking keeps the buffer. With
// granularity 1024, size 1 gets 1023 bytes of padding and so a capacity of 1024, while 2048 is
// taken as it is. Granularity 0 means exact sizes. On failure the members are unchanged and
// *previous is null.
CipResult CipMemoryStream::Resize(std::uint64_t size, std::uint8_t** previous) noexcept {
    *previous = nullptr;
    std::uint64_t target = size;
    if (granularity_ != 0 && size % granularity_ != 0) {
        const std::uint64_t padding = granularity_ - size % granularity_;
        // Compared by subtraction because size + padding could wrap to a small target.
        if (size > std::numeric_limits<std::uint64_t>::max() - padding) return cip::kOutOfMemory;
        target = size + padding;
    }
    if (target > capacity_) {
        if (target > std::numeric_limits<std::size_t>::max()) return cip::kOutOfMemory;
        auto* grown = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(target)];
        if (grown == nullptr) return cip::kOutOfMemory;
        // The whole old capacity moves: bytes past the size keep what they held.
        if (capacity_ != 0) std::memcpy(grown, data_, static_cast<std::size_t>(capacity_));
        std::memset(grown + capacity_, 0, static_cast<std::size_t>(target - capacity_));
        *previous = data_;
        data_ = grown;
        capacity_ = target;
    }
    size_ = size;
    // Shrinking below the position pulls it back to the new end; otherwise size_ - position_ would
    // wrap to a huge count in Write.
    if (position_ > size_) position_ = size_;
    return cip::kOk;
}

// A short read succeeds: at position 8 of 10, a request for 5 copies 2 bytes and returns kOk. The
// next call finds the position at the end and returns kOutOfRange with a count of 0.
CipResult CipMemoryStream::Read(void* destination, std::uint64_t count, std::uint64_t* read) {
    if (destination == nullptr) return cip::kNullPointer;
    if (data_ == nullptr || position_ >= size_) {
        if (read != nullptr) *read = 0;
        return cip::kOutOfRange;
    }
    const std::uint64_t n = count < size_ - position_ ? count : size_ - position_;
    std::memcpy(destination, data_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    if (read != nullptr) *read = n;
    return cip::kOk;
}

CipResult CipMemoryStream::Write(const void* source, std::uint64_t count, std::uint64_t* written) {
    if (source == nullptr) return cip::kNullPointer;
    if (written != nullptr) *written = 0;
    if (count == 0) return cip::kOk;
    std::uint8_t* previous = nullptr;
    // A write that fits inside the existing data leaves size_ alone; one that runs past the end
    // first extends the size to position_ + count.
    if (count > size_ - position_) {
        if (count > std::numeric_limits<std::uint64_t>::max() - position_) {
            return cip::kOutOfMemory;
        }
        const CipResult rc = Resize(position_ + count, &previous);
        // Nothing to free here: a failed Resize has replaced no buffer.
        if (CipFailed(rc)) return rc;
    }
    // The source may lie inside this stream's own (old) buffer.
    std::memmove(data_ + position_, source, static_cast<std::size_t>(count));
    delete[] previous;
    position_ += count;
    if (written != nullptr) *written = count;
    return cip::kOk;
}

CipResult CipMemoryStream::GetPosition(std::uint64_t* position) {
    if (position == nullptr) return cip::kNullPointer;
    *position = position_;
    return cip::kOk;
}

CipResult CipMemoryStream::SetPosition(std::uint64_t position) {
    if (position > size_) return cip::kOutOfRange;
    position_ = position;
    return cip::kOk;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. A target outside
// 0 to size_ is refused and the position kept. With size 10, offset -3 from the end gives 7.
CipResult CipMemoryStream::Seek(std::int64_t offset, std::uint32_t origin) {
    // Magnitude of a negative offset, also for the most negative one.
    const std::uint64_t back = offset < 0 ? 0 - static_cast<std::uint64_t>(offset) : 0;
    const std::uint64_t ahead = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
    switch (origin) {
        case 0:
            if (back != 0 || ahead > size_) return cip::kOutOfRange;
            position_ = ahead;
            return cip::kOk;
        case 1:
            // At most one of ahead and back is nonzero, so each test bounds one direction and the
            // sum below cannot wrap.
            if (ahead > size_ - position_ || back > position_) return cip::kOutOfRange;
            position_ = position_ + ahead - back;
            return cip::kOk;
        case 2:
            if (ahead != 0 || back > size_) return cip::kOutOfRange;
            position_ = size_ - back;
            return cip::kOk;
        default:
            return cip::kOk;
    }
}

CipResult CipMemoryStream::SetSize(std::uint64_t size) {
    std::uint8_t* previous = nullptr;
    const CipResult rc = Resize(size, &previous);
    delete[] previous;
    return rc;
}

CipResult CipMemoryStream::GetSize(std::uint64_t* size) {
    if (size == nullptr) return cip::kNullPointer;
    *size = size_;
    return cip::kOk;
}

bool CipMemoryStream::IsSameObject(CipStream_i* other) noexcept {
    CipUnknown_i* identity = nullptr;
    if (CipFailed(other->QueryInterface(cip::kIidUnknown, reinterpret_cast<void**>(&identity)))) {
        return false;
    }
    // Only the address is compared afterwards, so the reference gained by the query can be given
    // back first.
    identity->Release();
    return identity == static_cast<CipUnknown_i*>(static_cast<CipMemoryStream_i*>(this));
}

// Unlike Read, copying at the end of the data returns kOk with both counts 0. If the destination's
// Write fails, the position stays where it was.
CipResult CipMemoryStream::CopyTo(CipStream_i* destination, std::uint64_t count,
                                  std::uint64_t* read, std::uint64_t* written) {
    if (destination == nullptr) return cip::kNullPointer;
    std::uint64_t n = 0;
    std::uint64_t done = 0;
    CipResult rc = cip::kOk;
    if (position_ < size_) {
        n = count < size_ - position_ ? count : size_ - position_;
        if (IsSameObject(destination)) {
            // Writing a stream's bytes over themselves: the data stays, the one position moves
            // once.
            position_ += n;
            done = n;
        } else {
            rc = destination->Write(data_ + position_, n, &done);
            if (CipSucceeded(rc)) position_ += n;
        }
    }
    if (read != nullptr) *read = n;
    if (written != nullptr) *written = done;
    return rc;
}

// CopyTo starts at the current position, so that is set to 0 for the copy and put back whether or
// not it succeeds. Writing leaves the copy at its end, hence the rewind before it is handed out.
// The caller owns the returned reference.
CipResult CipMemoryStream::Clone(CipStream_i** out) {
    if (out == nullptr) return cip::kNullPointer;
    CipMemoryStream_i* copy = nullptr;
    CipResult rc = CreateMemoryStream(cip::kIidMemoryStream, reinterpret_cast<void**>(&copy));
    if (CipFailed(rc)) return rc;
    const std::uint64_t remembered = position_;
    position_ = 0;
    rc = CopyTo(copy, size_, nullptr, nullptr);
    position_ = remembered;
    if (CipFailed(rc)) {
        copy->Release();
        return rc;
    }
    static_cast<void>(copy->SetPosition(0));
    *out = copy;
    return cip::kOk;
}

CipResult CipMemoryStream::ReservedFirst() {
    return cip::kNothingDone;
}

CipResult CipMemoryStream::ReservedSecond() {
    return cip::kNothingDone;
}

bool CipMemoryStream::IsValid() {
    return true;
}

CipResult CipMemoryStream::GetStreamKind(std::uint32_t* kind) {
    if (kind == nullptr) return cip::kNullPointer;
    *kind = kStreamKind;
    return cip::kOk;
}

CipResult CipMemoryStream::Reset() {
    FreeBuffer();
    granularity_ = kDefaultGranularity;
    return cip::kOk;
}

CipResult CipMemoryStream::Initialize(std::uint64_t size, std::uint32_t granularity) {
    FreeBuffer();
    // Must precede SetSize, which rounds with it: size 100 with granularity 64 allocates 128
    // bytes.
    granularity_ = granularity;
    return SetSize(size);
}

CipResult CipMemoryStream::GetGranularity(std::uint32_t* granularity) {
    if (granularity == nullptr) return cip::kNullPointer;
    *granularity = granularity_;
    return cip::kOk;
}

// Takes effect at the next growth; the present capacity is not rounded again.
CipResult CipMemoryStream::SetGranularity(std::uint32_t granularity) {
    granularity_ = granularity;
    return cip::kOk;
}

CipResult CipMemoryStream::GetCapacity(std::uint64_t* capacity) {
    if (capacity == nullptr) return cip::kNullPointer;
    *capacity = capacity_;
    return cip::kOk;
}

// An offset at or past the size yields null with kOk, so callers must test the pointer too. The
// pointer leads into the live buffer and dangles once that is replaced by growth or freed by Reset
// or Initialize.
CipResult CipMemoryStream::GetBuffer(std::uint64_t offset, std::uint8_t** out) {
    if (out == nullptr) return cip::kNullPointer;
    *out = offset < size_ ? data_ + offset : nullptr;
    return cip::kOk;
}

[[nodiscard]] CipResult CreateMemoryStream(const CipGuid& iid, void** out) noexcept {
    return ipCOMNs::CreateInstance<CipMemoryStream>(iid, out);
}

}  // namespace ipValueNs
