// Pairs of benchmarks whose time ratio the summary reports (measured in the same run).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace meridel_bench {

struct RatioPair {
    std::string label;
    std::string measured;  // benchmark name
    std::string baseline;  // benchmark name
    double goal = 0;       // highest acceptable ratio
    // Times are divided by these before the ratio (nodes, for a per-node comparison).
    double measuredScale = 1;
    double baselineScale = 1;
    // When set, these times are subtracted first: the ratio then compares what the measured
    // code adds over a reference (for example the walker's own cost over a plain copy).
    std::string measuredMinus;
    std::string baselineMinus;
};

std::vector<RatioPair>& RatioPairs();

inline RatioPair Pair(std::string label, std::string measured, std::string baseline, double goal) {
    RatioPair p;
    p.label = std::move(label);
    p.measured = std::move(measured);
    p.baseline = std::move(baseline);
    p.goal = goal;
    return p;
}

}  // namespace meridel_bench
