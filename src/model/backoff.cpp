#include "model/backoff.h"

#include "model/network.h"
#include "model/wake_up.h"
#include "timing/frame_timing.h"

namespace quorlen {

void DrawBackoff(Network& sim, NODE& n) {
  n.backoff = static_cast<int32_t>(sim.Uniform(0.0, n.cw + 1));
  n.backoff_sum += n.backoff;
  n.backoff_count += 1;
  n.backoff_timer = static_cast<uint64_t>(n.backoff) * SLOTTIME;
}

namespace {

void ResetAfterDone(Network& sim, NODE& n) {
  if (n.num_buffer >= 1 && n.retry == 0 && sim.InWindow()) {
    HeadPacket(n).hol_time = sim.g_sim_time;
  }
  if (n.retry == 0) n.cw = sim.config.cw_min;
  DrawBackoff(sim, n);
  n.flag_rx = 0;
}

void ResetAfterFailure(Network& sim, NODE& n) {
  const int32_t cw_max = sim.config.cw_max;
  n.cw = (n.cw + 1) * 2 - 1;
  if (n.cw > cw_max - 1) n.cw = cw_max;
  DrawBackoff(sim, n);
  n.retry += 1;
  n.flag_rx = 0;
}

}  // namespace

void ResetNode(Network& sim, int32_t i, ResetMode mode) {
  if (mode < RESET_DONE || mode > RESET_COLLISION) return;  // no such reason: untouched
  NODE& n = sim.node[i];
  n.state = n.num_buffer >= 1 ? STATE_WAIT_DIFS_AND_CW : STATE_IDLE;
  n.timer = 0;
  n.nav = 0;
  n.idle_time = 0;
  n.rx_time = 0;
  switch (mode) {
    case RESET_DONE:
      ResetAfterDone(sim, n);
      break;
    case RESET_FAILED:
      ResetAfterFailure(sim, n);
      break;
    case RESET_ABORT:
      n.flag_rx = 0;
      break;
    case RESET_COLLISION:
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
  return n.nav > 0 ? static_cast<uint64_t>(n.nav - 1) : kNeverDue;
}

void DecrementTimerAll(Network& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) DecrementTimer(sim.node[i]);
}

void DecrementNavAll(Network& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) DecrementNav(sim, i);
}

}  // namespace quorlen
