/*
 * Captures the host calls a policy walk makes and plays them back on host objects without the
 * policy. RecordWalk copies the selected rule list with its callbacks redirected to trampolines,
 * then runs the applier on wrappers that append a HostCall to one shared vector before forwarding
 * to the real object. Replay goes through that vector in order, with a scratch variant and a tree
 * of its own. Calls made inside a callback are marked through gInsideCallback, so Replay leaves
 * them to the callback it calls directly. The flag, gOriginals and gWalkCalls are plain globals,
 * so walks must run one at a time.
 */
#include "call_recorder.h"

#include <array>
#include <utility>

#include "meridel/com_ptr.h"
#include "meridel/identifiers.h"
#include "policy/applier.h"
#include "tables/dispatch_table.h"

namespace meridel_bench {
namespace {

using ipCOMNs::ComPtr;
using Calls = std::vector<HostCall>;

// Set while a recorded callback runs: the host calls it makes are its own.
bool gInsideCallback = false;

// Stamps the call with the flag as it stands now, so the moment of the push decides whether Replay
// makes the call or skips it.
void Push(Calls* calls, HostCall call) {
    call.insideCallback = gInsideCallback;
    calls->push_back(std::move(call));
}

// A null path is stored as an empty string, so the recording does not tell the two apart. The
// callback and insideCallback fields keep their defaults.
HostCall Call(HostCall::Kind kind, const char16_t* path = nullptr) {
    HostCall c{kind, {}, 0, 0, 0, {}, {}};
    if (path != nullptr) c.path = path;
    return c;
}

// Placeholder slots are never called by the library.
#define BENCH_PLACEHOLDER(n)                  \
    CipResult Placeholder##n() override {     \
        return ipHostNs::kHostNotImplemented; \
    }

// Reference-counted, unlike the two other wrappers, because GetTree creates it on the heap for its
// caller. It takes over the one reference the host gave out on inner_ and does not own calls_, so
// no recorded call may be made through it once the Recording is destroyed.
class RecordingTree final : public CipMetadataTree_i {
  public:
    RecordingTree(CipMetadataTree_i* inner, Calls* calls) : inner_(inner), calls_(calls) {}
    // The pointer handed out comes from the wrapped object, so calls made through it are not
    // recorded.
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return inner_->QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        // The new count is kept in a local because refs_ no longer exists after delete this.
        const std::uint32_t n = --refs_;
        if (n == 0) {
            inner_->Release();
            delete this;
        }
        return n;
    }
    BENCH_PLACEHOLDER(3)
    CipResult GetNodeValue(const char16_t* path, CipVariant_i* value) override {
        // The entry is pushed before the call is forwarded, here and in the other recording
        // methods, so the vector holds the order in which calls were made and includes those that
        // fail.
        Push(calls_, Call(HostCall::kGetNodeValue, path));
        return inner_->GetNodeValue(path, value);
    }
    BENCH_PLACEHOLDER(5)
    CipResult SetNodeValue(const char16_t* path, CipVariant_i* value) override {
        HostCall c = Call(HostCall::kSetNodeValue, path);
        // The contents are copied out now, since the caller may reuse the same variant for its
        // next value. Replay puts this copy back into its scratch variant.
        c.value = ipHostNs::ValueOf(value);
        Push(calls_, std::move(c));
        return inner_->SetNodeValue(path, value);
    }
    BENCH_PLACEHOLDER(7)
    CipResult RemoveNode(const char16_t* path) override {
        Push(calls_, Call(HostCall::kRemoveNode, path));
        return inner_->RemoveNode(path);
    }
    BENCH_PLACEHOLDER(9)
    CipResult ListChildren(const char16_t* path, CipVariant_i* names) override {
        Push(calls_, Call(HostCall::kListChildren, path));
        return inner_->ListChildren(path, names);
    }
    BENCH_PLACEHOLDER(11)
    BENCH_PLACEHOLDER(12)
    BENCH_PLACEHOLDER(13)
    CipResult HasNode(const char16_t* path, std::uint8_t* exists) override {
        Push(calls_, Call(HostCall::kHasNode, path));
        return inner_->HasNode(path, exists);
    }
    BENCH_PLACEHOLDER(15)
    BENCH_PLACEHOLDER(16)
    BENCH_PLACEHOLDER(17)
    BENCH_PLACEHOLDER(18)
    BENCH_PLACEHOLDER(19)
    BENCH_PLACEHOLDER(20)
    BENCH_PLACEHOLDER(21)
    BENCH_PLACEHOLDER(22)
    std::int16_t GetContainerFormat(std::uint32_t* format) override {
        // Forwarded without an entry, as is GetContainerKind, so the replay does not repeat these
        // queries.
        return inner_->GetContainerFormat(format);
    }
    BENCH_PLACEHOLDER(24)
    BENCH_PLACEHOLDER(25)
    std::uint32_t GetContainerKind() override { return inner_->GetContainerKind(); }

