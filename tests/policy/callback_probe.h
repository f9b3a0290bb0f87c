// Rule callbacks for hand-built lists: each logs its call and answers a fixed result, so a test
// can script what a walk meets and check how the applier called it.
#pragma once

#include <cstdint>
#include <vector>

#include "meridel/meridel.h"

namespace policy_test {

struct CallbackCall {
    std::int32_t mode;
    CipBinaryRecord_i* record;
    CipVariant_i* value;
    CipResult result;
};

inline std::vector<CallbackCall>& Calls() {
    static std::vector<CallbackCall> calls;
    return calls;
}

template <CipResult kResult>
CipResult Returns(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i* record,
                  CipVariant_i* value) {
    Calls().push_back({mode, record, value, kResult});
    return kResult;
}

// Puts a 16-bit number into the scratch value and reports success.
template <std::uint16_t kNumber>
CipResult SetsUInt16(CipMetadataQuery_i*, std::int32_t mode, CipBinaryRecord_i* record,
                     CipVariant_i* value) {
    Calls().push_back({mode, record, value, 0});
    return value->SetUInt16(kNumber);
}

// Shrinks the record below its header size and fails, as a faulty callback might.
inline CipResult ShrinksRecordAndFails(CipMetadataQuery_i*, std::int32_t mode,
                                       CipBinaryRecord_i* record, CipVariant_i* value) {
    Calls().push_back({mode, record, value, cip::kRuleMissing});
    static_cast<void>(record->SetSize(2));
    return cip::kRuleMissing;
}

}  // namespace policy_test
