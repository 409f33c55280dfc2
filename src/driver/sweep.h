// The experiment: banner and directories, the sweep over trials and load
// points, and the final tables.
#pragma once

#include <cstdint>

namespace quorlen {

struct Simulation;

// Runs the whole program for a parsed configuration; returns the exit status.
int RunProgram(Simulation& sim);

// Both trials of the load sweep and the final output for the current payload,
// with the generator seeded from `seed`.
void simulation(Simulation& sim, int64_t seed);

// Sets the arrival rate and mean inter-arrival time for a load in kbit/s.
void SetOfferedLoad(Simulation& sim, int32_t load_kbps);

}  // namespace quorlen
