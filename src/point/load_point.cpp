/*
 * Both public overloads set up a random stream on a fresh Simulation and hand it to one shared
 * routine, which configures the network, runs the ticks and summarises them. Running out of memory
 * becomes a result with its error text filled in.
 */
#include "point/load_point.h"

#include <chrono>
#include <new>

#include "model/node_init.h"
#include "point/simulation.h"

namespace quorlen {

namespace {

PointResult FailedPoint(const PointKey& key, const char* why) {
  PointResult failed;
  failed.key = key;
  failed.error = why;
  return failed;
}

// Runs the point on a network whose stream is set up; the network is
// allocated and reset here.
PointResult RunOnNetwork(Simulation& sim, const SweepSettings& settings, const PointKey& key,
                         TickProgress* progress) {
  const auto start = std::chrono::steady_clock::now();
  sim.config = settings;
  sim.TakeScenario();
  sim.SetPayload(key.payload - PAYLOAD_HEADER_BYTES, settings.data_rate);
  // Failure here comes back as false, while growth during the ticks throws; both end in
  // FailedPoint.
  if (!sim.AllocateNetwork()) return FailedPoint(key, "not enough memory for the network");
  SetOfferedLoad(sim, key.load_kbps);
  InitAllNode(sim);
  ClearLoadPointCounters(sim);
  // The buffers and receive logs grow with their queues during the ticks.
  try {
    RunLoadPointTicks(sim, progress);
    PointResult result = SummarisePoint(sim, key);
    // The clock started before configuration and allocation, so the time covers setup and summary
    // as well as the ticks.
    result.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
  } catch (const std::bad_alloc&) {
    return FailedPoint(key, "not enough memory for the buffers of its nodes");
  }
}

}  // namespace

uint32_t PhiloxPointKey(const PointKey& key) {
  // The load counts in whole thousands: 12000 and 12999 both give 12.
  return MakePointKey(static_cast<uint32_t>(key.payload), static_cast<uint32_t>(key.trial),
                      static_cast<uint32_t>(key.load_kbps / 1000));
}

PointResult RunLoadPoint(const SweepSettings& settings, const PointKey& key, Random& rng,
                         TickProgress* progress) {
  Simulation sim;
  sim.rng = rng;
  PointResult result = RunOnNetwork(sim, settings, key, progress);
  // Copied back even after a failed point; without this the next point would repeat the same
  // draws.
  rng = sim.rng;
  return result;
}

PointResult RunLoadPoint(const SweepSettings& settings, const PointKey& key, uint32_t seed,
                         TickProgress* progress) {
  Simulation sim;
  sim.uses_philox = true;
  sim.philox = PhiloxStream(seed, PhiloxPointKey(key));
  return RunOnNetwork(sim, settings, key, progress);
}

}  // namespace quorlen
