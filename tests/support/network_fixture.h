// A hand-built network for the timing tests of the MAC and the channel.
//
// Every test starts from the full reset of a load point with no arrivals and
// the clock inside the statistics window, crafts the node fields it needs, and
// then steps the real passes tick by tick. Random draws are set at the seam
// (backoff_timer, idle_time) instead of searching for a seed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>

#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "mac/delivery.h"
#include "mac/rx_handlers.h"
#include "mac/transmission.h"
#include "mac/tx_handlers.h"
#include "model/backoff.h"
#include "model/node_init.h"
#include "model/traffic.h"
#include "point/load_point.h"
#include "point/simulation.h"
#include "point/tick_loop.h"
#include "timing/frame_timing.h"

namespace quorlen {

// A state in a test's message reads as its number.
inline std::ostream& operator<<(std::ostream& out, MacState state) {
  return out << static_cast<int32_t>(state);
}

}  // namespace quorlen

namespace quorlen::test {

// Frame times at payload 1500, named as in the timelines of the tests.
constexpr uint64_t DAT = kTiming1500.DAT;  // 252
constexpr uint64_t NAV_RTS = kTiming1500.NAV_RTS;
constexpr uint64_t NAV_CTS = kTiming1500.NAV_CTS;
constexpr uint64_t NAV_DAT = kTiming1500.NAV_DAT;

constexpr uint64_t WARMUP = 10000000;     // default first tick of the window
constexpr uint64_t IN_WINDOW = 20000000;  // a tick well inside the window
constexpr uint64_t BEFORE_WINDOW = 1000000;
constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

using Condition = std::function<bool(const Simulation&)>;

// Runs whole ticks until `done` holds after one of them and returns the
// number of that tick; NEVER (and a test failure) after `limit` ticks.
inline uint64_t RunUntil(Simulation& sim, const Condition& done, uint64_t limit = 100000) {
  for (uint64_t k = 0; k < limit; ++k) {
    const uint64_t t = sim.g_sim_time;
    RunTick(sim);
    if (done(sim)) return t;
  }
  ADD_FAILURE() << "condition not reached within " << limit << " ticks";
  return NEVER;
}

// Runs whole ticks until tick `t` is the next one to run.
inline void RunTo(Simulation& sim, uint64_t t) {
  ASSERT_LE(sim.g_sim_time, t);
  while (sim.g_sim_time < t) RunTick(sim);
}

inline Condition StateIs(int32_t i, MacState state) {
  return [i, state](const Simulation& s) { return s.node[i].state == state; };
}

// A DATA packet from src to dst sent on the hop to `receiver`, built by the
// code GenePacket builds it with, the addresses and number chosen by the test.
inline PACKET DataPacket(const Simulation& sim, int32_t src, int32_t dst, int32_t receiver,
                         uint64_t seq = 0) {
  return NewDataPacket(sim, src, dst, receiver, seq, 0);
}

// A control frame as a responder builds it.
inline PACKET ControlFrame(int32_t type, int32_t sender, int32_t receiver) {
  PACKET f;
  f.type = type;
  f.sender = sender;
  f.receiver = receiver;
  f.error = 0;
  f.head_time = type == FRAME_RTS ? RTS_TIME : ACK;
  return f;
}

// Puts `frame` into node i's receive slot as if it had been delivered and
// received for `rx_time` ticks.
inline void GiveFrame(Simulation& sim, int32_t i, const PACKET& frame, uint64_t rx_time) {
  NODE& n = sim.node[i];
  sim.node_air[i].rx_frame = frame;
  n.flag_rx = 1;
  n.rx_time = rx_time;
}

// A node receiving the DATA frame `frame` for rx_time ticks, as it is once
// the frame's header made it enter STATE_RX_DAT.
inline void ReceiveData(Simulation& sim, int32_t i, const PACKET& frame, uint64_t rx_time) {
  sim.node[i].state = STATE_RX_DAT;
  GiveFrame(sim, i, frame, rx_time);
  sim.node_air[i].rx_dat_frame = frame;
}

// The arming helpers put a node at the seam of a transmission: its real
// handler starts the frame in the next tick.

// A contender whose DIFS plus backoff is complete; node i must hold a packet.
inline void ArmData(Simulation& sim, int32_t i) {
  NODE& n = sim.node[i];
  n.state = STATE_WAIT_DIFS_AND_CW;
  n.nav = 0;
  n.flag_eifs = 0;
  n.idle_time = n.backoff_timer + DIFS;
}

// A receiver whose SIFS before the ACK is complete.
inline void ArmAck(Simulation& sim, int32_t i) {
  NODE& n = sim.node[i];
  n.state = STATE_WAIT_TX_ACK;
  n.timer = RESPONSE_TIMEOUT;
  n.nav = 0;
  n.idle_time = SIFS;
}

// A network straight after the reset of a load point: every node idle with
// an empty buffer, no arrivals, the clock at IN_WINDOW.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.AllocateNetwork());
    Reset(IN_WINDOW);
  }

  void Reset(uint64_t t) {
    RandInitUniform(sim.rng, 1);
    InitAllNode(sim);
    ClearLoadPointCounters(sim);
    sim.g_ariv_rate = 0.0;
    sim.g_sim_time = t;
  }

  NODE& node(int32_t i) { return sim.node[i]; }
  NodeAir& air(int32_t i) { return sim.node_air[i]; }
  NodeLinks& links(int32_t i) { return sim.node_links[i]; }
  NodeQueue& queue(int32_t i) { return sim.node_queue[i]; }
  NodeStatistics& stats(int32_t i) { return sim.node_stats[i]; }

  // Queues `count` packets of flow src -> dst at src, through GenePacket.
  void Queue(int32_t src, int32_t dst, int32_t count = 1) {
    for (int32_t k = 0; k < count; ++k) GenePacket(sim, src, dst);
  }

  // Idle pair: node 0 holds a packet for node 1 and contends from the next
  // tick on with the given backoff; everyone else is idle and empty.
  void IdlePair(uint64_t backoff_timer) {
    Queue(0, 1);
    node(0).backoff_timer = backoff_timer;
  }

  Simulation sim;
};

// One short load point run through the full passes: the reset of the sweep,
// then ticks 0 to ticks - 1.
inline void RunShortLoadPoint(Simulation& sim, int64_t seed, int32_t load_mbps, uint64_t ticks,
                              uint64_t warmup) {
  sim.config.ticks = ticks;
  sim.config.warmup = warmup;
  RandInitUniform(sim.rng, seed);
  SetOfferedLoad(sim, load_mbps * 1000);
  InitAllNode(sim);
  ClearLoadPointCounters(sim);
  sim.g_sim_time = 0;
  while (sim.g_sim_time < ticks) RunTick(sim);
}

}  // namespace quorlen::test
