// Pairs of benchmarks whose time ratio the summary reports (measured in the same run).
#pragma once

#include <string>
#include <vector>

namespace meridel_bench {

struct RatioPair {
    std::string label;
    std::string measured;  // benchmark name
    std::string baseline;  // benchmark name
    double goal;           // highest acceptable ratio
    // Times are divided by these before the ratio (nodes, for a per-node comparison).
    double measuredScale = 1;
    double baselineScale = 1;
};

std::vector<RatioPair>& RatioPairs();

}  // namespace meridel_bench
