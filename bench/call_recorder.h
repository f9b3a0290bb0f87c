// The baseline of the policy benchmarks: a recording of the host calls one library call makes,
// replayed directly on the same reference host. The replay makes the same reads and writes as
// the library (scratch values, property reads and writes, record writes) without the policy, so
// the ratio of the two times is what the table-driven policy costs over hand-written code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meridel/host.h"
#include "meridel_host/reference_host.h"
#include "tables/rule_record.h"

namespace meridel_bench {

struct HostCall {
    enum Kind {
        kCreateVariant,
        kGetValue,
        kSetValue,
        kRemoveValue,
        kGetTree,
        kGetNodeValue,
        kSetNodeValue,
        kRemoveNode,
        kHasNode,
        kListChildren,
        kSetSize,
        kReserve,
        kGetSize,
        kWriteValue,
        kWriteBytes,
        kWriteUInt32,
        kClearField,
        kReadValues,
        kReadUInt32,
        kReadUInt16,
        kReadFloat,
        kGetDataAddress,
        kCallback,  // a rule callback, called directly on replay (number: its mode)
    } kind;
    std::u16string path;
    std::uint64_t offset = 0;
    std::uint64_t number = 0;  // size, count, or 32-bit value
    std::uint16_t type = 0;
    ipHostNs::Value value;
    std::vector<std::uint8_t> bytes;
    ipPolicyNs::RuleCallback callback = nullptr;
    bool insideCallback = false;  // made by a callback: the replayed callback makes it again
};

// Wraps a metadata object and a record; every call the library makes through the wrappers is
// forwarded and appended to calls.
class Recording {
  public:
    Recording(ipHostNs::MetadataObject* metadata, ipHostNs::BinaryRecord* record);
    ~Recording();
    CipMetadataQuery_i* metadata();
    CipBinaryRecord_i* record();
    const std::vector<HostCall>& calls() const;

  private:
    friend std::vector<HostCall> RecordWalk(std::uint32_t, bool, ipHostNs::MetadataObject*,
                                            ipHostNs::BinaryRecord*);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Records a walk of the list that selects (operation, metadata's format and sub-key): the host
// calls the applier makes, and each callback call with the calls it makes inside it. The list is
// copied with every callback routed through a recording trampoline.
std::vector<HostCall> RecordWalk(std::uint32_t operation, bool decode,
                                 ipHostNs::MetadataObject* metadata,
                                 ipHostNs::BinaryRecord* record);

// Makes the recorded calls on the given objects, with the same values; callbacks are called
// directly, with the replay's scratch value.
void Replay(const std::vector<HostCall>& calls, ipHostNs::MetadataObject* metadata,
            ipHostNs::BinaryRecord* record);

}  // namespace meridel_bench
