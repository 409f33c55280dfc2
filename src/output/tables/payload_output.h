// One payload pass of the sweep as the writers see it: its settings and frame
// sizes, its result files, and the result records summed over the trials.
#pragma once

#include <cstdint>
#include <vector>

#include "model/sweep_settings.h"
#include "output/tables/result_files.h"
#include "output/tables/result_record.h"
#include "timing/frame_timing.h"

namespace quorlen {

struct PayloadOutput : PayloadFrames {
  SweepSettings config;

  int32_t load = 35;           // load steps above zero
  std::vector<RESULT> result;  // one record per load step, summed over the trials
  int32_t g_counter = 0;       // records filled in the current trial

  ResultFiles files;

  double WindowTicks() const { return static_cast<double>(config.WindowLength()); }
};

}  // namespace quorlen
