// One load point as a unit of work: its settings and its random stream in,
// its results out. It touches no file, so points can run on threads, in
// other processes, and in tests.
#pragma once

#include "model/sweep_settings.h"
#include "output/points/point_result.h"
#include "point/tick_loop.h"
#include "stream/philox_stream.h"
#include "stream/ran1.h"

namespace quorlen {

// Runs the point `key` of a sweep from the full reset of the network to its
// last tick. Draws from `rng` and leaves it where the point stopped, so that a
// single stream can run on through the points of a sweep. `progress` may be
// null. A point that cannot have the memory it needs returns with `error`
// set and no results; the process goes on.
PointResult RunLoadPoint(const SweepSettings& settings, const PointKey& key, Random& rng,
                         TickProgress* progress);

// The same point drawing from its own Philox stream, keyed by `seed` and the
// point: independent of every other point and of the order points run in.
PointResult RunLoadPoint(const SweepSettings& settings, const PointKey& key, uint32_t seed,
                         TickProgress* progress);

// Key word 1 of the Philox stream of a point.
uint32_t PhiloxPointKey(const PointKey& key);

}  // namespace quorlen
