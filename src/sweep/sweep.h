// The experiment: banner and directories, the sweep over payloads, trials
// and load points, and the final tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quorlen {

struct CommandLine;
struct RunConfig;

// Runs the sweep of a parsed configuration that is neither a shard nor a
// merge; returns the exit status. `args` is the command line as given, for
// the line that resumes a stopped run.
// `starting`, if given, is called once the run is known to go on, before its
// first point.
int RunSweep(const RunConfig& config, const CommandLine& args,
             const std::function<void()>& starting = {});

// Runs the cases of a study, each a configuration with its own root, on one
// pool of the first case's --jobs workers: the points of every case, case by
// case, every case written as its single run writes it. A case that cannot
// be written (its root owned by another run, its directories not made) is
// named and left as it is, and the others run. Fills `statuses` with each
// case's status and returns the worst, or that of a stop. `starting` is
// called once, before the first point, when some case runs.
int RunCasesOnPool(const std::vector<RunConfig>& cases, const CommandLine& args,
                   std::vector<int>& statuses, const std::function<void()>& starting);

}  // namespace quorlen
