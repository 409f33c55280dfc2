// The merge of a sharded sweep: the point files under a result root turned
// into the result files that one run with their settings writes.
#pragma once

#include <string>

#include "output/points/point_file.h"

namespace quorlen {

struct CommandLine;

// The points a root lacks: how many of how many, and the first of them in
// sweep order.
struct MissingPoints {
  size_t count = 0;
  size_t points = 0;  // of the sweep
  PointKey first;
};

// "3 of 72 points are missing; the first: payload 1500, trial 1, load 2
// Mbit/s (1500/t001_l0002.point)", with "case C, " before the payload when
// `case_name` is given.
std::string DescribeMissing(const MissingPoints& missing, const std::string& case_name);

// Reads and checks every point file under ROOT/points as RunMerge does,
// writing nothing. Returns 0, or 2 having named the problem; a stop signal
// on the way gives its status, said with `command`. `settings`, if given,
// gets the settings of the points. With `missing`, points that are missing
// (and nothing else wrong) are not said but counted there, status 2.
int CheckPointFiles(const std::string& root, const CommandLine& command,
                    PointFileSettings* settings = nullptr, MissingPoints* missing = nullptr);

// Reads and checks every point file under ROOT/points, then writes the
// result files. Refuses with status 2, naming the problem and the point, and
// writes nothing, when a point is missing or damaged, when two files of one
// point differ, or when the files come from different runs. A SIGINT or
// SIGTERM (caught by the caller) ends it between two points with the line
// that says how to merge again. `settings`, if given, gets the settings of
// the merged points.
int RunMerge(const std::string& root, const CommandLine& command,
             PointFileSettings* settings = nullptr);

// The line of a merge stopped by `signal` (`written`: whether result files
// had been begun); returns the exit status.
int ReportMergeStop(int signal, bool written, const CommandLine& command);

}  // namespace quorlen
