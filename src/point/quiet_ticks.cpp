#include "point/quiet_ticks.h"

#include <algorithm>
#include <limits>

#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "point/simulation.h"
#include "point/tick_loop.h"
#include "mac/rx_handlers.h"
#include "model/topology.h"
#include "model/traffic.h"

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
bool ChannelChangesFlags(const NODE& n, uint32_t carrier_sources) {
  const bool collision = n.flag_collision == 1;
  if (n.num_onair >= 2 && !collision && !IsTransmitting(n.state)) return true;  // starts
  if (collision && n.num_onair <= 1) return true;                               // ends
  const bool carrier = HearsCarrier(n, carrier_sources);
  if (carrier && n.flag_busy == 0) return true;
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
uint64_t HandlerQuietTicks(const Simulation& sim, const NODE& n, int32_t i, const QuietMotion& m) {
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

// The ten buffer-occupancy sums of a stretch, added two lanes at a time. Each
// lane is an ordinary IEEE double addition, so every sum is exactly the one
// ten scalar additions per tick give.
class BufferSums {
 public:
  void Set(int32_t i, double sum, double share) {
    sum_[i] = sum;
    share_[i] = share;
  }
  void AddOneTick() {
#pragma GCC unroll 5
    for (int32_t k = 0; k < NUM_NODE; k += 2) {
      Pair sum;
      Pair share;
      __builtin_memcpy(&sum, &sum_[k], sizeof sum);
      __builtin_memcpy(&share, &share_[k], sizeof share);
      sum += share;
      __builtin_memcpy(&sum_[k], &sum, sizeof sum);
    }
  }
  void SetShare(int32_t i, double share) { share_[i] = share; }
  double Sum(int32_t i) const { return sum_[i]; }

 private:
  using Pair = double __attribute__((vector_size(16)));
  alignas(16) double sum_[NUM_NODE];
  alignas(16) double share_[NUM_NODE];
};

// An arrival changes nothing but the buffer of the flow's source when that
// buffer is full (the packet is refused) or already holds packets for the same
// next hop: no handler reacts, and every test on the buffer keeps its outcome.
bool IsQuietArrival(const Simulation& sim, int32_t k) {
  const NODE& source = sim.node[2 * k];
  if (!BufferHasRoom(source)) return true;
  if (source.num_buffer < 1) return false;
  const int32_t next = LookupNextHop(source, 2 * k + 1, NO_NODE);
  return !IsNodeId(next) || source.num_buffer_next[next] >= 1;
}

// Ticks before the run itself needs a full tick: the start of the statistics
// window, the next progress mark, the end of the load point.
uint64_t ScheduleQuietTicks(const Simulation& sim) {
  const uint64_t t = sim.g_sim_time;
  uint64_t h = sim.config.ticks - t;
  if (t < sim.config.warmup) h = std::min(h, sim.config.warmup - t);
  const uint64_t step = sim.config.ticks / 10;
  h = std::min(h, (t / step + 1) * step - t);
  return h;
}

// A contender's activity and time category depend on idle_time <= DIFS, so
// they change while a quiet stretch runs. The concurrency count reads
// idle_time before the tick's increment (offset 0), the category after it
// (offset 1). Counts the stretch in segments between the ticks at which a
// contender passes DIFS, with idle_time set to each segment's first tick.
template <typename CountTicks>
void CountInSegments(Simulation& sim, uint64_t ticks, const QuietMotion* motion,
                     const uint64_t* start_idle, uint64_t offset, CountTicks count) {
  for (uint64_t k = 0; k < ticks;) {
    uint64_t next = ticks;
    for (int32_t i = 0; i < NUM_NODE; ++i) {
      if (!motion[i].idle_counts) continue;
      const uint64_t idle = start_idle[i] + k + offset;
      sim.node[i].idle_time = idle;
      if (idle <= static_cast<uint64_t>(DIFS)) next = std::min(next, k + (DIFS + 1 - idle));
    }
    count(next - k);
    k = next;
  }
}

// True when some contender counting idle time is still within a tick of
// DIFS, so that its activity or category may change during the stretch.
bool MayPassDifs(const Simulation& sim, const QuietMotion* motion) {
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    if (motion[i].idle_counts && sim.node[i].idle_time <= static_cast<uint64_t>(DIFS) + 1) {
      return true;
    }
  }
  return false;
}

void CountQuietTicks(Simulation& sim, uint64_t ticks, const QuietMotion* motion) {
  if (!MayPassDifs(sim, motion)) {
    CountConcurrencyTicks(sim, ticks);
    if (sim.InWindow()) WriteNodeStateTicks(sim, ticks);
    return;
  }
  uint64_t start_idle[NUM_NODE];
  for (int32_t i = 0; i < NUM_NODE; ++i) start_idle[i] = sim.node[i].idle_time;
  CountInSegments(sim, ticks, motion, start_idle, 0,
                  [&sim](uint64_t n) { CountConcurrencyTicks(sim, n); });
  if (sim.InWindow()) {
    CountInSegments(sim, ticks, motion, start_idle, 1,
                    [&sim](uint64_t n) { WriteNodeStateTicks(sim, n); });
  }
  for (int32_t i = 0; i < NUM_NODE; ++i) sim.node[i].idle_time = start_idle[i];
}

// Advances every counter that moves by one per tick over `ticks` quiet ticks,
// except the buffer averages, which were summed tick by tick.
void ApplyQuietTicks(Simulation& sim, uint64_t ticks, const QuietMotion* motion) {
  if (ticks == 0) return;
  CountQuietTicks(sim, ticks, motion);
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    NODE& n = sim.node[i];
    if (motion[i].idle_counts) n.idle_time += ticks;
    if (motion[i].rx_counts) n.rx_time += ticks;
    if (n.timer > 0) {
      n.timer = static_cast<uint64_t>(n.timer) > ticks ? n.timer - static_cast<int32_t>(ticks) : 0;
    }
    if (n.nav > 0) n.nav -= static_cast<int32_t>(ticks);
  }
  sim.g_sim_time += ticks;
}

