// The experiment: banner and directories, the sweep over trials and load
// points, and the final tables.
#pragma once

#include <cstdint>

namespace quorlen {

struct Simulation;
class RunOutputs;

// Runs the whole program for a parsed configuration; returns the exit status.
int RunProgram(Simulation& sim);

// Both trials of the load sweep and the final output for the current payload.
void simulation(Simulation& sim, RunOutputs& outputs);

// Sets the arrival rate and mean inter-arrival time for a load in kbit/s.
void SetOfferedLoad(Simulation& sim, int32_t load_kbps);

}  // namespace quorlen
