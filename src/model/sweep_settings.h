// The quantities of a sweep that decide its results: how long a load point
// runs, where its statistics window starts, how many trials and loads.
#pragma once

#include <cstdint>
#include <vector>

#include "timing/frame_timing.h"

namespace quorlen {

struct SweepSettings {
  uint64_t ticks = 40000000;   // ticks of one load point
  uint64_t warmup = 10000000;  // first tick of the statistics window
  int32_t trials = 2;
  int32_t max_load = 35;     // highest offered load per flow, Mbit/s
  bool plain_ticks = false;  // run every tick through the full passes (same results)
  int32_t rts_threshold = DEFAULT_RTS_THRESHOLD;  // DATA lengths above it are sent with RTS/CTS
  std::vector<int32_t> payloads = {1500};         // bytes; one pass of the sweep each

  uint64_t WindowLength() const { return ticks - warmup; }
  int32_t LoadPoints() const { return trials * (max_load + 1); }
};

}  // namespace quorlen
