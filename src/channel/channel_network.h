// The network as the channel model sees it: the MAC's view plus the
// collision tables and the concurrency counts.
#pragma once

#include <cstdint>
#include <memory>

#include "channel/collision.h"
#include "mac/mac_network.h"

namespace quorlen {

struct ChannelNetwork : MacNetwork {
  std::unique_ptr<COLBLOCK[][MAX_NODES]> col;  // [sender][receiver] of the wanted frame
  std::unique_ptr<COLBLOCK[][MAX_NODES]> dp;   // repeat collisions of the same frame

  // Cleared at every load point.
  uint64_t temp_trans1 = 0;
  uint64_t temp_trans2 = 0;
  uint64_t trans_con[MAX_NODES][MAX_NODES] = {};
};

}  // namespace quorlen
