#include "point/load_point.h"

#include <chrono>
#include <cstdlib>

#include "model/node_init.h"
#include "point/simulation.h"

namespace quorlen {

PointResult RunLoadPoint(const SweepSettings& settings, const PointKey& key, Random& rng,
                         TickProgress* progress) {
  const auto start = std::chrono::steady_clock::now();
  Simulation sim;
  sim.config = settings;
  sim.SetPayload(key.payload - 28);
  if (!sim.AllocateNetwork()) std::exit(1);
  sim.rng = rng;
  SetOfferedLoad(sim, key.load_kbps);
  InitAllNode(sim);
  ClearLoadPointCounters(sim);
  RunLoadPointTicks(sim, progress);
  rng = sim.rng;

  PointResult result = SummarisePoint(sim, key);
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace quorlen
