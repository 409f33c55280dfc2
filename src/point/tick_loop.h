// The per-tick passes and the loop over the ticks of one load point.
#pragma once

#include <cstdint>

#include "model/traffic.h"

namespace quorlen {

struct Simulation;

// One tick of the network, all passes in their fixed order; advances
// g_sim_time.
void RunTick(Simulation& sim);

// Told as the clock of a load point reaches k * (ticks / 10), k = 1 to 9.
class TickProgress {
 public:
  virtual ~TickProgress() = default;
  virtual void TenthReached() = 0;
};

// Runs ticks 0 to ticks - 1 of a load point; `progress` may be null.
void RunLoadPointTicks(Simulation& sim, TickProgress* progress);

}  // namespace quorlen