  private:
    // Private, so that the object can only be destroyed through Release.
    ~RecordingTree() = default;
    CipMetadataTree_i* inner_;
    Calls* calls_;
    std::uint32_t refs_ = 1;
};

// Lives as a member of Recording::Impl, so its lifetime is not tied to a reference count. It takes
// no reference on inner_, which must outlive the Recording.
class RecordingMetadata final : public CipMetadataQuery_i {
  public:
    RecordingMetadata(ipHostNs::MetadataObject* inner, Calls* calls)
        : inner_(inner), calls_(calls) {}
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return inner_->QueryInterface(iid, out);
    }
    // The library never keeps or releases the caller's metadata object.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    // The sub-key and format queries leave no entry, so their cost is in the library's time but
    // not in the replay's.
    std::uint32_t GetSubKey() override { return inner_->GetSubKey(); }
    std::uint32_t GetFormat() override { return inner_->GetFormat(); }
    BENCH_PLACEHOLDER(5)
    BENCH_PLACEHOLDER(6)
    CipResult CreateHostObject(const CipGuid& classId, const CipGuid& iid, void** out) override {
        // Only the creation of variants is recorded; a request for another class is forwarded
        // without an entry.
        if (classId == cip::kClsidHostVariant) Push(calls_, Call(HostCall::kCreateVariant));
        return inner_->CreateHostObject(classId, iid, out);
    }
    CipResult GetTree(CipMetadataTree_i** out) override {
        Push(calls_, Call(HostCall::kGetTree));
        // The host writes to a local first, so that the caller receives the recording wrapper and
        // not the bare tree.
        CipMetadataTree_i* tree = nullptr;
        const CipResult rc = inner_->GetTree(&tree);
        // On failure the caller's pointer is left unwritten. With a null out there is nowhere to
        // hand the tree, so its reference is given back here and the host's result is still
        // returned.
        if (CipFailed(rc) || out == nullptr) {
            if (tree != nullptr) tree->Release();
            return rc;
        }
        *out = new RecordingTree(tree, calls_);
        return rc;
    }
    CipResult GetValue(const char16_t* path, CipVariant_i* value) override {
        Push(calls_, Call(HostCall::kGetValue, path));
        return inner_->GetValue(path, value);
    }
    CipResult SetValue(const char16_t* path, CipVariant_i* value) override {
        HostCall c = Call(HostCall::kSetValue, path);
        c.value = ipHostNs::ValueOf(value);
        Push(calls_, std::move(c));
        return inner_->SetValue(path, value);
    }
    CipResult RemoveValue(const char16_t* path) override {
        Push(calls_, Call(HostCall::kRemoveValue, path));
        return inner_->RemoveValue(path);
    }

  private:
    ipHostNs::MetadataObject* inner_;
    Calls* calls_;
};

