/*
 * Tests the in-memory stream through its public interfaces, from growth and positioning to
 * copying, cloning and failed allocations. The fixture creates a fresh stream for each test and
 * drops it before the base class finishes its own tear-down. Tests drive that stream through
 * stream() and check it with small helpers that read the size, capacity, position and contents
 * back through the interface. Outputs are often preset to a value the call should not return, so
 * that a call which forgets to write them is noticed.
 */
#include "value/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "allocation_failure.h"
#include "com/create_instance.h"
#include "meridel/com_ptr.h"
#include "support/leak_check.h"

namespace {

using ipCOMNs::ComPtr;

// Owns the one stream under test. The base set-up runs before the stream is created and the base
// tear-down after it is released, so the stream's whole life lies inside the span the base class
// covers. Releasing it later would leave a living object when the base tear-down runs.
class MemoryStreamTest : public meridel_test::LeakCheckedTest {
  protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(ipValueNs::CreateMemoryStream(cip::kIidMemoryStream, stream_.putVoid()),
                  cip::kOk);
    }
    void TearDown() override {
        stream_.reset();
        LeakCheckedTest::TearDown();
    }

    CipMemoryStream_i* stream() { return stream_.get(); }

    std::uint64_t Size() {
        std::uint64_t size = 0;
        EXPECT_EQ(stream_->GetSize(&size), cip::kOk);
        return size;
    }
    std::uint64_t Capacity() {
        std::uint64_t capacity = 0;
        EXPECT_EQ(stream_->GetCapacity(&capacity), cip::kOk);
        return capacity;
    }
    std::uint64_t Position() { return PositionOf(stream_.get()); }
    // Takes the plain stream interface, so that the same helper serves clones and copy
    // destinations as well as the fixture's stream.
    static std::uint64_t PositionOf(CipStream_i* s) {
        std::uint64_t position = 0;
        EXPECT_EQ(s->GetPosition(&position), cip::kOk);
        return position;
    }

    // Writes at the current position, so consecutive calls append. A failed ASSERT here leaves
    // only this helper: the test is marked as failed but its body carries on.
    void WriteText(const std::string& text) {
        std::uint64_t written = 0;
        ASSERT_EQ(stream_->Write(text.data(), text.size(), &written), cip::kOk);
        ASSERT_EQ(written, text.size());
    }
    // The data from the start, read through the stream (the position is restored).
    static std::string Contents(CipStream_i* s) {
        const std::uint64_t position = PositionOf(s);
        std::uint64_t size = 0;
        EXPECT_EQ(s->GetSize(&size), cip::kOk);
        std::string bytes(size, '\0');
        EXPECT_EQ(s->SetPosition(0), cip::kOk);
        std::uint64_t read = 0;
        // An empty stream must not be read at all: its position 0 is already the end, where even a
        // read of zero bytes answers kOutOfRange. The read count then stays 0 and still matches
        // the size below.
        if (size != 0) {
            EXPECT_EQ(s->Read(bytes.data(), size, &read), cip::kOk);
        }
        EXPECT_EQ(read, size);
        EXPECT_EQ(s->SetPosition(position), cip::kOk);
        return bytes;
    }

  private:
    ComPtr<CipMemoryStream_i> stream_;
};

