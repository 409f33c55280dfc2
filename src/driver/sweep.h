// The experiment: banner and directories, the sweep over payloads, trials
// and load points, and the final tables.
#pragma once

namespace quorlen {

struct RunConfig;

// Runs the whole program for a parsed configuration; returns the exit status.
int RunProgram(const RunConfig& config);

}  // namespace quorlen
