#include "channel/state_accounting.h"

#include <cstdlib>

#include "channel/channel_network.h"

namespace quorlen {

namespace {

enum TimeCategory { CATEGORY_NONE, CATEGORY_X, CATEGORY_Y, CATEGORY_Z };

TimeCategory Categorize(const NODE& n, uint64_t idle_time) {
  switch (n.state) {
    case STATE_IDLE:
      return n.flag_busy == 1 ? CATEGORY_Y : CATEGORY_Z;
    case STATE_WAIT_DIFS_AND_CW:
      if (n.flag_busy == 1) return CATEGORY_Y;
      if (IsContendingInsideDifs(n, idle_time)) return CATEGORY_X;
      return CATEGORY_Z;
    case STATE_TX_DAT:
    case STATE_WAIT_RX_ACK:
      return CATEGORY_X;
    case STATE_WAIT_TX_ACK:
    case STATE_TX_ACK:
    case STATE_WAIT_RX_DAT:
    case STATE_RX_DAT:
      return CATEGORY_Y;
    case STATE_TX_RTS:
    case STATE_WAIT_TX_CTS:
    case STATE_TX_CTS:
    case STATE_WAIT_TX_DAT:
    case STATE_WAIT_RX_CTS:
      return CATEGORY_NONE;  // the RTS/CTS exchange states
  }
  std::abort();  // not a state: every state returns above
}

// The counters of StateCounts::counters.
enum : uint32_t {
  COUNT_Q = 1u << 0,      // q_time
  COUNT_X = 1u << 1,      // x_time
  COUNT_X_TO = 1u << 2,   // x_time_to[receiver]
  COUNT_Y = 1u << 3,      // y_time
  COUNT_QY = 1u << 4,     // qy_time
  COUNT_QY_TO = 1u << 5,  // qy_time_to[receiver]
  COUNT_Z = 1u << 6,      // z_time
  COUNT_QZ = 1u << 7,     // qz_time
  COUNT_QZ_TO = 1u << 8,  // qz_time_to[receiver]
};

uint32_t QueueTimeCounters(const NODE& n) { return n.num_buffer > 0 ? uint32_t{COUNT_Q} : 0; }

// The next hops j != i that packets of node i wait for: q_time_to[j] counts
// for each of them, whatever the placement of j.
NodeMask QueuedNextHops(const NODE& n, int32_t i) {
  return n.num_buffer > 0 ? n.queued_next & ~NodeBit(i) : 0;
}

// The per-receiver counter `to` for a head packet that has a next hop.
uint32_t ForReceiver(const PACKET& head, uint32_t to) { return IsNodeId(head.receiver) ? to : 0; }

uint32_t CategoryCounters(const NODE& n, const PACKET& head, uint64_t idle_time) {
  switch (Categorize(n, idle_time)) {
    case CATEGORY_X:
      if (n.state == STATE_TX_DAT || n.state == STATE_WAIT_RX_ACK) {
        return COUNT_X | ForReceiver(head, COUNT_X_TO);
      }
      return COUNT_X;
    case CATEGORY_Y:
      if (n.num_buffer > 0) return COUNT_Y | COUNT_QY | ForReceiver(head, COUNT_QY_TO);
      return COUNT_Y;
    case CATEGORY_Z:
      if (n.state == STATE_WAIT_DIFS_AND_CW)
        return COUNT_Z | COUNT_QZ | ForReceiver(head, COUNT_QZ_TO);
      return COUNT_Z;
    case CATEGORY_NONE:
      break;
  }
  return 0;
}

void Add(uint64_t& counter, bool counts, uint64_t ticks) {
  if (counts) counter += ticks;
}

}  // namespace

void CountSameStart(ChannelNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (!HasSameStartToCount(n)) return;
  const int32_t r = HeadPacket(sim.node_queue[i]).receiver;
  if (IsNodeId(r)) {
    sim.col[i][r].col.total += 1;
    sim.col[i][r].con.total += 1;
  }
  n.flag_concurrent = 0;
}

void check_flag(ChannelNetwork& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) CountSameStart(sim, i);
}

void WriteNodeStateAll(ChannelNetwork& sim) {
  if (sim.InWindow()) WriteNodeStateTicks(sim, 1);
}

StateCounts NodeStateCounts(const NODE& n, const PACKET& head, int32_t i, uint64_t idle_time) {
  return StateCounts{QueueTimeCounters(n) | CategoryCounters(n, head, idle_time), head.receiver,
                     QueuedNextHops(n, i)};
}

void CountNodeState(NodeStatistics& n, const StateCounts& c, uint64_t ticks) {
  if (c.counters == 0) return;
  const uint32_t k = c.counters;
  Add(n.q_time, k & COUNT_Q, ticks);
  ForEachNode(c.queued_to, [&](int32_t j) { n.q_time_to[j] += ticks; });
  Add(n.x_time, k & COUNT_X, ticks);
  if (k & COUNT_X_TO) n.x_time_to[c.receiver] += ticks;
  Add(n.y_time, k & COUNT_Y, ticks);
  Add(n.qy_time, k & COUNT_QY, ticks);
  if (k & COUNT_QY_TO) n.qy_time_to[c.receiver] += ticks;
  Add(n.z_time, k & COUNT_Z, ticks);
  Add(n.qz_time, k & COUNT_QZ, ticks);
  if (k & COUNT_QZ_TO) n.qz_time_to[c.receiver] += ticks;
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
