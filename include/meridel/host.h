// Interfaces a caller implements and the library calls: metadata object, tree view, binary
// record, edit options, XMP packet writer and the query-path parser. Slots the library never
// calls are declared as placeholders so that every named operation sits at its slot number.
#pragma once

#include "meridel/stream.h"
#include "meridel/variant.h"

// Declares a pure virtual whose name carries its slot number, for example Placeholder5. Slots
// count from 0 and CipUnknown_i takes 0 to 2, so interfaces derived from it start at 3. The number
// is a label: the declaration order fixes the real slot, so adding, dropping or moving a line
// sends later calls to the wrong function. Implementers must define the placeholders too, or their
// class stays abstract.
#define CIP_PLACEHOLDER(n) virtual CipResult Placeholder##n() = 0;

class CipMetadataTree_i;

// Entry point to one metadata object, handed to the policy's calls. Its values are reachable by
// path here, or through the tree view from GetTree. GetSubKey and GetFormat return their numbers
// directly and so have no separate way to report a failure.
class CipMetadataQuery_i : public CipUnknown_i {
  public:
    virtual std::uint32_t GetSubKey() = 0;
    virtual std::uint32_t GetFormat() = 0;
    CIP_PLACEHOLDER(5)
    CIP_PLACEHOLDER(6)
    [[nodiscard]] virtual CipResult CreateHostObject(const CipGuid& classId,
                                                     const CipGuid& interfaceId, void** out) = 0;
    [[nodiscard]] virtual CipResult GetTree(CipMetadataTree_i** out) = 0;
    [[nodiscard]] virtual CipResult GetValue(const char16_t* path, CipVariant_i* value) = 0;
    [[nodiscard]] virtual CipResult SetValue(const char16_t* path, CipVariant_i* value) = 0;
    [[nodiscard]] virtual CipResult RemoveValue(const char16_t* path) = 0;

  protected:
    // Protected and non-virtual: deleting through the interface does not compile, and the
    // destructor takes no slot in the virtual table. The other interfaces here do the same.
    ~CipMetadataQuery_i() = default;
};

// Node-level view of the metadata, also addressed by path. ListChildren returns the names through
// a variant and HasNode answers through a byte, apart from the CipResult that tells whether the
// call worked.
class CipMetadataTree_i : public CipUnknown_i {
  public:
    CIP_PLACEHOLDER(3)
    [[nodiscard]] virtual CipResult GetNodeValue(const char16_t* path, CipVariant_i* value) = 0;
    CIP_PLACEHOLDER(5)
    [[nodiscard]] virtual CipResult SetNodeValue(const char16_t* path, CipVariant_i* value) = 0;
    CIP_PLACEHOLDER(7)
    [[nodiscard]] virtual CipResult RemoveNode(const char16_t* path) = 0;
    CIP_PLACEHOLDER(9)
    [[nodiscard]] virtual CipResult ListChildren(const char16_t* path, CipVariant_i* names) = 0;
    CIP_PLACEHOLDER(11)
    CIP_PLACEHOLDER(12)
    CIP_PLACEHOLDER(13)
    [[nodiscard]] virtual CipResult HasNode(const char16_t* path, std::uint8_t* exists) = 0;
    CIP_PLACEHOLDER(15)
    CIP_PLACEHOLDER(16)
    CIP_PLACEHOLDER(17)
    CIP_PLACEHOLDER(18)
    CIP_PLACEHOLDER(19)
    CIP_PLACEHOLDER(20)
    CIP_PLACEHOLDER(21)
    CIP_PLACEHOLDER(22)
    virtual std::int16_t GetContainerFormat(std::uint32_t* format) = 0;
    CIP_PLACEHOLDER(24)
    CIP_PLACEHOLDER(25)
    virtual std::uint32_t GetContainerKind() = 0;

  protected:
    ~CipMetadataTree_i() = default;
};

// Random-access record that the policy's Encode and Decode work on. Reads and writes take a 64-bit
// offset, and capacity and size have separate calls.
class CipBinaryRecord_i : public CipUnknown_i {
  public:
    [[nodiscard]] virtual CipResult ReserveCapacity(std::uint64_t bytes) = 0;
    [[nodiscard]] virtual CipResult SetSize(std::uint64_t size) = 0;
    virtual std::uint64_t GetSize() = 0;
    CIP_PLACEHOLDER(6)
    CIP_PLACEHOLDER(7)
    CIP_PLACEHOLDER(8)
    CIP_PLACEHOLDER(9)
    CIP_PLACEHOLDER(10)
    CIP_PLACEHOLDER(11)
    CIP_PLACEHOLDER(12)
    CIP_PLACEHOLDER(13)
    CIP_PLACEHOLDER(14)
    CIP_PLACEHOLDER(15)
    CIP_PLACEHOLDER(16)
    CIP_PLACEHOLDER(17)
    CIP_PLACEHOLDER(18)
    CIP_PLACEHOLDER(19)
    CIP_PLACEHOLDER(20)
    [[nodiscard]] virtual CipResult ReadValues(std::uint64_t offset, std::uint16_t type,
                                               std::uint32_t count, CipVariant_i* value) = 0;
    CIP_PLACEHOLDER(22)
    [[nodiscard]] virtual CipResult ReadFloat(std::uint64_t offset, float* value) = 0;
    CIP_PLACEHOLDER(24)
    CIP_PLACEHOLDER(25)
    CIP_PLACEHOLDER(26)
    CIP_PLACEHOLDER(27)
    CIP_PLACEHOLDER(28)
    [[nodiscard]] virtual CipResult ReadUInt32(std::uint64_t offset, std::uint32_t* value) = 0;
    [[nodiscard]] virtual CipResult ReadUInt16(std::uint64_t offset, std::uint16_t* value) = 0;
    CIP_PLACEHOLDER(31)
    [[nodiscard]] virtual CipResult WriteValue(std::uint64_t offset, CipVariant_i* value) = 0;
    // The length is 64 bits wide, like the offset, and the bytes are const, so an implementer must
    // not modify the caller's buffer.
    [[nodiscard]] virtual CipResult WriteBytes(std::uint64_t offset, const std::uint8_t* bytes,
                                               std::uint64_t length) = 0;
    CIP_PLACEHOLDER(34)
    CIP_PLACEHOLDER(35)
    CIP_PLACEHOLDER(36)
    [[nodiscard]] virtual CipResult ClearField(std::uint64_t offset, std::uint32_t zero) = 0;
    CIP_PLACEHOLDER(38)
    CIP_PLACEHOLDER(39)
    CIP_PLACEHOLDER(40)
    [[nodiscard]] virtual CipResult WriteUInt32(std::uint64_t offset, std::uint32_t value) = 0;
    CIP_PLACEHOLDER(42)
    CIP_PLACEHOLDER(43)
    [[nodiscard]] virtual CipResult GetDataAddress(std::uint64_t* address,
                                                   std::uint64_t* unused) = 0;

