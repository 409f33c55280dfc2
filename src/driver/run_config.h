// The quantities of a run that the command line may change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mac/timing.h"

namespace quorlen {

struct RunConfig {
  uint64_t ticks = 40000000;   // ticks of one load point
  uint64_t warmup = 10000000;  // first tick of the statistics window
  int32_t trials = 2;
  int32_t max_load = 35;  // highest offered load per flow, Mbit/s
  bool has_seed = false;
  int64_t seed = 0;
  std::string out_dir = "./result";
  bool plain_ticks = false;                       // run every tick through the full passes
  int32_t rts_threshold = DEFAULT_RTS_THRESHOLD;  // DATA lengths above it use RTS/CTS
  std::vector<int32_t> payloads = {1500};         // bytes; one pass of the sweep each

  uint64_t WindowLength() const { return ticks - warmup; }
  int32_t LoadPoints() const { return trials * (max_load + 1); }
};

}  // namespace quorlen
