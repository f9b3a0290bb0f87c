// Runs every benchmark, then prints each measured/baseline ratio and whether it meets its goal.
#include <benchmark/benchmark.h>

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
            auto m = times_.find(p.measured), b = times_.find(p.baseline);
            if (m == times_.end() || b == times_.end() || b->second <= 0) continue;
            const double ratio =
                (m->second / p.measuredScale) / (b->second / p.baselineScale);
            std::printf("%-40s %10.3f %6.2f %s\n", p.label.c_str(), ratio, p.goal,
                        ratio <= p.goal ? "ok" : "ABOVE GOAL");
        }
    }

private:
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
