// A shard of a sweep: its share of the load points, written as point files
// for a later merge.
#pragma once

#include <string>
#include <vector>

#include "output/points/point_result.h"

namespace quorlen {

struct CommandLine;
struct RunConfig;

// Runs shard K of N; returns the exit status. `args` is the command line, for
// the line that resumes a stopped shard.
int RunShard(const RunConfig& config, const CommandLine& args);

// Runs the given points of the sweep of `config` as a shard does: their
// point files under its root, nothing else.
int RunShardPoints(const RunConfig& config, const CommandLine& args,
                   std::vector<PointKey> points);

}  // namespace quorlen
