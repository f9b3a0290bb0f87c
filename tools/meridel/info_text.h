// The info report as text for people: aligned "name: value" lines in natural units, each with
// the operation whose record it came from.
#pragma once

#include <string>

#include "meridel_report/report.h"

namespace meridel_tool {

// all: also the fields a file lacks ("-"), and every record field by field.
std::string InfoText(const ipReportNs::Json& report, bool all);

}  // namespace meridel_tool