// Like RecordingMetadata, a member of Impl with constant reference counts. The arguments go into
// the shared HostCall fields, and number changes its meaning with the kind: a byte count for
// kReserve, an element count for kReadValues, the value itself for kWriteUInt32.
class RecordingRecord final : public CipBinaryRecord_i {
  public:
    RecordingRecord(ipHostNs::BinaryRecord* inner, Calls* calls) : inner_(inner), calls_(calls) {}
    CipResult QueryInterface(const CipGuid& iid, void** out) override {
        return inner_->QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    CipResult ReserveCapacity(std::uint64_t bytes) override {
        HostCall c = Call(HostCall::kReserve);
        c.number = bytes;
        Push(calls_, std::move(c));
        return inner_->ReserveCapacity(bytes);
    }
    CipResult SetSize(std::uint64_t size) override {
        HostCall c = Call(HostCall::kSetSize);
        c.number = size;
        Push(calls_, std::move(c));
        return inner_->SetSize(size);
    }
    std::uint64_t GetSize() override {
        Push(calls_, Call(HostCall::kGetSize));
        return inner_->GetSize();
    }
    BENCH_PLACEHOLDER(6)
    BENCH_PLACEHOLDER(7)
    BENCH_PLACEHOLDER(8)
    BENCH_PLACEHOLDER(9)
    BENCH_PLACEHOLDER(10)
    BENCH_PLACEHOLDER(11)
    BENCH_PLACEHOLDER(12)
    BENCH_PLACEHOLDER(13)
    BENCH_PLACEHOLDER(14)
    BENCH_PLACEHOLDER(15)
    BENCH_PLACEHOLDER(16)
    BENCH_PLACEHOLDER(17)
    BENCH_PLACEHOLDER(18)
    BENCH_PLACEHOLDER(19)
    BENCH_PLACEHOLDER(20)
    CipResult ReadValues(std::uint64_t offset, std::uint16_t type, std::uint32_t count,
                         CipVariant_i* value) override {
        HostCall c = Call(HostCall::kReadValues);
        c.offset = offset;
        c.type = type;
        c.number = count;
        Push(calls_, std::move(c));
        return inner_->ReadValues(offset, type, count, value);
    }
    BENCH_PLACEHOLDER(22)
    CipResult ReadFloat(std::uint64_t offset, float* value) override {
        // Only the offset is kept: the value read is not part of the recording, because the replay
        // reads it again into a local.
        HostCall c = Call(HostCall::kReadFloat);
        c.offset = offset;
        Push(calls_, std::move(c));
        return inner_->ReadFloat(offset, value);
    }
    BENCH_PLACEHOLDER(24)
    BENCH_PLACEHOLDER(25)
    BENCH_PLACEHOLDER(26)
    BENCH_PLACEHOLDER(27)
    BENCH_PLACEHOLDER(28)
    CipResult ReadUInt32(std::uint64_t offset, std::uint32_t* value) override {
        HostCall c = Call(HostCall::kReadUInt32);
        c.offset = offset;
        Push(calls_, std::move(c));
        return inner_->ReadUInt32(offset, value);
    }
    CipResult ReadUInt16(std::uint64_t offset, std::uint16_t* value) override {
        HostCall c = Call(HostCall::kReadUInt16);
        c.offset = offset;
        Push(calls_, std::move(c));
        return inner_->ReadUInt16(offset, value);
    }
    BENCH_PLACEHOLDER(31)
    CipResult WriteValue(std::uint64_t offset, CipVariant_i* value) override {
        HostCall c = Call(HostCall::kWriteValue);
        c.offset = offset;
        c.value = ipHostNs::ValueOf(value);
        Push(calls_, std::move(c));
        return inner_->WriteValue(offset, value);
    }
    CipResult WriteBytes(std::uint64_t offset, const std::uint8_t* bytes,
                         std::uint64_t length) override {
        HostCall c = Call(HostCall::kWriteBytes);
        c.offset = offset;
        // The bytes are copied because the caller's buffer need not outlast this call. Their count
        // doubles as the recorded length, so a null pointer is recorded as a write of length 0.
        if (bytes != nullptr) c.bytes.assign(bytes, bytes + length);
        Push(calls_, std::move(c));
        return inner_->WriteBytes(offset, bytes, length);
    }
    BENCH_PLACEHOLDER(34)
    BENCH_PLACEHOLDER(35)
    BENCH_PLACEHOLDER(36)
    CipResult ClearField(std::uint64_t offset, std::uint32_t zero) override {
        // The second argument is not recorded; Replay passes 0 in its place.
        HostCall c = Call(HostCall::kClearField);
        c.offset = offset;
        Push(calls_, std::move(c));
        return inner_->ClearField(offset, zero);
    }
    BENCH_PLACEHOLDER(38)
    BENCH_PLACEHOLDER(39)
    BENCH_PLACEHOLDER(40)
    CipResult WriteUInt32(std::uint64_t offset, std::uint32_t value) override {
        HostCall c = Call(HostCall::kWriteUInt32);
        c.offset = offset;
        c.number = value;
        Push(calls_, std::move(c));
        return inner_->WriteUInt32(offset, value);
    }
    BENCH_PLACEHOLDER(42)
    BENCH_PLACEHOLDER(43)
    CipResult GetDataAddress(std::uint64_t* address, std::uint64_t* unused) override {
        Push(calls_, Call(HostCall::kGetDataAddress));
        return inner_->GetDataAddress(address, unused);
    }

  private:
    ipHostNs::BinaryRecord* inner_;
    Calls* calls_;
};

#undef BENCH_PLACEHOLDER

// Each callback slot of a copied list calls its original through a trampoline of its own.
constexpr int kMaxCallbacks = 32;
ipPolicyNs::RuleCallback gOriginals[kMaxCallbacks];
// The vector of the walk in progress, null between walks. A trampoline may therefore run only
// while RecordWalk is driving the applier.
Calls* gWalkCalls = nullptr;

// The callback signature carries no context argument, so a single function could not tell which
// original to call. Compiling the slot number into the function gives each slot its own address
// and its own entry in gOriginals.
template <int I>
CipResult Trampoline(CipMetadataQuery_i* m, std::int32_t mode, CipBinaryRecord_i* r,
                     CipVariant_i* v) {
    HostCall c = Call(HostCall::kCallback);
    c.callback = gOriginals[I];
    // A negative mode survives the widening: -1 becomes a number with all 64 bits set, and the
    // cast back to 32 bits in Replay gives -1 again.
    c.number = static_cast<std::uint64_t>(mode);
    // Must come before the flag is set. Otherwise the callback's own entry would be marked as
    // nested, and Replay would skip the callback along with its calls.
    Push(gWalkCalls, std::move(c));
    gInsideCallback = true;
    const CipResult rc = gOriginals[I](m, mode, r, v);
    gInsideCallback = false;
    return rc;
}

// Expands the sequence 0, 1, 2 and so on into an array whose element i is Trampoline<i>, which
// lets a slot number known only at run time choose a function made at compile time.
template <int... I>
constexpr std::array<ipPolicyNs::RuleCallback, sizeof...(I)> MakeTrampolines(
    std::integer_sequence<int, I...>) {
    return {&Trampoline<I>...};
}
constexpr auto kTrampolines = MakeTrampolines(std::make_integer_sequence<int, kMaxCallbacks>());

}  // namespace

