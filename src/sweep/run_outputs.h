// The files a run writes beside the 43 result files: run.json when a payload
// pass starts, after a load point at most every few seconds, and at the end; summary.csv,
// points.csv, the figures and report.html at the end of every payload pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cli/run_config.h"
#include "output/exports/run_metadata.h"
#include "output/exports/summary_csv.h"
#include "output/points/point_result.h"

namespace quorlen {

// "2026-05-01T12:00:00Z" of now.
std::string NowUtc();

// Far above any summary.csv or figure a run writes.
constexpr size_t kMaxDerivedFileBytes = size_t{256} << 20;

// The whole file; empty when it does not exist, or is no regular file of at
// most kMaxDerivedFileBytes.
std::string ReadWholeFile(const std::string& path);

// What run.json says of every run from its start: program, options, seed,
// generator, start time, host and cores.
RunMetadata StartMetadata(const RunConfig& config, int64_t seed);

class RunOutputs {
 public:
  static constexpr std::chrono::seconds kRunJsonInterval{5};

  RunOutputs(const RunConfig& config, int64_t seed);

  // A payload pass starts; its directory exists. run.json says the run goes on.
  void BeginPayload(int32_t payload);

  // Keeps the point for the end of the pass and records its time for
  // run.json, which is rewritten at most every kRunJsonInterval. Points come
  // in sweep order: trial-major, then load.
  void AddPoint(const PointResult& point);

  // summary.csv, points.csv, the figures and report.html of the pass.
  void EndPayload();

  // run.json of every payload directory, now complete. Returns false if any
  // of the files could not be written; each was named on standard error.
  bool EndRun();

 private:
  SummaryRun SummaryOfRun() const;
  void RefreshTimes();
  void WriteRunJson();
  bool WriteFile(const std::string& path, const std::string& text);
  void DrawAndReport(bool draw);

  RunConfig config_;
  RunMetadata metadata_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point run_json_written_;
  std::string payload_dir_;
  int32_t payload_ = 0;
  // What the end of the current pass needs of its points, kept small: a
  // long sweep has thousands.
  std::vector<SummarySample> samples_;
  std::string points_csv_;
  std::string headline_csv_;
  std::set<std::string> failed_paths_;
  bool told_no_gnuplot_ = false;
};

}  // namespace quorlen