// The draws of a quiet stretch from each kind of stream. Sync() hands the
// stream back before anything else draws from it, Reload() takes it again.
class Ran1Draws {
 public:
  explicit Ran1Draws(Random& g) : g_(g) {}
  double Uniform01() { return RandUniform(g_, 0.0, 1.0); }
  void Sync() {}
  void Reload() {}

 private:
  Random& g_;
};

class PhiloxDraws {
 public:
  explicit PhiloxDraws(PhiloxStream& s) : s_(s) {}
  double Uniform01() { return s_.Uniform01(); }
  void Sync() {}
  void Reload() {}

 private:
  PhiloxStream& s_;
};

// Draws the arrival trials of up to `horizon` quiet ticks and adds their
// buffer sums. Arrivals to a queue that was not empty keep the tick quiet;
// the first other arrival ends the stretch and is left in `flow`. Returns
// the number of quiet ticks.
template <class Draws>
uint64_t DrawQuietStretch(Simulation& sim, Draws& draws, uint64_t horizon, BufferSums& sums,
                          int32_t& flow) {
  const uint64_t start = sim.g_sim_time;
  const bool in_window = sim.InWindow();
  const double window = sim.WindowTicks();
  const double rate = sim.g_ariv_rate;
  uint64_t quiet = 0;
  while (quiet < horizon) {
    // The common case: ticks without an arrival.
    bool arrival = false;
    for (; quiet < horizon; ++quiet) {
      if (IsArrival(rate, draws.Uniform01())) {
        arrival = true;
        break;
      }
      sums.AddOneTick();
    }
    if (!arrival) break;
    draws.Sync();
    const int32_t k = DrawFlow(sim);
    draws.Reload();
    if (!IsQuietArrival(sim, k)) {
      flow = k;
      break;
    }
    // The packet joins a queue that was not empty: the tick stays quiet.
    sim.g_sim_time = start + quiet;
    OfferPacket(sim, k);
    if (in_window) sums.SetShare(2 * k, sim.node[2 * k].num_buffer / window);
    sums.AddOneTick();
    ++quiet;
  }
  return quiet;
}

}  // namespace

uint64_t NodeQuietTicks(const Simulation& sim, int32_t i, uint32_t carrier_sources,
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

bool AdvanceQuietTicks(Simulation& sim) {
  QuietMotion motion[NUM_NODE];
  const uint64_t schedule = ScheduleQuietTicks(sim);
  const uint32_t carrier_sources = CarrierSourceMask(sim.node.get());
  uint64_t horizon = kUnbounded;
  for (int32_t i = 0; i < NUM_NODE && horizon > 0; ++i) {
    horizon = std::min(horizon, NodeQuietTicks(sim, i, carrier_sources, motion[i]));
  }
  if (horizon == 0) return false;
  // An event of a node ends the stretch: its tick follows at once.
  const bool event_follows = horizon < schedule;
  horizon = std::min(horizon, schedule);

  // The buffer averages take one addition per tick, in tick order, exactly
  // as the full passes add them. A node with an empty buffer adds 0.0, which
  // leaves its (never negative) sum as it is, so all ten lanes can add.
  const bool in_window = sim.InWindow();
  const double window = sim.WindowTicks();
  BufferSums sums;
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    const NODE& n = sim.node[i];
    sums.Set(i, n.ave_buffer, in_window && n.num_buffer != 0 ? n.num_buffer / window : 0.0);
  }

  const uint64_t start = sim.g_sim_time;
  int32_t flow = kNoArrival;
  uint64_t quiet = 0;
  if (sim.uses_philox) {
    PhiloxDraws draws(sim.philox);
    quiet = DrawQuietStretch(sim, draws, horizon, sums, flow);
  } else if (IsSteady(sim.rng)) {
    SteadyStream draws(sim.rng);
    quiet = DrawQuietStretch(sim, draws, horizon, sums, flow);
    draws.Sync();
  } else {
    Ran1Draws draws(sim.rng);
    quiet = DrawQuietStretch(sim, draws, horizon, sums, flow);
  }
  sim.g_sim_time = start;
  for (int32_t i = 0; i < NUM_NODE; ++i) sim.node[i].ave_buffer = sums.Sum(i);

  ApplyQuietTicks(sim, quiet, motion);
  if (flow != kNoArrival) {
    RunTickWithArrival(sim, flow);
  } else if (event_follows) {
    RunTick(sim);
  }
  return true;
}

}  // namespace quorlen
