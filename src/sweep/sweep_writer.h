// The writing side of a sweep: the points, in sweep order, into the result
// files of their payload pass and the files beside them. Every way of running
// a sweep (in order, on a pool, merged from shards) writes through it.
#pragma once

#include <cstdint>

#include "cli/run_config.h"
#include "output/points/point_result.h"
#include "output/tables/payload_output.h"
#include "sweep/payload_pass.h"
#include "sweep/run_outputs.h"

namespace quorlen {

class SweepWriter {
 public:
  SweepWriter(const RunConfig& config, int64_t seed);

  // Opens the pass of `payload`, closing the one before: its console lines
  // and run headers come now, before those of its first point.
  void BeginPass(int32_t payload);

  // Writes the next point of the sweep; opens its pass first if that is not
  // the open one.
  void Write(const PointResult& point);

  // Records filled in the current trial of the open pass.
  int32_t g_counter() const { return out_.g_counter; }
  SweepClock& clock() { return clock_; }

  // Closes the open pass and completes run.json; returns false if any file
  // of the sweep could not be created or written.
  bool Finish();

  // Closes the files of a sweep that stops before its last point: what they
  // hold is written out, and they get no final tables, which would describe
  // a sweep that did not run. run.json still says the run is not complete.
  void Stop();

 private:
  void EndPass();

  RunConfig config_;
  int64_t seed_;
  RunOutputs exports_;
  PayloadOutput out_;
  SweepClock clock_;
  bool open_ = false;
  bool files_ok_ = true;
  int32_t trial_ = -1;  // of the point written last in the open pass
};

}  // namespace quorlen
