#include "model/backoff.h"

#include <cstdlib>

#include "model/network.h"
#include "model/wake_up.h"
#include "timing/frame_timing.h"

namespace quorlen {

void DrawBackoff(Network& sim, int32_t i) {
  NODE& n = sim.node[i];
  NodeStatistics& stats = sim.node_stats[i];
  n.backoff = static_cast<int32_t>(sim.Uniform(0.0, n.cw + 1));
  stats.backoff_sum += n.backoff;
  stats.backoff_count += 1;
  n.backoff_timer = static_cast<uint64_t>(n.backoff) * SLOTTIME;
}

void StampHeadOfLine(Network& sim, int32_t i) {
  if (sim.InWindow() && sim.node[i].retry == 0)
    HeadPacket(sim.node_queue[i]).hol_time = sim.g_sim_time;
}

namespace {

// The states from which a node with a packet has not been contending for it:
// idle (a packet that came under a NAV waits there) and the receiver's side
// of an exchange.
bool IsIdleOrReceiving(MacState state) {
  switch (state) {
    case STATE_IDLE:
    case STATE_WAIT_TX_CTS:
    case STATE_TX_CTS:
    case STATE_WAIT_RX_DAT:
    case STATE_RX_DAT:
    case STATE_WAIT_TX_ACK:
    case STATE_TX_ACK:
      return true;
    case STATE_WAIT_DIFS_AND_CW:
    case STATE_TX_RTS:
    case STATE_WAIT_TX_DAT:
    case STATE_TX_DAT:
    case STATE_WAIT_RX_CTS:
    case STATE_WAIT_RX_ACK:
      return false;
  }
  std::abort();  // not a state: every state returns above
}

// A reset that resumes the old backoff starts the head's contention when the
// node was not contending before: its head packet becomes head of line here,
// as after an ACK the node sent. Without the stamp the age test of the hop
// delay would leave out exactly the packets that waited out a NAV, a timer
// or a collision.
void StampIfContentionStarts(Network& sim, int32_t i, MacState state_before) {
  if (sim.node[i].state == STATE_WAIT_DIFS_AND_CW && IsIdleOrReceiving(state_before)) {
    StampHeadOfLine(sim, i);
  }
}

void ResetAfterDone(Network& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.num_buffer >= 1) StampHeadOfLine(sim, i);
  if (n.retry == 0) n.cw = sim.config.cw_min;
  DrawBackoff(sim, i);
  n.flag_rx = 0;
}

void ResetAfterFailure(Network& sim, int32_t i) {
  NODE& n = sim.node[i];
  const int32_t cw_max = sim.config.cw_max;
  n.cw = (n.cw + 1) * 2 - 1;
  if (n.cw > cw_max - 1) n.cw = cw_max;
  DrawBackoff(sim, i);
  n.retry += 1;
  n.flag_rx = 0;
}

}  // namespace

void ResetNode(Network& sim, int32_t i, ResetMode mode) {
  if (mode < RESET_DONE || mode > RESET_COLLISION) return;  // no such reason: untouched
  NODE& n = sim.node[i];
  const MacState state_before = n.state;
  n.state = n.num_buffer >= 1 ? STATE_WAIT_DIFS_AND_CW : STATE_IDLE;
  n.timer = 0;
  n.nav = 0;
  n.idle_time = 0;
  n.rx_time = 0;
  switch (mode) {
    case RESET_DONE:
      ResetAfterDone(sim, i);
      break;
    case RESET_FAILED:
      ResetAfterFailure(sim, i);
      break;
    case RESET_ABORT:
      n.flag_rx = 0;
      StampIfContentionStarts(sim, i, state_before);
      break;
    case RESET_COLLISION:
      StampIfContentionStarts(sim, i, state_before);
      break;
  }
}

void DecrementTimer(NODE& n) {
  if (n.timer > 0) n.timer -= 1;
}

void DecrementNav(Network& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.nav > 0) {
    n.nav -= 1;
    if (n.nav == 0) ResetNode(sim, i, RESET_ABORT);
  }
}

uint64_t TicksUntilNavEnds(const NODE& n) {
  // The next DecrementNav counts as 0 ticks away, so a nav of 5 gives 4.
  return n.nav > 0 ? static_cast<uint64_t>(n.nav - 1) : kNeverDue;
}

void DecrementTimerAll(Network& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) DecrementTimer(sim.node[i]);
}

void DecrementNavAll(Network& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) DecrementNav(sim, i);
}

}  // namespace quorlen