// The wrappers keep the address of calls, so an Impl must stay where it was built. Recording holds
// it on the heap for that reason among others, and hands out pointers to its members.
struct Recording::Impl {
    Impl(ipHostNs::MetadataObject* m, ipHostNs::BinaryRecord* r)
        : metadata(m, &calls), record(r, &calls) {}
    Calls calls;
    RecordingMetadata metadata;
    RecordingRecord record;
};

Recording::Recording(ipHostNs::MetadataObject* metadata, ipHostNs::BinaryRecord* record)
    : impl_(std::make_unique<Impl>(metadata, record)) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Recording::~Recording() = default;
CipMetadataQuery_i* Recording::metadata() {
    return &impl_->metadata;
}
CipBinaryRecord_i* Recording::record() {
    return &impl_->record;
}
// The reference is valid only as long as the Recording.
const std::vector<HostCall>& Recording::calls() const {
    return impl_->calls;
}

// Finds the list in the built-in dispatch table, then walks an altered copy of it against the
// wrappers. The calls are forwarded, so the given metadata and record really change. The result of
// the walk is not looked at: a walk that stops early returns the calls made up to that point.
std::vector<HostCall> RecordWalk(std::uint32_t operation, bool decode,
                                 ipHostNs::MetadataObject* metadata,
                                 ipHostNs::BinaryRecord* record) {
    ipPolicyNs::CipBasicPolicyApplier applier;
    const ipPolicyNs::RuleRecord* list = applier.Lookup(
        operation, metadata->GetSubKey(), metadata->GetFormat(), ipPolicyNs::kDispatchTable,
        static_cast<std::uint32_t>(ipPolicyNs::kDispatchEntryCount));
    // When no list matches, the recording is empty and replaying it does nothing.
    if (list == nullptr) return {};
    std::vector<ipPolicyNs::RuleRecord> copy;
    int slots = 0;
    // The list carries no length, so the end record is the only stop. It is copied before the
    // test, so that the copy is terminated too.
    for (const ipPolicyNs::RuleRecord* r = list;; ++r) {
        copy.push_back(*r);
        // Callbacks beyond the 32 slots keep their original pointer. A 33rd one finds slots at 32,
        // runs without a kCallback entry, and its host calls are recorded as ordinary ones that
        // Replay makes itself.
        if (r->callback != nullptr && slots < kMaxCallbacks) {
            // Stored under the index that the next line uses before incrementing it, so trampoline
            // and original stay paired.
            gOriginals[slots] = r->callback;
            copy.back().callback = kTrampolines[static_cast<std::size_t>(slots++)];
        }
        if (r->opcode == ipPolicyNs::kOpEndList) break;
    }
    // Built only once the copy is complete, because a further push_back could move the records
    // that the table points to.
    const ipPolicyNs::DispatchEntry table[] = {
        ipPolicyNs::entry(operation, ipPolicyNs::anyFormat(), copy.data())};
    Recording recording(metadata, record);
    // Trampolines push into the same vector as the wrappers, which keeps callbacks and plain host
    // calls in one sequence.
    gWalkCalls = &recording.impl_->calls;
    if (decode) {
        applier.Decode(operation, table, 1, recording.metadata(), recording.record());
    } else {
        applier.Encode(operation, table, 1, recording.metadata(), recording.record());
    }
    // The vector dies with recording when this function returns, so the pointer must not outlive
    // the walk.
    gWalkCalls = nullptr;
    // Returns a copy, made before recording is destroyed.
    return recording.calls();
}

