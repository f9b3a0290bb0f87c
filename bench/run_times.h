// The console reporter of the benchmarks against a peer, keeping each run's real time by name so
// that main can print the comparison table after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace meridel_bench {

class RunTimes : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of benchmark "KIND/FILE" in its unit, or -1 when it did not run or failed.
    double Time(const std::string& kind, const std::string& file) const {
        auto it = times_.find(kind + "/" + file);
        return it == times_.end() ? -1.0 : it->second;
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace meridel_bench
