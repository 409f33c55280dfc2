// The per-tick passes and the loop over the ticks of one load point.
#pragma once

namespace quorlen {

struct Simulation;

// One tick of the network, all passes in their fixed order; advances
// g_sim_time.
void RunTick(Simulation& sim);

// The same tick when its arrival draw u has already been taken.
void RunTickWithDraw(Simulation& sim, double u);

// Runs ticks 0 to ticks - 1 of a load point, with the progress marks.
void RunLoadPointTicks(Simulation& sim);

}  // namespace quorlen