  protected:
    ~CipBinaryRecord_i() = default;
};

// Handed to CipPolicy_i::Reconcile. The flags come back through the pointer and the CipResult
// stays separate, so a flags value of 0 can be told from a failed call.
class CipEditOptions_i : public CipUnknown_i {
  public:
    [[nodiscard]] virtual CipResult GetFlags(std::uint32_t selector, std::uint32_t* flags) = 0;

  protected:
    ~CipEditOptions_i() = default;
};

// The XMP packet object's writer interface (cip::kIidPacketWriter).
class CipPacketWriter_i : public CipUnknown_i {
  public:
    CIP_PLACEHOLDER(3)
    CIP_PLACEHOLDER(4)
    CIP_PLACEHOLDER(5)
    CIP_PLACEHOLDER(6)
    CIP_PLACEHOLDER(7)
    CIP_PLACEHOLDER(8)
    CIP_PLACEHOLDER(9)
    CIP_PLACEHOLDER(10)
    CIP_PLACEHOLDER(11)
    CIP_PLACEHOLDER(12)
    CIP_PLACEHOLDER(13)
    CIP_PLACEHOLDER(14)
    CIP_PLACEHOLDER(15)
    CIP_PLACEHOLDER(16)
    [[nodiscard]] virtual CipResult SaveToStream(CipStream_i* stream) = 0;

  protected:
    ~CipPacketWriter_i() = default;
};

// One component of a parsed query path; owned by its parsed path, not reference-counted.
class CipPathComponent_i {
  public:
    // Numbering starts at 0 here because the class has no CipUnknown_i base: GetKind is slot 1 and
    // GetText slot 9.
    CIP_PLACEHOLDER(0)
    virtual std::uint32_t GetKind() = 0;
    virtual std::uint32_t GetQualifierCount() = 0;
    virtual std::uint32_t GetQualifier(std::uint32_t index) = 0;
    virtual std::int32_t GetIndex() = 0;
    virtual std::uint32_t GetId() = 0;
    CIP_PLACEHOLDER(6)
    virtual const char16_t* GetName() = 0;
    virtual const char16_t* GetPrefix() = 0;
    virtual const char16_t* GetText() = 0;

  protected:
    ~CipPathComponent_i() = default;
};

// Result of CipQueryPathParser_i::ParsePath. A caller walks it by index, bounded by
// GetComponentCount; the components belong to it, so it has to be kept until the last of them has
// been read.
class CipParsedPath_i : public CipUnknown_i {
  public:
    CIP_PLACEHOLDER(3)
    CIP_PLACEHOLDER(4)
    CIP_PLACEHOLDER(5)
    CIP_PLACEHOLDER(6)
    CIP_PLACEHOLDER(7)
    CIP_PLACEHOLDER(8)
    CIP_PLACEHOLDER(9)
    CIP_PLACEHOLDER(10)
    CIP_PLACEHOLDER(11)
    CIP_PLACEHOLDER(12)
    CIP_PLACEHOLDER(13)
    virtual std::uint32_t GetComponentCount() = 0;
    CIP_PLACEHOLDER(15)
    CIP_PLACEHOLDER(16)
    CIP_PLACEHOLDER(17)
    // Borrowed: valid while the parsed path lives; null past the last component.
    virtual CipPathComponent_i* GetComponent(std::uint32_t index) = 0;

  protected:
    ~CipParsedPath_i() = default;
};

// Turns a path string into components in two steps: ParsePath yields a CipParsedPath_i, whose
// GetComponent then yields the parts. ParsePath sits at slot 5, after the two placeholders.
class CipQueryPathParser_i : public CipUnknown_i {
  public:
    CIP_PLACEHOLDER(3)
    CIP_PLACEHOLDER(4)
    [[nodiscard]] virtual CipResult ParsePath(const char16_t* path, CipParsedPath_i** out,
                                              std::uint32_t format, std::uint32_t flag) = 0;

  protected:
    ~CipQueryPathParser_i() = default;
};

#undef CIP_PLACEHOLDER
