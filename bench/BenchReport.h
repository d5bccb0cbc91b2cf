// The console table of Google Benchmark as usual, keeping each benchmark's real time per
// iteration by name, so that a benchmark's main can print ratios to a floor measured in the
// same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchreport {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The time per iteration of a benchmark run (in its unit), or a negative value.
  double Time(const std::string& name) const {
    auto t = times_.find(name);
    return t == times_.end() ? -1.0 : t->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace benchreport
