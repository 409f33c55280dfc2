/*
 * Expands the sweep settings into flat lists of point keys, each list built from the one before,
 * so an index names the same point in the whole sweep and in a shard.
 */
#include "sweep/sweep_points.h"

namespace quorlen {

std::vector<PointKey> PayloadPoints(const SweepSettings& settings, int32_t payload) {
  std::vector<PointKey> points;
  points.reserve(static_cast<size_t>(settings.LoadPoints()));
  const std::vector<int32_t> loads = settings.LoadList();
  for (int32_t trial = 0; trial < settings.trials; ++trial) {
    for (const int32_t l : loads) points.push_back({payload, trial, l * 1000});
  }
  return points;
}

std::vector<PointKey> SweepPoints(const SweepSettings& settings) {
  std::vector<PointKey> points;
  for (int32_t payload : settings.payloads) {
    const std::vector<PointKey> pass = PayloadPoints(settings, payload);
    points.insert(points.end(), pass.begin(), pass.end());
  }
  return points;
}

std::vector<PointKey> ShardPoints(const SweepSettings& settings, int32_t k, int32_t n) {
  const std::vector<PointKey> all = SweepPoints(settings);
  std::vector<PointKey> share;
  // With k = 2, n = 3 and 8 points this takes indexes 1, 4 and 7. A k beyond the last point gives
  // an empty share; n must be positive or the index never advances.
  for (size_t index = static_cast<size_t>(k - 1); index < all.size();
       index += static_cast<size_t>(n)) {
    share.push_back(all[index]);
  }
  return share;
}

}  // namespace quorlen
