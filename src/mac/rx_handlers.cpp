#include "mac/rx_handlers.h"

#include <algorithm>
#include <cstdlib>

#include "mac/delivery.h"
#include "mac/mac_network.h"
#include "model/backoff.h"
#include "model/wake_up.h"

namespace quorlen {

bool HasUsableFrame(const NODE& n, const PACKET& rx_frame) {
  return n.flag_rx == 1 && n.flag_collision == 0 && rx_frame.error == 0;
}

void ConsumeFrame(NODE& n) {
  n.flag_rx = 0;
  n.flag_eifs = 0;
}

bool IsRtsFor(const PACKET& rx_frame, int32_t i) {
  return rx_frame.type == FRAME_RTS && rx_frame.receiver == i;
}

uint64_t HeadTime(const PACKET& rx_frame) {
  return static_cast<uint64_t>(static_cast<int64_t>(rx_frame.head_time));
}

bool HeaderReceived(const NODE& n, const PACKET& rx_frame) {
  return n.rx_time == HeadTime(rx_frame);
}

namespace {

// A usable frame of `type` for node i is in rx_frame.
bool HasFrameFor(const NODE& n, const PACKET& rx_frame, int32_t i, int32_t type) {
  return HasUsableFrame(n, rx_frame) && rx_frame.type == type && rx_frame.receiver == i;
}

}  // namespace

bool IsFrameAt(const NODE& n, const PACKET& rx_frame, int32_t i, int32_t type, uint64_t at) {
  return HasFrameFor(n, rx_frame, i, type) && n.rx_time == at;
}

uint64_t TicksUntilFrameAt(const NODE& n, const PACKET& rx_frame, int32_t i, int32_t type,
                           uint64_t at, CounterMotion motion) {
  if (!HasFrameFor(n, rx_frame, i, type)) return kNeverDue;
  return TicksUntil(n.rx_time, at, motion.rx_counts);
}

namespace {

// The DATA frame addressed to the node is kept apart from rx_frame from now
// on: the reception completes with it even if another frame reaches rx_frame.
void EnterRxDat(NODE& n, NodeAir& air) {
  n.state = STATE_RX_DAT;
  air.rx_dat_frame = air.rx_frame;
}

// The common action of an idle or contending node on a usable frame.
void ActOnFrame(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  NodeAir& air = sim.node_air[i];
  const bool for_me = air.rx_frame.receiver == i;
  switch (air.rx_frame.type) {
    case FRAME_RTS:
      if (for_me) {
        n.state = STATE_WAIT_TX_CTS;
        n.timer = RESPONSE_TIMEOUT;
        ConsumeFrame(n);
      } else {
        ConsumeFrame(n);
        SetNav(sim, i, NAV_MODE_RTS);
      }
      break;
    case FRAME_CTS:
      ConsumeFrame(n);
      SetNav(sim, i, NAV_MODE_CTS);
      break;
    case FRAME_DATA:
      if (for_me) {
        EnterRxDat(n, air);
      } else {
        ConsumeFrame(n);
        SetNav(sim, i, NAV_MODE_DAT);
      }
      break;
    case FRAME_ACK:
      ConsumeFrame(n);
      break;
    default:
      break;  // a frame of no known kind is not acted on
  }
}

}  // namespace

void SetNav(MacNetwork& sim, int32_t i, int32_t mode) {
  NODE& n = sim.node[i];
  n.timer = 0;
  n.idle_time = 0;
  n.rx_time = 0;
  int32_t value;
  switch (mode) {
    case NAV_MODE_RTS:
      value = sim.timing.NAV_RTS;
      break;
    case NAV_MODE_CTS:
      value = sim.timing.NAV_CTS;
      break;
    case NAV_MODE_DAT:
      value = sim.timing.NAV_DAT;
      break;
    default:
      return;  // no such mode: the NAV stays as it is
  }
  if (n.nav < value) n.nav = value;
}

[[gnu::noinline]] void RxStateIdle(MacNetwork& sim, int32_t i) {
  const NODE& n = sim.node[i];
  const PACKET& rx_frame = sim.node_air[i].rx_frame;
  if (!HasUsableFrame(n, rx_frame)) return;
  // The CTS timer must start when the RTS ends: started at the RTS's first
  // tick it would run out before SIFS after the RTS had passed.
  if (IsRtsFor(rx_frame, i) && !HeaderReceived(n, rx_frame)) return;
  ActOnFrame(sim, i);
}

namespace {

// When RxStateIdle acts: at once on a usable frame, an RTS for the node once
// it is complete. Frames of no known type pass without an act.
uint64_t TicksUntilIdleActs(const NODE& n, const PACKET& rx_frame, int32_t i,
                            CounterMotion motion) {
  if (!HasUsableFrame(n, rx_frame) || rx_frame.type < FRAME_RTS || rx_frame.type > FRAME_ACK) {
    return kNeverDue;
  }
  return IsRtsFor(rx_frame, i) ? TicksUntil(n.rx_time, HeadTime(rx_frame), motion.rx_counts) : 0;
}

}  // namespace

[[gnu::noinline]] void RxStateWaitDifsAndCw(MacNetwork& sim, int32_t i) {
  const NODE& n = sim.node[i];
  const PACKET& rx_frame = sim.node_air[i].rx_frame;
  if (HasUsableFrame(n, rx_frame) && HeaderReceived(n, rx_frame)) ActOnFrame(sim, i);
}

[[gnu::noinline]] void RxStateWaitRxCts(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer == 0) {
    Timeout(sim, i);
    return;
  }
  if (IsFrameAt(n, sim.node_air[i].rx_frame, i, FRAME_CTS, CTS_TIME)) {
    n.state = STATE_WAIT_TX_DAT;
    n.timer = RESPONSE_TIMEOUT;
    ConsumeFrame(n);
  }
}

