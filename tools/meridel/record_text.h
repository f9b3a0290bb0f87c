// The record readings and text helpers of the report library, under the tool's namespace.
#pragma once

#include "meridel_report/record_fields.h"

namespace meridel_tool {

using ipReportNs::Field;
using ipReportNs::FindPrinter;
using ipReportNs::Hex;
using ipReportNs::Quote;
using ipReportNs::RecordPrinter;
using ipReportNs::Utf8;
using ipReportNs::WriteImageBytesIfAsked;

}  // namespace meridel_tool
