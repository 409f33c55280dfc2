// Stand-in until every load point returns its own result: takes a
// PointResult from the simulation state right after a load point ran.
#pragma once

#include <cstdint>

#include "output/point_result.h"

namespace quorlen {

struct Simulation;

// The values, counters and window of the load point just simulated. The
// per-load text blocks are left empty: they are written to their files
// directly.
PointResult CapturePoint(const Simulation& sim, int32_t trial, int32_t load_kbps,
                         double wall_seconds);

}  // namespace quorlen
