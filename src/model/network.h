// The state of the network during one load point that the node model owns:
// the stations, the clock, the traffic parameters, the frame sizes of the
// payload pass and the random stream. The MAC and the channel extend it with their own state.
#pragma once

#include <cstdint>
#include <memory>

#include "model/node.h"
#include "model/sweep_settings.h"
#include "stream/philox_stream.h"
#include "stream/ran1.h"
#include "timing/frame_timing.h"

namespace quorlen {

struct Network : PayloadFrames {
  SweepSettings config;

  std::unique_ptr<NODE[]> node;  // num_node records
  int32_t num_node = 10;         // 2F: config.NodeCount()
  int32_t num_flow = 5;          // config.FlowCount()

  uint64_t g_sim_time = 0;
  double g_ariv_rate = 0.0;  // per-flow arrival probability per tick
  int32_t g_interval = 0;    // mean inter-arrival time of one flow, µs
  uint64_t temp_non = 0;     // printed in node_stat.txt; never fed

  // The stream every draw of the point comes from: the run's single ran1
  // generator, or the point's own Philox stream.
  Random rng;
  PhiloxStream philox{0, 0};
  bool uses_philox = false;

  // The statistics window: warmup <= t <= ticks, compared as double.
  bool InWindow() const {
    const double t = static_cast<double>(g_sim_time);
    return static_cast<double>(config.warmup) <= t && t <= static_cast<double>(config.ticks);
  }
  // Length of the window in ticks, the divisor of every share and rate.
  double WindowTicks() const { return static_cast<double>(config.WindowLength()); }
  // Age limit of a head packet for the per-hop delay statistics.
  uint64_t DelayAgeLimit() const { return config.warmup * 9 / 10; }

  // Takes the node and flow counts of the scenario in `config`.
  void TakeScenario() {
    num_node = config.NodeCount();
    num_flow = config.FlowCount();
  }
  NodeMask AllNodeMask() const { return AllNodes(num_node); }

  double Uniform(double a, double b) {
    return uses_philox ? philox.Uniform(a, b) : RandUniform(rng, a, b);
  }
};

}  // namespace quorlen
