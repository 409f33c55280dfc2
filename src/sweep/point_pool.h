// Runs the load points of a list on worker threads and hands their results
// back in the order of the list.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "cli/run_config.h"
#include "output/points/point_result.h"

namespace quorlen {

using PointRunner = std::function<PointResult(size_t index, const PointKey&)>;
// Told on the worker's thread as each point finishes, one call at a time.
using PointFinished = std::function<void(size_t index, const PointResult&)>;
// Told on the calling thread, in list order, as soon as a point and every
// point before it have finished.
using PointDelivery = std::function<void(size_t index, PointResult&&)>;

// Asked before each point starts; true stops the pool.
using StopRequested = std::function<bool()>;

// Runs every point with `workers` threads (at least one). Points start in
// list order, so the results the writers wait for come first, and a worker
// waits rather than run far ahead of the writers: the results held at once
// are bounded by the number of threads, not by the length of the list. Once
// `stop` says so no point starts: the running ones finish, the points
// finished without a gap from the first are delivered, and the call returns
// false.
bool RunPoints(const std::vector<PointKey>& points, int32_t workers, const PointRunner& run,
               const PointFinished& finished, const PointDelivery& deliver,
               const StopRequested& stop);

// The CPUs this process may run on (its affinity mask, which `taskset` or a
// batch system's allocation narrows), at least one.
int32_t UsableCpus();

// Worker threads for --jobs N: N, or one per usable CPU for 0.
int32_t WorkerCount(int32_t jobs);

// The threads that compute the points of a run: one for ran1, whose points
// follow each other, at most one per point otherwise, and none for a merge.
int32_t WorkersOfSweep(const RunConfig& config);

}  // namespace quorlen
