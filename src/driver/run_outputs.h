// The files a run writes beside the 43 result files: run.json when the run
// starts, after every load point and at the end; summary.csv, points.csv,
// the figures and report.html at the end of every payload pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "driver/run_config.h"
#include "output/point_result.h"
#include "output/run_metadata.h"

namespace quorlen {

class RunOutputs {
 public:
  explicit RunOutputs(const RunConfig& config);

  // A new payload pass into `payload_dir`, which exists.
  void BeginPayload(const std::string& payload_dir, int32_t payload);

  // The pass has seeded its generator: run.json says the run has started.
  void Start(int64_t seed);

  // Keeps the point for the end of the pass and records its time in run.json.
  void AddPoint(PointResult point);

  // summary.csv, points.csv, the figures and report.html of the pass.
  void EndPayload();

  // run.json of every payload directory, now complete. Returns false if any
  // of the files could not be written; each was named on standard error.
  bool EndRun();

 private:
  void RefreshTimes();
  void WriteRunJson();
  bool WriteFile(const std::string& path, const std::string& text);
  void DrawAndReport(bool draw);

  RunConfig config_;
  RunMetadata metadata_;
  std::chrono::steady_clock::time_point start_;
  std::string payload_dir_;
  int32_t payload_ = 0;
  std::vector<PointResult> points_;  // of the current pass, in the order they ran
  std::set<std::string> failed_paths_;
  bool told_no_gnuplot_ = false;
};

}  // namespace quorlen