TEST_F(MemoryStreamTest, NewStreamIsEmpty) {
    EXPECT_EQ(Size(), 0u);
    EXPECT_EQ(Capacity(), 0u);
    EXPECT_EQ(Position(), 0u);
    std::uint32_t granularity = 0;
    ASSERT_EQ(stream()->GetGranularity(&granularity), cip::kOk);
    EXPECT_EQ(granularity, 1024u);
    char byte = 0;
    // Preset to 7 so that the 0 expected below proves that the refused read wrote the count.
    std::uint64_t read = 7;
    EXPECT_EQ(stream()->Read(&byte, 1, &read), cip::kOutOfRange);
    EXPECT_EQ(read, 0u);
    // At the end of the data the position is refused before the byte count matters, so zero bytes
    // fail too. The null count pointer shows that the count is optional.
    EXPECT_EQ(stream()->Read(&byte, 0, nullptr), cip::kOutOfRange);
    std::uint8_t* buffer = reinterpret_cast<std::uint8_t*>(&byte);
    // The pointer holds a real address beforehand, so null afterwards proves that the call stored
    // it. Having no data at the offset still counts as success, so callers must test the pointer
    // and not just the result.
    EXPECT_EQ(stream()->GetBuffer(0, &buffer), cip::kOk);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(MemoryStreamTest, WriteGrowsByGranulesAndZeroFills) {
    WriteText("0123456789");
    EXPECT_EQ(Size(), 10u);
    // Ten bytes round up to one granule of 1024. The size stays at 10, and the loop below checks
    // that the unused bytes 10 to 1023 are zero.
    EXPECT_EQ(Capacity(), 1024u);
    EXPECT_EQ(Position(), 10u);
    std::uint8_t* buffer = nullptr;
    ASSERT_EQ(stream()->GetBuffer(0, &buffer), cip::kOk);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::memcmp(buffer, "0123456789", 10), 0);
    for (int i = 10; i < 1024; ++i)
        ASSERT_EQ(buffer[i], 0) << "byte " << i;

    char byte = 0;
    std::uint64_t read = 9;
    EXPECT_EQ(stream()->Read(&byte, 1, &read), cip::kOutOfRange) << "at the end";
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(stream()->SetPosition(4), cip::kOk);
    char bytes[20] = {};
    // Asks for 20 bytes from position 4 of 10, so 10 - 4 = 6 arrive. A short read is a success;
    // the count alone tells how much of the buffer is filled.
    ASSERT_EQ(stream()->Read(bytes, sizeof bytes, &read), cip::kOk);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(std::string(bytes, 6), "456789");
    EXPECT_EQ(Position(), 10u);

    ASSERT_EQ(stream()->SetPosition(0), cip::kOk);
    // With data ahead of the position a read of zero bytes succeeds, unlike the same read at the
    // end of the data.
    EXPECT_EQ(stream()->Read(bytes, 0, &read), cip::kOk);
    EXPECT_EQ(read, 0u);
}

TEST_F(MemoryStreamTest, CapacityFollowsTheGranularity) {
    // One byte more than a granule, so the capacity takes two: 2 * 1024 = 2048.
    const std::vector<char> data(1025, 'x');
    ASSERT_EQ(stream()->Write(data.data(), data.size(), nullptr), cip::kOk);
    EXPECT_EQ(Capacity(), 2048u);

    ASSERT_EQ(stream()->Reset(), cip::kOk);
    EXPECT_EQ(Capacity(), 0u);
    EXPECT_EQ(Size(), 0u);
    // Has to follow Reset, because Reset puts the granularity back to 1024, as the end of this
    // test shows.
    ASSERT_EQ(stream()->SetGranularity(0), cip::kOk);
    WriteText("0123456789");
    EXPECT_EQ(Capacity(), 10u) << "granularity 0 grows to the exact size";

    // Replaces the ten bytes and sets size and granularity together: 100 rounds up to 2 * 64 =
    // 128. The position goes back to 0 and not to the new end.
    ASSERT_EQ(stream()->Initialize(100, 64), cip::kOk);
    EXPECT_EQ(Size(), 100u);
    EXPECT_EQ(Capacity(), 128u);
    EXPECT_EQ(Position(), 0u);
    std::uint32_t granularity = 0;
    ASSERT_EQ(stream()->GetGranularity(&granularity), cip::kOk);
    EXPECT_EQ(granularity, 64u);
    ASSERT_EQ(stream()->Reset(), cip::kOk);
    ASSERT_EQ(stream()->GetGranularity(&granularity), cip::kOk);
    EXPECT_EQ(granularity, 1024u);
}

TEST_F(MemoryStreamTest, ShrinkingKeepsTheBytesAndClampsThePosition) {
    WriteText("abcdef");
    // The position was 6 after the write and is pulled back to the new end, 2, which keeps it from
    // pointing beyond the data. The bytes "cdef" stay in the buffer and reappear when the size
    // grows again.
    ASSERT_EQ(stream()->SetSize(2), cip::kOk);
    EXPECT_EQ(Position(), 2u);
    EXPECT_EQ(Contents(stream()), "ab");
    ASSERT_EQ(stream()->SetSize(6), cip::kOk);
    EXPECT_EQ(Contents(stream()), "abcdef") << "growing within the capacity clears nothing";

    // Growing past the capacity keeps the bytes beyond the size too.
    ASSERT_EQ(stream()->SetSize(2), cip::kOk);
    ASSERT_EQ(stream()->SetSize(5000), cip::kOk);
    // 5000 rounds up to 5 * 1024 = 5120, which forces a new buffer. The old bytes must be carried
    // over by capacity and not by size, or "cdef" would be lost here.
    EXPECT_EQ(Capacity(), 5120u);
    // The explicit length 7 keeps the terminating zero in the expected string. The byte after
    // "abcdef" was never written and must read as zero.
    EXPECT_EQ(Contents(stream()).substr(0, 7), std::string("abcdef\0", 7));

    ASSERT_EQ(stream()->SetSize(6), cip::kOk);
    ASSERT_EQ(stream()->SetPosition(6), cip::kOk);
    ASSERT_EQ(stream()->SetSize(3), cip::kOk);
    EXPECT_EQ(Position(), 3u);
    EXPECT_EQ(Capacity(), 5120u) << "the capacity never shrinks";
}

