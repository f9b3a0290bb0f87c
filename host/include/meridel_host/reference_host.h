// The reference host: the caller's side of the library, in memory. A metadata object holds
// properties in a tree addressed by query paths; a binary record is a growable byte buffer;
// the host's variant, packet object, edit options and path parser complete what the library
// calls. Every host object is reference-counted and counted in LiveObjectCount().
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meridel/host.h"
#include "meridel_host/value.h"

namespace ipHostNs {

// Host objects alive now (variants, metadata objects, trees, records, packets, options).
std::int32_t LiveObjectCount();

// Result codes of the host's own area (0x8899xxxx); the engine reads only their low bits.
inline constexpr CipResult kHostAbsent = static_cast<CipResult>(0x88990081);
inline constexpr CipResult kHostInvalidPath = static_cast<CipResult>(0x88990082);
inline constexpr CipResult kHostNullArgument = static_cast<CipResult>(0x88990012);
inline constexpr CipResult kHostTypeRefused = static_cast<CipResult>(0x88990085);
inline constexpr CipResult kHostNotImplemented = static_cast<CipResult>(0x88994001);
inline constexpr CipResult kHostNoClass = static_cast<CipResult>(0x88990008);
// An internal failure that is not one of the others (an exception caught at an interface).
inline constexpr CipResult kHostUnexpected = static_cast<CipResult>(0x88990001);
inline constexpr CipResult kHostNoInterface = static_cast<CipResult>(0x8899000F);
// A binary record read past its end (the reason the engine tolerates, 0x0013).
inline constexpr CipResult kHostOutOfRange = static_cast<CipResult>(0x88990013);
// A stream took fewer bytes than the packet holds.
inline constexpr CipResult kHostWriteIncomplete = static_cast<CipResult>(0x8899001D);
inline constexpr CipResult kHostOutOfMemory = static_cast<CipResult>(0x88990040);
// ListChildren of a node without children.
inline constexpr CipResult kHostNotContainer = static_cast<CipResult>(0x88990083);

// The canonical form of a query path for a format, or nullopt when the path is not valid for
// it. Drops "@[1:1],", resolves aliases, normalises tag selectors and element indexes.
std::optional<std::u16string> CanonicalPath(std::u16string_view path, std::uint32_t format);

class MetadataObject;

// Creates a metadata object with one reference (released by the caller).
MetadataObject* CreateMetadataObject(std::uint32_t format, std::uint32_t subKey = 0);

// One node of a metadata object's tree, as MetadataObject::Nodes() lists them.
struct NodeEntry {
    std::u16string path;         // canonical
    std::optional<Value> value;  // the node's own value, if it has one
    bool hasChildren = false;
    // The value follows from an ancestor: an item of an XMP array that holds a value itself.
    bool derived = false;
};

class MetadataObject : public CipMetadataQuery_i {
  public:
    // Direct access for tests and tools; paths take the same forms as the interface, and each
    // behaves as the interface operation of the same purpose (SetValue, GetValue, HasNode,
    // RemoveValue).
    virtual bool Put(std::u16string_view path, Value value) = 0;
    // As Put, with the result code of SetValue.
    virtual CipResult Store(std::u16string_view path, Value value) = 0;
    virtual std::optional<Value> Find(std::u16string_view path) const = 0;
    virtual bool Contains(std::u16string_view path) const = 0;
    virtual bool Erase(std::u16string_view path) = 0;
    // Every property by canonical path, in path order.
    virtual std::map<std::u16string, Value> Properties() const = 0;
    // Every node, depth first in document order (each node's children in insertion order),
    // the root "/" first.
    virtual std::vector<NodeEntry> Nodes() const = 0;
    // Child names (last canonical component) of a node in document order; empty for a leaf
    // or an absent node.
    virtual std::vector<std::u16string> ChildNames(std::u16string_view path) const = 0;

    virtual std::uint32_t Format() const = 0;
    virtual std::uint32_t SubKey() const = 0;

    // Refuse to replace a value by one of another type (as typed EXIF and TIFF tags do).
    virtual void SetStrictTyping(bool on) = 0;
    virtual bool StrictTyping() const = 0;
    // Container format code and kind answered by the tree view (slots 23 and 26).
    virtual void SetContainer(std::uint32_t format, std::uint32_t kind) = 0;
    virtual std::uint32_t ContainerFormat() const = 0;
    virtual std::uint32_t ContainerKind() const = 0;
    virtual void SetSubKeyValue(std::uint32_t subKey) = 0;

    // The XMP packet: "/$(XMP)" yields it as an interface value when present.
    virtual void SetPacket(std::string bytes) = 0;
    virtual std::optional<std::string> Packet() const = 0;

  protected:
    ~MetadataObject() = default;
};

class BinaryRecord;
BinaryRecord* CreateBinaryRecord();

class BinaryRecord : public CipBinaryRecord_i {
  public:
    virtual const std::vector<std::uint8_t>& Bytes() const = 0;
    virtual void Assign(std::vector<std::uint8_t> bytes) = 0;
    // Makes GetDataAddress fail, as a record that refuses the query does.
    virtual void RefuseDataAddress(bool refuse) = 0;

  protected:
    ~BinaryRecord() = default;
};

// Edit options answering GetFlags with a fixed flag word.
CipEditOptions_i* CreateEditOptions(std::uint32_t flags);

// An XMP packet object holding a copy of the bytes; its SaveToStream writes them.
CipPacketWriter_i* CreatePacketObject(std::string bytes);

// A host variant (the host's variant class), empty, one reference; nullptr when out of memory.
CipVariant_i* CreateHostVariant();
Value ValueOf(CipVariant_i* variant);                           // copies a variant's content out
CipResult AssignTo(CipVariant_i* variant, const Value& value);  // sets a variant's content

}  // namespace ipHostNs
