// The experiment: banner and directories, the sweep over payloads, trials
// and load points, and the final tables.
#pragma once

#include <string>
#include <vector>

namespace quorlen {

struct RunConfig;

// Runs the whole program for a parsed configuration; returns the exit status.
// `args` is the command line as given, for the line that resumes a stopped run.
int RunProgram(const RunConfig& config, const std::vector<std::string>& args);

}  // namespace quorlen