TEST_F(MemoryStreamTest, PositionAndSeekStayInsideTheData) {
    WriteText("abcdef");
    EXPECT_EQ(stream()->SetPosition(7), cip::kOutOfRange);
    EXPECT_EQ(Position(), 6u);
    EXPECT_EQ(stream()->SetPosition(6), cip::kOk);

    // One seek from a known position. The table shows origin 0 counting from the start, 1 from the
    // current position and 2 from the end: offset -1 with origin 2 gives 6 - 1 = 5. The end
    // itself, 6, is a valid target. A refused seek leaves the position at 3, and the unknown
    // origin 7 succeeds without moving it. INT64_MIN is included because it has no positive
    // counterpart in 64 bits, so a bounds check that negates the offset would overflow.
    struct Case {
        std::uint64_t from;
        std::int64_t offset;
        std::uint32_t origin;
        CipResult code;
        std::uint64_t position;
    };
    const Case cases[] = {
        {3, 0, 0, cip::kOk, 0},
        {3, 6, 0, cip::kOk, 6},
        {3, 7, 0, cip::kOutOfRange, 3},
        {3, -1, 0, cip::kOutOfRange, 3},
        {3, 3, 1, cip::kOk, 6},
        {3, 4, 1, cip::kOutOfRange, 3},
        {3, -3, 1, cip::kOk, 0},
        {3, -4, 1, cip::kOutOfRange, 3},
        {3, INT64_MIN, 1, cip::kOutOfRange, 3},
        {3, 0, 1, cip::kOk, 3},
        {3, -1, 2, cip::kOk, 5},
        {3, -6, 2, cip::kOk, 0},
        {3, -7, 2, cip::kOutOfRange, 3},
        {3, 1, 2, cip::kOutOfRange, 3},
        {3, 0, 2, cip::kOk, 6},
        {3, 2, 7, cip::kOk, 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(stream()->SetPosition(c.from), cip::kOk);
        EXPECT_EQ(stream()->Seek(c.offset, c.origin), c.code)
            << "offset " << c.offset << " origin " << c.origin;
        EXPECT_EQ(Position(), c.position) << "offset " << c.offset << " origin " << c.origin;
    }
}

TEST_F(MemoryStreamTest, NullArguments) {
    WriteText("abc");
    // Preset to 5 to show that a null buffer is refused before the count is written, whereas a
    // read at the end of the data sets it to 0.
    std::uint64_t count = 5;
    EXPECT_EQ(stream()->Read(nullptr, 1, &count), cip::kNullPointer);
    EXPECT_EQ(count, 5u) << "read count untouched";
    EXPECT_EQ(stream()->Write(nullptr, 1, &count), cip::kNullPointer);
    EXPECT_EQ(stream()->GetPosition(nullptr), cip::kNullPointer);
    EXPECT_EQ(stream()->GetSize(nullptr), cip::kNullPointer);
    EXPECT_EQ(stream()->GetCapacity(nullptr), cip::kNullPointer);
    EXPECT_EQ(stream()->GetGranularity(nullptr), cip::kNullPointer);
    EXPECT_EQ(stream()->GetStreamKind(nullptr), cip::kNullPointer);
    EXPECT_EQ(stream()->GetBuffer(0, nullptr), cip::kNullPointer);
    EXPECT_EQ(stream()->CopyTo(nullptr, 1, &count, &count), cip::kNullPointer);
    EXPECT_EQ(stream()->Clone(nullptr), cip::kNullPointer);
    EXPECT_EQ(Contents(stream()), "abc");
    EXPECT_EQ(Position(), 3u);
}

TEST_F(MemoryStreamTest, FixedAnswers) {
    std::uint32_t kind = 0;
    EXPECT_EQ(stream()->GetStreamKind(&kind), cip::kOk);
    EXPECT_EQ(kind, 3u);
    EXPECT_TRUE(stream()->IsValid());
    EXPECT_EQ(stream()->ReservedFirst(), cip::kNothingDone);
    EXPECT_EQ(stream()->ReservedSecond(), cip::kNothingDone);
}

TEST_F(MemoryStreamTest, GetBufferPointsInsideTheData) {
    WriteText("abcdef");
    std::uint8_t* at = nullptr;
    ASSERT_EQ(stream()->GetBuffer(5, &at), cip::kOk);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(*at, 'f');
    // The limit is the size, not the capacity: byte 6 exists in the 1024-byte buffer but is not
    // data, so the pointer comes back null with a success code.
    ASSERT_EQ(stream()->GetBuffer(6, &at), cip::kOk);
    EXPECT_EQ(at, nullptr) << "offset equal to the size";
}

TEST_F(MemoryStreamTest, CopyToWritesIntoTheDestination) {
    ComPtr<CipStream_i> destination;
    ASSERT_EQ(ipValueNs::CreateMemoryStream(cip::kIidStream, destination.putVoid()), cip::kOk);
    WriteText("abcdef");
    ASSERT_EQ(stream()->SetPosition(2), cip::kOk);
    std::uint64_t read = 0;
    std::uint64_t written = 0;
    // Copies from the source's position to the destination's, here bytes 2 to 4, and moves both.
    ASSERT_EQ(stream()->CopyTo(destination.get(), 3, &read, &written), cip::kOk);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(Position(), 5u);
    EXPECT_EQ(Contents(destination.get()), "cde");

    // Contents has restored the destination's position to 3, so this copy appends. Only 6 - 5 = 1
    // byte is left of the 100 requested, and CopyTo reports success with the true count.
    ASSERT_EQ(stream()->CopyTo(destination.get(), 100, &read, &written), cip::kOk);
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(Contents(destination.get()), "cdef");

    // At the end of the data: nothing to copy.
    ASSERT_EQ(stream()->CopyTo(destination.get(), 100, &read, &written), cip::kOk);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Contents(destination.get()), "cdef");
}

