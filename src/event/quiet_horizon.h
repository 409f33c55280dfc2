// How long a node stays quiet: the ticks in which it does nothing but count,
// as long as no packet reaches its buffer and no other node acts on it.
#pragma once

#include <cstdint>

#include "model/packet.h"

namespace quorlen {

struct ChannelNetwork;

// How node i's counters move in a quiet tick.
struct QuietMotion {
  bool idle_counts;  // idle_time grows by one per tick
  bool rx_counts;    // rx_time grows by one per tick
};

// The number of ticks from g_sim_time on in which node i is guaranteed to do
// nothing but count, given that no packet arrives and no other node acts.
// Fills `motion` with how its counters move meanwhile.
// `carrier_sources` has bit k set for every node k in a carrier source state.
uint64_t NodeQuietTicks(const ChannelNetwork& sim, int32_t i, NodeMask carrier_sources,
                        QuietMotion& motion);

}  // namespace quorlen
