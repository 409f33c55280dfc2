// The two passes that close every tick: same-start DATA pairs, and the time
// categories X, Y and Z with the queueing time.
#pragma once

#include <cstdint>

#include "model/node.h"

namespace quorlen {

struct ChannelNetwork;

// The counters one window tick of a node adds to: the queue time, its
// category and the category's extra counters, with the receiver of the head
// packet for the per-receiver ones.
struct StateCounts {
  uint32_t counters;  // bit set of the counters
  int32_t receiver;
  NodeMask queued_to;  // the q_time_to entries counted, a subset of those of COUNT_Q

  bool operator==(const StateCounts&) const = default;
};

// What node i counts in a window tick in its current state, were its
// idle_time `idle_time`, with `head` its head packet.
StateCounts NodeStateCounts(const NODE& n, const PACKET& head, int32_t i, uint64_t idle_time);

// Adds `ticks` window ticks of `counts` to the node's time counters.
void CountNodeState(NodeStatistics& n, const StateCounts& counts, uint64_t ticks);

// Counts, for each sender flagged by a same-tick DATA start, one concurrent
// pair on its own link; counted in every tick, not only in the window.
void check_flag(ChannelNetwork& sim);

// The same for node i alone.
void CountSameStart(ChannelNetwork& sim, int32_t i);

// CountSameStart has a flag of node n to count and clear in this tick.
inline bool HasSameStartToCount(const NODE& n) { return n.flag_concurrent == 1; }

// Inside the window: queue time and the X/Y/Z category of every node.
void WriteNodeStateAll(ChannelNetwork& sim);

// The same counts for `ticks` window ticks in which every node keeps its
// current category.
void WriteNodeStateTicks(ChannelNetwork& sim, uint64_t ticks);

}  // namespace quorlen
