#include "channel/state_accounting.h"

#include "channel/channel_network.h"

namespace quorlen {

namespace {

enum TimeCategory { CATEGORY_NONE, CATEGORY_X, CATEGORY_Y, CATEGORY_Z };

TimeCategory Categorize(const NODE& n) {
  switch (n.state) {
    case STATE_IDLE:
      return n.flag_busy == 1 ? CATEGORY_Y : CATEGORY_Z;
    case STATE_WAIT_DIFS_AND_CW:
      if (n.flag_busy == 1) return CATEGORY_Y;
      if (n.nav == 0 && n.idle_time <= static_cast<uint64_t>(DIFS)) return CATEGORY_X;
      return CATEGORY_Z;
    case STATE_TX_DAT:
    case STATE_WAIT_RX_ACK:
      return CATEGORY_X;
    case STATE_WAIT_TX_ACK:
    case STATE_TX_ACK:
    case STATE_WAIT_RX_DAT:
    case STATE_RX_DAT:
      return CATEGORY_Y;
    default:
      return CATEGORY_NONE;  // the RTS/CTS exchange states
  }
}

void CountQueueTime(NODE& n, int32_t i, uint64_t ticks) {
  if (n.num_buffer <= 0) return;
  n.q_time += ticks;
  if (i + 1 <= NUM_NODE - 1 && n.num_buffer_next[i + 1] > 0) n.q_time_to[i + 1] += ticks;
  if (i - 1 >= 0 && n.num_buffer_next[i - 1] > 0) n.q_time_to[i - 1] += ticks;
}

// Adds to a per-receiver counter, for a head packet that has a next hop.
void CountForReceiver(const NODE& n, uint64_t (&counter)[NUM_NODE], uint64_t ticks) {
  const int32_t r = HeadPacket(n).receiver;
  if (IsNodeId(r)) counter[r] += ticks;
}

void CountCategory(NODE& n, uint64_t ticks) {
  switch (Categorize(n)) {
    case CATEGORY_X:
      n.x_time += ticks;
      if (n.state == STATE_TX_DAT || n.state == STATE_WAIT_RX_ACK) {
        CountForReceiver(n, n.x_time_to, ticks);
      }
      break;
    case CATEGORY_Y:
      n.y_time += ticks;
      if (n.num_buffer > 0) {
        n.qy_time += ticks;
        CountForReceiver(n, n.qy_time_to, ticks);
      }
      break;
    case CATEGORY_Z:
      n.z_time += ticks;
      if (n.state == STATE_WAIT_DIFS_AND_CW) {
        n.qz_time += ticks;
        CountForReceiver(n, n.qz_time_to, ticks);
      }
      break;
    case CATEGORY_NONE:
      break;
  }
}

}  // namespace

void check_flag(ChannelNetwork& sim) {
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    NODE& n = sim.node[i];
    if (n.flag_concurrent != 1) continue;
    const int32_t r = HeadPacket(n).receiver;
    if (IsNodeId(r)) {
      sim.col[i][r].col.total += 1;
      sim.col[i][r].con.total += 1;
    }
    n.flag_concurrent = 0;
  }
}

void WriteNodeStateAll(ChannelNetwork& sim) {
  if (sim.InWindow()) WriteNodeStateTicks(sim, 1);
}

void WriteNodeStateTicks(ChannelNetwork& sim, uint64_t ticks) {
  // The queue time and the category of a node feed different counters, so
  // one pass over the nodes does both.
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    CountQueueTime(sim.node[i], i, ticks);
    CountCategory(sim.node[i], ticks);
  }
}

}  // namespace quorlen
