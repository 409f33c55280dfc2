// The experiment: banner and directories, the sweep over payloads, trials
// and load points, and the final tables.
#pragma once

#include <string>
#include <vector>

namespace quorlen {

struct CommandLine;
struct RunConfig;

// Runs the sweep of a parsed configuration that is neither a shard nor a
// merge; returns the exit status. `args` is the command line as given, for
// the line that resumes a stopped run.
int RunSweep(const RunConfig& config, const CommandLine& args);

// Runs the cases of a study, each a configuration with its own root, on one
// pool of the first case's --jobs workers: the points of every case, case by
// case, every case written as its single run writes it. Fills `statuses`
// with each case's status and returns the worst, or that of a stop.
int RunCasesOnPool(const std::vector<RunConfig>& cases, const CommandLine& args,
                   std::vector<int>& statuses);

}  // namespace quorlen
