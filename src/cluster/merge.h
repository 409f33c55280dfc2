// The merge of a sharded sweep: the point files under a result root turned
// into the result files that one run with their settings writes.
#pragma once

#include <string>

#include "output/points/point_file.h"

namespace quorlen {

// Reads and checks every point file under ROOT/points, then writes the
// result files. Refuses with status 2, naming the problem and the point, and
// writes nothing, when a point is missing or damaged, when two files of one
// point differ, or when the files come from different runs.
// `settings`, if given, gets the settings of the merged points.
int RunMerge(const std::string& root, PointFileSettings* settings = nullptr);

}  // namespace quorlen
