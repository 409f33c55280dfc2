// A shard of a sweep: its share of the load points, written as point files
// for a later merge.
#pragma once

#include <string>

#include "output/point_file.h"

namespace quorlen {

struct RunConfig;

// The directory below the result root that holds the point files.
std::string PointDirectory(const std::string& root);

// What every point file of this run says about it.
PointFileSettings PointSettingsOf(const RunConfig& config);

// Runs shard K of N; returns the exit status.
int RunShard(const RunConfig& config);

}  // namespace quorlen
