/*
 * Turns the state a node holds in a tick into additions to its time counters. State, carrier flag,
 * queue and idle time form a key, a table gives the key's set of counter bits, and each bit picks
 * a member pointer here to which the ticks are added. The same-start pass runs in any tick, and
 * WriteNodeStateAll counts only inside the window, a check WriteNodeStateTicks leaves to its
 * caller.
 */
#include "channel/state_accounting.h"

#include <iterator>

#include "channel/channel_network.h"

namespace quorlen {

namespace {

// The counters of the node's own bits, in bit order from COUNT_Q, and those
// per receiver from COUNT_X_TO.
constexpr uint64_t NodeStatistics::*kNodeCounter[] = {
    &NodeStatistics::q_time,  &NodeStatistics::x_time, &NodeStatistics::y_time,
    &NodeStatistics::qy_time, &NodeStatistics::z_time, &NodeStatistics::qz_time};
constexpr uint64_t (NodeStatistics::*kPerReceiverCounter[])[MAX_NODES] = {
    &NodeStatistics::x_time_to, &NodeStatistics::qy_time_to, &NodeStatistics::qz_time_to};
constexpr int32_t kFirstPerReceiverBit = __builtin_ctz(COUNT_X_TO);
static_assert(std::size(kNodeCounter) == kFirstPerReceiverBit);
// The per-receiver bits 6, 7 and 8 shifted down by 6 give 0b111, one bit for each pointer.
static_assert(kPerReceiverCounters >> kFirstPerReceiverBit ==
              (1u << std::size(kPerReceiverCounter)) - 1);

}  // namespace

void CountSameStart(ChannelNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (!HasSameStartToCount(n)) return;
  const int32_t r = HeadPacket(sim.node_queue[i]).receiver;
  if (IsNodeId(r)) {
    sim.col[i][r].col.total += 1;
    sim.col[i][r].con.total += 1;
  }
  // Cleared even when the head packet has no next hop, so that a start is not counted again next
  // tick.
  n.flag_concurrent = 0;
}

void check_flag(ChannelNetwork& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) CountSameStart(sim, i);
}

void WriteNodeStateAll(ChannelNetwork& sim) {
  if (sim.InWindow()) WriteNodeStateTicks(sim, 1);
}

StateCounts NodeStateCounts(const NODE& n, const PACKET& head, int32_t i, uint64_t idle_time) {
  return StateCounts{CountersOf(CountingKey(n, head, idle_time)), head.receiver,
                     QueuedNextHops(n, i)};
}

void AddToCounters(NodeStatistics& n, uint32_t counters, int32_t receiver, uint64_t ticks) {
  // Each round drops the lowest set bit: COUNT_Q | COUNT_Z is 0b10001 and reaches index 0, then 4.
  for (uint32_t k = counters & ~kPerReceiverCounters; k != 0; k &= k - 1) {
    n.*kNodeCounter[__builtin_ctz(k)] += ticks;
  }
  for (uint32_t k = counters >> kFirstPerReceiverBit; k != 0; k &= k - 1) {
    (n.*kPerReceiverCounter[__builtin_ctz(k)])[receiver] += ticks;
  }
}

void CountNodeState(NodeStatistics& n, const StateCounts& c, uint64_t ticks) {
  AddToCounters(n, c.counters, c.receiver, ticks);
  AddToQueuedTo(n, c.queued_to, ticks);
}

void WriteNodeStateTicks(ChannelNetwork& sim, uint64_t ticks) {
  // The queue time and the category of a node feed different counters, so
  // one pass over the nodes does both.
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    const NODE& n = sim.node[i];
    CountNodeState(sim.node_stats[i],
                   NodeStateCounts(n, HeadPacket(sim.node_queue[i]), i, n.idle_time), ticks);
  }
}

}  // namespace quorlen
