// The Python class Record: a binary record of the policy, kept in its live storage so that the
// references some records hold into themselves (texts of keyword and region records) stay valid
// for a later decode.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>

#include "meridel/com_ptr.h"
#include "meridel_host/reference_host.h"
#include "meridel_report/report.h"

namespace meridelPyNs {

struct RecordState {
    ipCOMNs::ComPtr<ipHostNs::BinaryRecord> record;
    std::mutex mutex;  // a decode reads the record; serialise users of one Record
};

struct PyRecord {
    std::optional<std::uint32_t> operation;  // unset for a Record made from bytes without one
    CipResult result = 0;
    std::shared_ptr<RecordState> state;
};

// A new, empty record state; PolicyProblem when the host has no memory left.
std::shared_ptr<RecordState> NewRecordState();

// The record's fields as info() reports them under "records": the printer's fields of the
// operation, or {"bytes": size} when it has none. Call with the state's mutex held.
ipReportNs::Json RecordFields(std::uint32_t operation, const ipHostNs::BinaryRecord& record);

void RegisterRecord(pybind11::module_& m);

}  // namespace meridelPyNs