[[gnu::noinline]] void RxStateWaitRxDat(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer == 0) {
    ResetNode(sim, i, RESET_ABORT);
    return;
  }
  NodeAir& air = sim.node_air[i];
  if (IsFrameAt(n, air.rx_frame, i, FRAME_DATA, HeadTime(air.rx_frame))) EnterRxDat(n, air);
}

uint64_t TicksUntilRxEvent(const MacNetwork& sim, const NODE& n, int32_t i,
                           CounterMotion motion) {
  const PACKET& rx_frame = sim.node_air[i].rx_frame;
  switch (n.state) {
    case STATE_IDLE:
      return TicksUntilIdleActs(n, rx_frame, i, motion);
    case STATE_WAIT_DIFS_AND_CW:
      return HasUsableFrame(n, rx_frame)
                 ? TicksUntil(n.rx_time, HeadTime(rx_frame), motion.rx_counts)
                 : kNeverDue;
    case STATE_WAIT_RX_CTS:
      return std::min(TicksUntilTimerEnds(n),
                      TicksUntilFrameAt(n, rx_frame, i, FRAME_CTS, CTS_TIME, motion));
    case STATE_WAIT_RX_DAT:
      return std::min(TicksUntilTimerEnds(n),
                      TicksUntilFrameAt(n, rx_frame, i, FRAME_DATA, HeadTime(rx_frame), motion));
    case STATE_RX_DAT:
      return TicksUntilReceptionEnds(sim, n, motion);
    case STATE_WAIT_RX_ACK:
      return TicksUntilAckWaitEnds(n, rx_frame, i, motion);
    case STATE_TX_RTS:
    case STATE_WAIT_TX_CTS:
    case STATE_TX_CTS:
    case STATE_WAIT_TX_DAT:
    case STATE_TX_DAT:
    case STATE_WAIT_TX_ACK:
    case STATE_TX_ACK:
      return kNeverDue;  // sending and wait-to-send states leave rx_frame alone
  }
  std::abort();  // not a state: every state returns above
}

// The handlers stay out of line (gnu::noinline): inlined here, their
// registers would be saved and restored at every dispatch, and most
// dispatches find no frame and no timer to act on.
void CheckRxEvent(MacNetwork& sim, int32_t i) {
  switch (sim.node[i].state) {
    case STATE_IDLE:
      RxStateIdle(sim, i);
      break;
    case STATE_WAIT_DIFS_AND_CW:
      RxStateWaitDifsAndCw(sim, i);
      break;
    case STATE_WAIT_RX_CTS:
      RxStateWaitRxCts(sim, i);
      break;
    case STATE_WAIT_RX_DAT:
      RxStateWaitRxDat(sim, i);
      break;
    case STATE_RX_DAT:
      RxStateRxDat(sim, i);
      break;
    case STATE_WAIT_RX_ACK:
      RxStateWaitRxAck(sim, i);
      break;
    case STATE_TX_RTS:
    case STATE_WAIT_TX_CTS:
    case STATE_TX_CTS:
    case STATE_WAIT_TX_DAT:
    case STATE_TX_DAT:
    case STATE_WAIT_TX_ACK:
    case STATE_TX_ACK:
      break;  // sending and wait-to-send states leave rx_frame alone
  }
}

void CheckRxEventAll(MacNetwork& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) CheckRxEvent(sim, i);
}

}  // namespace quorlen