// Copying a stream into itself rewrites its bytes in place and moves its one position once.
TEST_F(MemoryStreamTest, CopyToItself) {
    WriteText("abcdef");
    ASSERT_EQ(stream()->SetPosition(1), cip::kOk);
    std::uint64_t read = 0;
    std::uint64_t written = 0;
    ASSERT_EQ(stream()->CopyTo(stream(), 100, &read, &written), cip::kOk);
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(written, 5u);
    // Reading and writing share the position, so five bytes from 1 end at 6. Counting the move
    // twice would give 11.
    EXPECT_EQ(Position(), 6u);
    EXPECT_EQ(Contents(stream()), "abcdef");
}

// Appending the stream's own bytes reallocates the buffer they are read from.
TEST_F(MemoryStreamTest, WriteFromItsOwnBufferWhileGrowing) {
    // The text fits the first granule of 1024, while the second 1000 bytes need 2000 in all and so
    // a larger buffer. The source must stay readable until it is copied. The leading 'a' marks
    // where each copy begins.
    std::string text(1000, 'q');
    text[0] = 'a';
    WriteText(text);
    std::uint8_t* own = nullptr;
    ASSERT_EQ(stream()->GetBuffer(0, &own), cip::kOk);
    ASSERT_EQ(stream()->Write(own, 1000, nullptr), cip::kOk);
    EXPECT_EQ(Contents(stream()), text + text);
}

TEST_F(MemoryStreamTest, CloneCopiesTheDataAndKeepsThePosition) {
    WriteText("abcdef");
    ASSERT_EQ(stream()->SetPosition(4), cip::kOk);
    // Set to something other than the default, so that the 1024 found in the clone shows that the
    // setting is not carried over.
    ASSERT_EQ(stream()->SetGranularity(16), cip::kOk);
    const std::int32_t living = GetLivingObjectCount();
    ComPtr<CipStream_i> clone;
    ASSERT_EQ(stream()->Clone(clone.put()), cip::kOk);
    EXPECT_EQ(GetLivingObjectCount(), living + 1);
    EXPECT_EQ(Position(), 4u);
    EXPECT_EQ(PositionOf(clone.get()), 0u);
    EXPECT_EQ(Contents(clone.get()), "abcdef");

    ComPtr<CipMemoryStream_i> memory;
    ASSERT_EQ(clone->QueryInterface(cip::kIidMemoryStream, memory.putVoid()), cip::kOk);
    EXPECT_EQ(static_cast<CipStream_i*>(memory.get()), clone.get());
    std::uint32_t granularity = 0;
    ASSERT_EQ(memory->GetGranularity(&granularity), cip::kOk);
    EXPECT_EQ(granularity, 1024u) << "a clone gets the default granularity";
}

