// The interfaces a caller obtains from the library: factory, policy, initialisation.
#pragma once

#include "meridel/unknown.h"

// Forward declarations suffice, since these types appear below only as pointers; a caller that
// uses the host's interfaces also needs host.h.
class CipMetadataQuery_i;
class CipBinaryRecord_i;
class CipEditOptions_i;
class CipPolicy_i;

// First step for a caller: CreatePolicy yields, through its out pointer, the CipPolicy_i that does
// the work.
class CipPolicyFactory_i : public CipUnknown_i {
  public:
    // Both leading arguments are ignored; every call makes a new policy object.
    [[nodiscard]] virtual CipResult CreatePolicy(void* unused1, void* unused2,
                                                 CipPolicy_i** out) = 0;

  protected:
    ~CipPolicyFactory_i() = default;
};

// Encode and Decode share one signature, so swapping them compiles; the operation code is a plain
// integer here, obtained with cip::code. Remove takes no record because it works on the metadata
// alone.
class CipPolicy_i : public CipUnknown_i {
  public:
    [[nodiscard]] virtual CipResult Encode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                                           CipBinaryRecord_i* record) = 0;
    [[nodiscard]] virtual CipResult Decode(std::uint32_t operation, CipMetadataQuery_i* metadata,
                                           CipBinaryRecord_i* record) = 0;
    [[nodiscard]] virtual CipResult Remove(std::uint32_t operation,
                                           CipMetadataQuery_i* metadata) = 0;
    [[nodiscard]] virtual CipResult CheckFormat(CipMetadataQuery_i* metadata) = 0;
    [[nodiscard]] virtual CipResult Migrate(CipMetadataQuery_i* source,
                                            CipMetadataQuery_i* destination, void* unused) = 0;
    [[nodiscard]] virtual CipResult Reconcile(void* unused, CipMetadataQuery_i* metadata,
                                              CipEditOptions_i* options) = 0;

  protected:
    ~CipPolicy_i() = default;
};

// Separate from CipPolicy_i, so Initialize takes no slot there.
class CipPolicyInitialize_i : public CipUnknown_i {
  public:
    [[nodiscard]] virtual CipResult Initialize() = 0;

  protected:
    ~CipPolicyInitialize_i() = default;
};