// One scratch variant serves all the entries, so a value read by one call is still there for a
// callback that follows it. The order of the list matters: kCreateVariant has to come before the
// entries that use scratch, and kGetTree has to succeed before the node calls, which go through
// tree without a check.
void Replay(const std::vector<HostCall>& calls, ipHostNs::MetadataObject* metadata,
            ipHostNs::BinaryRecord* record) {
    ComPtr<CipVariant_i> scratch;
    ComPtr<CipMetadataTree_i> tree;
    std::uint64_t address = 0, unused = 0;
    std::uint32_t u32 = 0;
    std::uint16_t u16 = 0;
    std::uint8_t exists = 0;
    float f = 0;
    for (const HostCall& c : calls) {
        // The callback makes these calls again when its own entry is replayed, so making them here
        // as well would do the work twice.
        if (c.insideCallback) continue;
        switch (c.kind) {
            case HostCall::kCallback:
                // In remove mode the callback gets neither a record nor a value; in other modes it
                // gets the real record and whatever scratch holds at this point.
                if (c.number == ipRulesNs::kModeRemove) {
                    c.callback(metadata, ipRulesNs::kModeRemove, nullptr, nullptr);
                } else {
                    c.callback(metadata, static_cast<std::int32_t>(c.number), record,
                               scratch.get());
                }
                break;
            case HostCall::kCreateVariant:
                // Results are dropped here and below: the replay follows the recorded list to its
                // end and does not branch on failures.
                static_cast<void>(metadata->CreateHostObject(cip::kClsidHostVariant,
                                                             cip::kIidVariant, scratch.putVoid()));
                break;
            case HostCall::kGetValue:
                static_cast<void>(metadata->GetValue(c.path.c_str(), scratch.get()));
                break;
            case HostCall::kSetValue:
                // Scratch may still hold the result of an earlier read, so the recorded value has
                // to be loaded before the write.
                ipHostNs::AssignTo(scratch.get(), c.value);
                static_cast<void>(metadata->SetValue(c.path.c_str(), scratch.get()));
                break;
            case HostCall::kRemoveValue:
                static_cast<void>(metadata->RemoveValue(c.path.c_str()));
                break;
            case HostCall::kGetTree:
                // This is the host's own tree with no wrapper around it, so the replay adds
                // nothing to a recording.
                static_cast<void>(metadata->GetTree(tree.put()));
                break;
            case HostCall::kGetNodeValue:
                static_cast<void>(tree->GetNodeValue(c.path.c_str(), scratch.get()));
                break;
            case HostCall::kSetNodeValue:
                ipHostNs::AssignTo(scratch.get(), c.value);
                static_cast<void>(tree->SetNodeValue(c.path.c_str(), scratch.get()));
                break;
            case HostCall::kRemoveNode:
                static_cast<void>(tree->RemoveNode(c.path.c_str()));
                break;
            case HostCall::kHasNode:
                static_cast<void>(tree->HasNode(c.path.c_str(), &exists));
                break;
            case HostCall::kListChildren:
                static_cast<void>(tree->ListChildren(c.path.c_str(), scratch.get()));
                break;
            case HostCall::kSetSize:
                static_cast<void>(record->SetSize(c.number));
                break;
            case HostCall::kReserve:
                static_cast<void>(record->ReserveCapacity(c.number));
                break;
            case HostCall::kGetSize:
                record->GetSize();
                break;
            case HostCall::kWriteValue:
                ipHostNs::AssignTo(scratch.get(), c.value);
                static_cast<void>(record->WriteValue(c.offset, scratch.get()));
                break;
            case HostCall::kWriteBytes:
                static_cast<void>(record->WriteBytes(c.offset, c.bytes.data(), c.bytes.size()));
                break;
            case HostCall::kWriteUInt32:
                // The narrowing loses nothing, since number was filled from a 32-bit value.
                static_cast<void>(
                    record->WriteUInt32(c.offset, static_cast<std::uint32_t>(c.number)));
                break;
            case HostCall::kClearField:
                static_cast<void>(record->ClearField(c.offset, 0));
                break;
            case HostCall::kReadValues:
                static_cast<void>(record->ReadValues(
                    c.offset, c.type, static_cast<std::uint32_t>(c.number), scratch.get()));
                break;
            case HostCall::kReadUInt32:
                static_cast<void>(record->ReadUInt32(c.offset, &u32));
                break;
            case HostCall::kReadUInt16:
                static_cast<void>(record->ReadUInt16(c.offset, &u16));
                break;
            case HostCall::kReadFloat:
                static_cast<void>(record->ReadFloat(c.offset, &f));
                break;
            case HostCall::kGetDataAddress:
                static_cast<void>(record->GetDataAddress(&address, &unused));
                break;
        }
    }
}

}  // namespace meridel_bench
