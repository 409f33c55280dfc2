// The state of the network during one load point that the node model owns:
// the stations, the clock, the traffic parameters, the frame sizes of the
// payload pass and the random stream. The MAC and the channel extend it with their own state.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "model/flow_counters.h"
#include "model/node.h"
#include "model/scenario_plan.h"
#include "model/sweep_settings.h"
#include "stream/philox_stream.h"
#include "stream/ran1.h"
#include "stream/uniform_chunks.h"
#include "timing/frame_timing.h"

namespace quorlen {

// In Network::next_hop_to: no row of the table is for that destination. No
// row holds it as a next hop: the rows hold node ids or NO_NODE.
constexpr int32_t kNoMatchingRow = INT32_MIN;

struct Network : PayloadFrames {
  SweepSettings config;

  // The network the settings describe, read-only while the point runs.
  ScenarioPlan plan = MakePlan(config);
  // plan.num_node records of each kind, by node index.
  std::unique_ptr<NODE[]> node;
  std::unique_ptr<NodeAir[]> node_air;
  std::unique_ptr<NodeLinks[]> node_links;
  std::unique_ptr<NodeQueue[]> node_queue;
  std::unique_ptr<NodeStatistics[]> node_stats;
  FlowCounters flow_counts[MAX_FLOWS] = {};  // in the window, by flow
  // next_hop_to[i * plan.num_node + d]: the next hop of node i towards d as
  // its routing table gives it, or kNoMatchingRow where no row is for d. The
  // tables stay as they are while a point runs, so every packet's look-up
  // reads this instead of walking the rows (MakeNextHops).
  std::unique_ptr<int32_t[]> next_hop_to;

  uint64_t g_sim_time = 0;
  double g_ariv_rate = 0.0;  // per-flow arrival probability per tick
  int32_t g_interval = 0;    // mean inter-arrival time of one flow, µs
  uint64_t temp_non = 0;     // printed in node_stat.txt; never fed

  // The stream every draw of the point comes from: the run's single ran1
  // generator, or the point's own Philox stream.
  Random rng;
  PhiloxStream philox{0, 0};
  bool uses_philox = false;
  // Its draws: in chunks while the ticks of a point run with Philox or with
  // ran1 drawn ahead (OpenDraws), one at a time straight from the stream
  // otherwise; the stream is left after the last draw taken either way.
  ChunkedUniforms draws;

  // The statistics window: warmup <= t <= ticks, compared as double.
  bool InWindow() const {
    const double t = static_cast<double>(g_sim_time);
    return static_cast<double>(config.warmup) <= t && t <= static_cast<double>(config.ticks);
  }
  // Length of the window in ticks, the divisor of every share and rate.
  double WindowTicks() const { return static_cast<double>(config.WindowLength()); }
  // Age limit of a head packet for the per-hop delay statistics.
  uint64_t DelayAgeLimit() const { return config.warmup * 9 / 10; }

  // Makes the plan of the scenario in `config`.
  void TakeScenario() { plan = MakePlan(config); }
  NodeMask AllNodeMask() const { return AllNodes(plan.num_node); }

  // The next basic uniform u in (0, 1): from the chunk, or straight from the
  // stream while the draws are closed.
  double NextUniform() {
    if (!draws.empty()) [[likely]]
      return draws.Take();
    if (!draws.IsOpen()) return uses_philox ? philox.Uniform01() : RandUniformBasic(rng, &rng.idum);
    RefillDraws();
    return draws.Take();
  }
  // u * (b - a) + a, the mapping of every draw of the model.
  double Uniform(double a, double b) {
    const double d = b - a;
    const double u = NextUniform();
    return u * d + a;
  }
  // Draws in chunks from here on: Philox's filled from its block buffer,
  // ran1's made ahead on a thread of their own with `ran1_thread`. Without
  // the thread ran1 stays one draw at a time, which the quiet stretches then
  // make themselves (point/quiet_ticks.cpp).
  void OpenDraws(bool ran1_thread) {
    if (uses_philox) {
      draws.OpenPhilox(philox);
    } else if (ran1_thread) {
      draws.OpenRan1(rng, true);
    }
  }
  void CloseDraws() { draws.Close(); }

  // Open and empty: the next chunk, out of the draws' way.
  [[gnu::cold, gnu::noinline]] void RefillDraws() { draws.NextChunk(); }
};

}  // namespace quorlen
