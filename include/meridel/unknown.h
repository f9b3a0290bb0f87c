// Root interface of every object.
#pragma once

#include "meridel/types.h"

// Gives objects interface lookup and shared lifetime by reference count, with deletion through the
// interface barred.
class CipUnknown_i {
  public:
    [[nodiscard]] virtual CipResult QueryInterface(const CipGuid& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

  protected:
    ~CipUnknown_i() = default;
};