TEST_F(MemoryStreamTest, InterfacesShareOneObject) {
    void* asStream = nullptr;
    void* asStream64 = nullptr;
    void* asUnknown = nullptr;
    ASSERT_EQ(stream()->QueryInterface(cip::kIidStream, &asStream), cip::kOk);
    ASSERT_EQ(stream()->QueryInterface(cip::kIidStream64, &asStream64), cip::kOk);
    ASSERT_EQ(stream()->QueryInterface(cip::kIidUnknown, &asUnknown), cip::kOk);
    auto* stream64 = static_cast<CipStream64_i*>(asStream64);
    EXPECT_EQ(asStream, static_cast<void*>(static_cast<CipStream_i*>(stream())));
    EXPECT_EQ(asUnknown, asStream);
    // The 64-bit interface is a second base with its own address, so a void pointer from
    // QueryInterface may only be cast to the interface that was asked for.
    EXPECT_NE(asStream64, asStream);

    // The second table's slots act on the same object and the same count.
    ASSERT_EQ(stream64->Write("xyz", 3, nullptr), cip::kOk);
    EXPECT_EQ(Size(), 3u);
    std::uint64_t size = 0;
    ASSERT_EQ(stream64->GetSize(&size), cip::kOk);
    EXPECT_EQ(size, 3u);
    void* back = nullptr;
    ASSERT_EQ(stream64->QueryInterface(cip::kIidMemoryStream, &back), cip::kOk);
    EXPECT_EQ(back, asStream);
    EXPECT_EQ(stream64->AddRef(), 6u);  // ours, the four queries, this one
    // Counts down from 6: three releases here leave 3, the next leaves 2, and the last leaves 1,
    // the fixture's own reference, which TearDown gives back.
    for (int i = 0; i < 3; ++i)
        stream64->Release();
    static_cast<CipStream_i*>(asStream)->Release();
    EXPECT_EQ(static_cast<CipStream_i*>(back)->Release(), 1u);

    void* none = &none;
    EXPECT_EQ(stream()->QueryInterface(cip::kIidVariant, &none), cip::kNoInterface);
    EXPECT_EQ(none, nullptr);
}

TEST_F(MemoryStreamTest, CreationThroughTheClassIdentifier) {
    const std::int32_t living = GetLivingObjectCount();
    void* out = &out;
    EXPECT_EQ(ipValueNs::CreateMemoryStream(cip::kIidVariant, &out), cip::kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GetLivingObjectCount(), living) << "a refused creation leaves no object";
    EXPECT_EQ(ipValueNs::CreateMemoryStream(cip::kIidStream, nullptr), cip::kNullPointer);

    ComPtr<CipStream64_i> stream64;
    ASSERT_EQ(ipCOMNs::CreateInstanceByClass(cip::kClsidMemoryStream, cip::kIidStream64,
                                             stream64.putVoid()),
              cip::kOk);
    EXPECT_EQ(GetLivingObjectCount(), living + 1);
}

TEST_F(MemoryStreamTest, AllocationFailureLeavesTheStreamUnchanged) {
    WriteText("abc");
    // Three bytes plus 2000 do not fit the present capacity of 1024, so the write has to allocate;
    // so does the size of 5000.
    const std::vector<char> data(2000, 'x');
    CipResult writeCode;
    CipResult sizeCode;
    std::uint64_t written = 99;
    {
        // With no allocation allowed, both calls fail inside this one scope. The results are kept
        // and checked after it, because the assertions may allocate memory themselves.
        value_test::AllocationFailure failure(0);
        writeCode = stream()->Write(data.data(), data.size(), &written);
        sizeCode = stream()->SetSize(5000);
    }
    EXPECT_EQ(writeCode, cip::kOutOfMemory);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(sizeCode, cip::kOutOfMemory);
    EXPECT_EQ(Contents(stream()), "abc");
    EXPECT_EQ(Capacity(), 1024u);
    EXPECT_EQ(Position(), 3u);

    // Sizes no allocation can satisfy.
    EXPECT_EQ(stream()->SetSize(UINT64_MAX), cip::kOutOfMemory);
    // Rounding this size up by adding 1023 would wrap to 922, and adding the position 3 to the
    // count in the next line would wrap to 2. Either would look like a small request that fits, so
    // the overflow must be caught before any byte is copied from the 2000-byte input.
    EXPECT_EQ(stream()->SetSize(UINT64_MAX - 100), cip::kOutOfMemory);
    EXPECT_EQ(stream()->Write(data.data(), UINT64_MAX, nullptr), cip::kOutOfMemory);
    EXPECT_EQ(Contents(stream()), "abc");

    ComPtr<CipStream_i> clone;
    CipResult cloneCode;
    {
        value_test::AllocationFailure failure(1);  // the new stream, not its buffer
        cloneCode = stream()->Clone(clone.put());
    }
    EXPECT_EQ(cloneCode, cip::kOutOfMemory);
    EXPECT_FALSE(clone);
}

}  // namespace
