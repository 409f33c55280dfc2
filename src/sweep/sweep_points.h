// The load points of a sweep in sweep order, and the share of them a shard
// runs.
#pragma once

#include <cstddef>
#include <vector>

#include "model/sweep_settings.h"
#include "output/points/point_result.h"

namespace quorlen {

// Every point of one payload pass: trial by trial, the loads in their order.
std::vector<PointKey> PayloadPoints(const SweepSettings& settings, int32_t payload);

// Every point of the sweep: the payload passes in the order given.
std::vector<PointKey> SweepPoints(const SweepSettings& settings);

// The points of shard k of n (1-based): every n-th point of the sweep from
// point k - 1 on, so that every shard gets low and high loads alike.
std::vector<PointKey> ShardPoints(const SweepSettings& settings, int32_t k, int32_t n);

}  // namespace quorlen
