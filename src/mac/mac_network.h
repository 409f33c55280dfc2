// The network as the MAC sees it: the node model plus the counters the MAC
// handlers feed.
#pragma once

#include <cstdint>

#include "model/network.h"
#include "timing/frame_timing.h"

namespace quorlen {

struct MacNetwork : Network {
  // Cleared at every load point.
  uint64_t g_no = 0;                   // next frame number
  uint64_t ave_delay[MAX_FLOWS] = {};  // end-to-end delay sums per flow
  // What every node was doing when node i started a DATA frame after DIFS.
  uint64_t X_count[MAX_NODES][MAX_NODES] = {};
  uint64_t Y_count[MAX_NODES][MAX_NODES] = {};
  uint64_t Z_count[MAX_NODES][MAX_NODES] = {};
};

}  // namespace quorlen
