// The state of one run: the network, the counters of the load point, the
// result records, the random generator and the result files. Every pass takes
// the context it works on, so tests can build a network by hand and several
// runs can share a process.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "channel/collision.h"
#include "driver/random.h"
#include "driver/run_config.h"
#include "mac/timing.h"
#include "model/node.h"
#include "output/result_files.h"
#include "output/result_record.h"

namespace quorlen {

// IP and UDP header bytes of a packet: its payload less the application data.
constexpr int32_t PAYLOAD_HEADER_BYTES = 28;

struct Simulation {
  RunConfig config;

  // Frame-size globals of the payload pass, and the length above which a
  // DATA packet goes with RTS/CTS.
  int32_t DATA_LENGTH = 1472;
  int32_t PACKET_PAYLOAD_LENGTH = 1500;
  int32_t PACKET_PAYLOAD_LENGTH2 = 0;  // never set; printed as 0
  int32_t DAT_LENGTH = MakeDatLength(1500);
  FrameTiming timing = MakeFrameTiming(1500);
  int32_t RTS_THRESHOLD = DEFAULT_RTS_THRESHOLD;

  int32_t load = 35;  // load steps above zero
  std::vector<RESULT> result;

  std::unique_ptr<NODE[]> node;               // NUM_NODE records
  std::unique_ptr<COLBLOCK[][NUM_NODE]> col;  // [sender][receiver] of the wanted frame
  std::unique_ptr<COLBLOCK[][NUM_NODE]> dp;   // repeat collisions of the same frame

  uint64_t g_sim_time = 0;
  double g_ariv_rate = 0.0;  // per-flow arrival probability per tick
  int32_t g_interval = 0;    // mean inter-arrival time of one flow, µs
  int32_t g_counter = 0;     // load points stored in the current trial

  // Cleared at every load point.
  uint64_t ave_delay[5] = {};
  uint64_t g_no = 0;  // next frame number
  uint64_t temp_trans1 = 0;
  uint64_t temp_trans2 = 0;
  uint64_t temp_non = 0;
  uint64_t trans_con[NUM_NODE][NUM_NODE] = {};
  uint64_t X_count[NUM_NODE][NUM_NODE] = {};
  uint64_t Y_count[NUM_NODE][NUM_NODE] = {};
  uint64_t Z_count[NUM_NODE][NUM_NODE] = {};

  Random rng;
  ResultFiles files;

  // Allocates the node records with their buffers and logs and the collision
  // tables. Returns false if any allocation fails.
  bool AllocateNetwork();

  // Sets the payload-dependent globals from the application data length.
  void SetPayload(int32_t data_length);

  // The statistics window: warmup <= t <= ticks, compared as double.
  bool InWindow() const {
    const double t = static_cast<double>(g_sim_time);
    return static_cast<double>(config.warmup) <= t && t <= static_cast<double>(config.ticks);
  }
  // Length of the window in ticks, the divisor of every share and rate.
  double WindowTicks() const { return static_cast<double>(config.WindowLength()); }
  // Age limit of a head packet for the per-hop delay statistics.
  uint64_t DelayAgeLimit() const { return config.warmup * 9 / 10; }

  double Uniform(double a, double b) { return RandUniform(rng, a, b); }
};

// Clears the per-load globals and every collision record.
void ClearLoadPointCounters(Simulation& sim);

}  // namespace quorlen
