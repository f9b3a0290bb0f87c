// Runs every benchmark, then prints each measured/baseline ratio and whether it meets its goal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "bench_pairs.h"

namespace meridel_bench {

std::vector<RatioPair>& RatioPairs() {
    static std::vector<RatioPair> pairs;
    return pairs;
}

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\n%-40s %10s %6s %s\n", "ratio (measured / baseline)", "value", "goal", "");
        for (const RatioPair& p : RatioPairs()) {
            const double measured = Time(p.measured) - Time(p.measuredMinus);
            const double baseline = Time(p.baseline) - Time(p.baselineMinus);
            if (!(measured >= 0) || !(baseline > 0)) continue;  // also when one did not run
            const double ratio = (measured / p.measuredScale) / (baseline / p.baselineScale);
            std::printf("%-40s %10.3f %6.2f %s\n", p.label.c_str(), ratio, p.goal,
                        ratio <= p.goal ? "ok" : "ABOVE GOAL");
        }
    }

  private:
    // The time of a benchmark, 0 for an empty name, NaN when it did not run.
    double Time(const std::string& name) const {
        if (name.empty()) return 0;
        auto it = times_.find(name);
        return it == times_.end() ? std::nan("") : it->second;
    }
    std::map<std::string, double> times_;
};

}  // namespace
}  // namespace meridel_bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    meridel_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
