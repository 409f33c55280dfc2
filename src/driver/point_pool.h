// Runs the load points of a list on worker threads and hands their results
// back in the order of the list.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "output/point_result.h"

namespace quorlen {

using PointRunner = std::function<PointResult(const PointKey&)>;
// Told on the worker's thread as each point finishes, one call at a time.
using PointFinished = std::function<void(size_t index, const PointResult&)>;
// Told on the calling thread, in list order, as soon as a point and every
// point before it have finished.
using PointDelivery = std::function<void(size_t index, PointResult&&)>;

// Asked before each point starts; true stops the pool.
using StopRequested = std::function<bool()>;

// Runs every point with `workers` threads (at least one). Points start in
// list order, so the results the writers wait for come first. Once `stop`
// says so no point starts: the running ones finish, the points finished
// without a gap from the first are delivered, and the call returns false.
bool RunPoints(const std::vector<PointKey>& points, int32_t workers, const PointRunner& run,
               const PointFinished& finished, const PointDelivery& deliver,
               const StopRequested& stop);

// Worker threads for --jobs N: N, or one per core for 0.
int32_t WorkerCount(int32_t jobs);

}  // namespace quorlen
