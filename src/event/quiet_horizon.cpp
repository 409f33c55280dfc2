#include "event/quiet_horizon.h"

#include <algorithm>
#include <limits>

#include "channel/channel_network.h"
#include "channel/channel_pass.h"
#include "mac/rx_handlers.h"

namespace quorlen {

namespace {

constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

// Ticks until a counter that grows by one per tick from `now` equals
// `target`; 0 if it equals it already. A counter that does not grow only
// matters when it is already there.
uint64_t TicksUntil(uint64_t now, uint64_t target, bool grows) {
  if (now == target) return 0;
  if (grows && now < target) return target - now;
  return kUnbounded;
}

// True when the channel pass would change a flag of n in this tick.
bool ChannelChangesFlags(const NODE& n, NodeMask carrier_sources) {
  const bool collision = n.flag_collision == 1;
  if (n.num_onair >= 2 && !collision && !IsTransmitting(n.state)) return true;  // starts
  if (collision && n.num_onair <= 1) return true;                               // ends
  const bool carrier = HearsCarrier(n, carrier_sources);
  if (carrier != (n.flag_busy == 1)) return true;  // the busy flag follows the carrier
  if (n.flag_busy == 1) {
    if (n.state == STATE_WAIT_DIFS_AND_CW && n.flag_freeze == 0) return true;
    if (n.flag_rx == 0 && n.nav == 0 && n.flag_eifs == 0) return true;
    if (n.idle_time != 0) return true;
  } else if (n.flag_freeze == 1) {
    return true;
  }
  return !collision && n.num_onair == 0 && n.rx_time != 0;
}

// The states whose handlers act when their timer runs out.
constexpr uint32_t kTimerExitStates = (1u << STATE_TX_RTS) | (1u << STATE_WAIT_TX_CTS) |
                                      (1u << STATE_TX_CTS) | (1u << STATE_WAIT_TX_DAT) |
                                      (1u << STATE_TX_DAT) | (1u << STATE_WAIT_TX_ACK) |
                                      (1u << STATE_TX_ACK) | (1u << STATE_WAIT_RX_CTS) |
                                      (1u << STATE_WAIT_RX_DAT) | (1u << STATE_WAIT_RX_ACK);

bool HasTimerExit(int32_t state) { return ((1u << state) & kTimerExitStates) != 0; }

// Ticks until a usable frame of `type` for node i reaches rx_time `at`.
uint64_t TicksUntilFrame(const NODE& n, int32_t i, int32_t type, uint64_t at,
                         const QuietMotion& m) {
  if (!HasUsableFrame(n) || n.rx_frame.type != type || n.rx_frame.receiver != i) {
    return kUnbounded;
  }
  return TicksUntil(n.rx_time, at, m.rx_counts);
}

uint64_t HeadTime(const NODE& n) {
  return static_cast<uint64_t>(static_cast<int64_t>(n.rx_frame.head_time));
}

uint64_t ContenderQuietTicks(const NODE& n, const QuietMotion& m) {
  uint64_t h = kUnbounded;
  if (n.nav == 0) {
    const uint64_t deferral = n.flag_eifs == 1 ? EIFS : DIFS;
    h = TicksUntil(n.idle_time, n.backoff_timer + deferral, m.idle_counts);
  }
  if (HasUsableFrame(n)) h = std::min(h, TicksUntil(n.rx_time, HeadTime(n), m.rx_counts));
  return h;
}

// Ticks until the state's own handlers act.
uint64_t HandlerQuietTicks(const ChannelNetwork& sim, const NODE& n, int32_t i,
                           const QuietMotion& m) {
  switch (n.state) {
    case STATE_IDLE:
      if (n.nav == 0 && n.num_buffer > 0) return 0;
      if (!HasUsableFrame(n) || n.rx_frame.type < FRAME_RTS || n.rx_frame.type > FRAME_ACK) {
        return kUnbounded;
      }
      // An RTS for the node is answered once it is complete, the rest at once.
      return IsRtsFor(n, i) ? TicksUntil(n.rx_time, HeadTime(n), m.rx_counts) : 0;
    case STATE_WAIT_DIFS_AND_CW:
      return ContenderQuietTicks(n, m);
    case STATE_WAIT_TX_CTS:
    case STATE_WAIT_TX_DAT:
    case STATE_WAIT_TX_ACK:
      return TicksUntil(n.idle_time, SIFS, m.idle_counts);
    case STATE_WAIT_RX_CTS:
      return TicksUntilFrame(n, i, FRAME_CTS, CTS_TIME, m);
    case STATE_WAIT_RX_DAT:
      return TicksUntilFrame(n, i, FRAME_DATA, HeadTime(n), m);
    case STATE_RX_DAT:
      if (n.flag_rx != 1 || n.flag_collision != 0) return kUnbounded;
      return TicksUntil(n.rx_time, static_cast<uint64_t>(sim.timing.DAT), m.rx_counts);
    case STATE_WAIT_RX_ACK:
      return TicksUntilFrame(n, i, FRAME_ACK, ACK, m);
    default:
      return kUnbounded;  // the sending states end by their timer alone
  }
}

QuietMotion MotionOf(const NODE& n) {
  QuietMotion m{false, false};
  if (n.flag_collision == 1) return m;
  if (n.num_onair == 0) {
    m.idle_counts = n.nav == 0 && n.flag_busy == 0 && CountsIdleTime(n.state);
  } else {
    m.rx_counts = n.flag_rx == 1;
  }
  return m;
}

}  // namespace

uint64_t NodeQuietTicks(const ChannelNetwork& sim, int32_t i, NodeMask carrier_sources,
                        QuietMotion& motion) {
  const NODE& n = sim.node[i];
  motion = MotionOf(n);
  if (n.flag_concurrent == 1 || ChannelChangesFlags(n, carrier_sources)) return 0;
  uint64_t h = HandlerQuietTicks(sim, n, i, motion);
  // A NAV ends with a reset in the tick it reaches 0.
  if (n.nav > 0) h = std::min(h, static_cast<uint64_t>(n.nav - 1));
  if (HasTimerExit(n.state)) h = std::min(h, static_cast<uint64_t>(std::max(n.timer, 0)));
  return h;
}

}  // namespace quorlen
