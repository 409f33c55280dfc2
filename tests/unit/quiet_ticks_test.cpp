// The fast-forward over quiet ticks must leave the network exactly where the
// full passes leave it, tick for tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "built_in_line.h"
#include "event/node_schedule.h"
#include "model/node_init.h"
#include "network_fixture.h"
#include "point/load_point.h"
#include "point/simulation.h"
#include "point/tick_loop.h"
#include "record_fields.h"

namespace quorlen {
namespace {

struct Case {
  int32_t seed;
  int32_t load_mbps;
  bool rts = false;        // every DATA frame goes through RTS/CTS
  int32_t payload = 1500;  // bytes
};

std::unique_ptr<Simulation> RunLoadPoint(const Case& c, bool plain) {
  auto sim = std::make_unique<Simulation>();
  sim->config.ticks = 400000;
  sim->config.warmup = 100000;
  sim->config.plain_ticks = plain;
  EXPECT_TRUE(sim->AllocateNetwork());
  RandInitUniform(sim->rng, c.seed);
  if (c.rts) sim->config.rts_threshold = 0;
  sim->SetPayload(c.payload - PAYLOAD_HEADER_BYTES);
  SetOfferedLoad(*sim, c.load_mbps * 1000);
  InitAllNode(*sim);
  ClearLoadPointCounters(*sim);
  RunLoadPointTicks(*sim, nullptr);
  return sim;
}

void ExpectSameNetwork(const Simulation& a, const Simulation& b) {
  for (int32_t i = 0; i < kLineNodes; ++i) {
    EXPECT_EQ(test::DifferentNodeFields(a, b, i, true), "") << "node " << i;
  }
  EXPECT_EQ(0, std::memcmp(a.trans_con, b.trans_con, sizeof a.trans_con));
  EXPECT_EQ(0, std::memcmp(a.X_count, b.X_count, sizeof a.X_count));
  EXPECT_EQ(0, std::memcmp(a.Y_count, b.Y_count, sizeof a.Y_count));
  EXPECT_EQ(0, std::memcmp(a.Z_count, b.Z_count, sizeof a.Z_count));
  EXPECT_EQ(0, std::memcmp(a.col.get(), b.col.get(), kLineNodes * sizeof(COLBLOCK[MAX_NODES])));
  EXPECT_EQ(0, std::memcmp(a.dp.get(), b.dp.get(), kLineNodes * sizeof(COLBLOCK[MAX_NODES])));
  EXPECT_EQ(0, std::memcmp(a.ave_delay, b.ave_delay, sizeof a.ave_delay));
  EXPECT_EQ(a.temp_trans1, b.temp_trans1);
  EXPECT_EQ(a.temp_trans2, b.temp_trans2);
  EXPECT_EQ(a.g_no, b.g_no);
  EXPECT_EQ(a.g_sim_time, b.g_sim_time);
  EXPECT_EQ(a.rng.idum, b.rng.idum);  // the same number of draws
}

TEST(QuietTicks, FastForwardMatchesFullPassesAtEveryLoad) {
  const Case cases[] = {
      {1, 0},
      {2, 1},
      {3, 5},
      {4, 10},
      {5, 15},
      {6, 20},
      {7, 35},
      {8, 60},
      {9, 3, true},
      {10, 12, true},
      {11, 35, true},
      {12, 2, false, 29},
      {13, 8, false, 29},
      {14, 30, false, 64},
      {15, 20, false, 500},
      {16, 35, false, 2304},
      {17, 10, true, 64},
      {18, 25, true, 2304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " load " << c.load_mbps << " payload "
                                    << c.payload << (c.rts ? " with RTS" : ""));
    const auto fast = RunLoadPoint(c, false);
    const auto plain = RunLoadPoint(c, true);
    ExpectSameNetwork(*fast, *plain);
  }
}

}  // namespace
}  // namespace quorlen

namespace quorlen::test {
namespace {

using QuietPlanTest = NetworkTest;

// A receiver of an RTS, idle or contending, does nothing but count until the
// RTS is complete: the plan runs exactly that far.
TEST_F(QuietPlanTest, RtsReceiverWaitsForTheCompleteRts) {
  for (const MacState state : {STATE_IDLE, STATE_WAIT_DIFS_AND_CW}) {
    SCOPED_TRACE(state);
    Reset(IN_WINDOW);
    sim.config.rts_threshold = 0;
    Queue(0, 1);
    ArmData(sim, 0);
    if (state == STATE_WAIT_DIFS_AND_CW) {
      Queue(1, 0);
      node(1).state = state;
      node(1).backoff_timer = 900;
    }
    RunTick(sim);  // the RTS starts
    ASSERT_EQ(node(0).state, STATE_TX_RTS);

    CounterMotion motion;
    const uint64_t quiet = NodeQuietTicks(sim, 1, CarrierSourceMask(sim, kLineMask), motion);
    ASSERT_EQ(quiet, RTS_TIME - 1u);
    EXPECT_TRUE(motion.rx_counts);
    for (uint64_t k = 0; k < quiet; ++k) RunTick(sim);
    EXPECT_EQ(node(1).state, state);
    RunTick(sim);
    EXPECT_EQ(node(1).state, STATE_WAIT_TX_CTS);
  }
}

// The ticks node i stays quiet for, as the fast-forward plans them.
uint64_t QuietTicksOf(const Simulation& sim, int32_t i) {
  CounterMotion motion;
  return NodeQuietTicks(sim, i, CarrierSourceMask(sim, kLineMask), motion);
}

// What a quiet tick leaves as it was: everything of a node but its
// statistics and the four counters that move by one per tick.
using Shape = std::vector<std::pair<std::string, int64_t>>;

Shape ShapeOf(const NODE& n, const NodeAir& air) {
  return {{"state", static_cast<int32_t>(n.state)},
          {"cw", n.cw},
          {"retry", n.retry},
          {"backoff", n.backoff},
          {"backoff_timer", static_cast<int64_t>(n.backoff_timer)},
          {"num_buffer", n.num_buffer},
          {"flag_rx", n.flag_rx},
          {"flag_busy", n.flag_busy},
          {"flag_collision", n.flag_collision},
          {"flag_freeze", n.flag_freeze},
          {"flag_eifs", n.flag_eifs},
          {"flag_dup", n.flag_dup},
          {"flag_concurrent", n.flag_concurrent},
          {"num_onair", n.num_onair},
          {"tx_frame_no", static_cast<int64_t>(n.tx_frame_no)},
          {"rx_frame.type", air.rx_frame.type},
          {"rx_frame.sender", air.rx_frame.sender},
          {"rx_frame.receiver", air.rx_frame.receiver}};
}

struct Counters {
  uint64_t idle_time;
  uint64_t rx_time;
  int32_t timer;
  int32_t nav;
};

Counters CountersOf(const NODE& n) { return {n.idle_time, n.rx_time, n.timer, n.nav}; }

// One tick changed node n only as a quiet tick does: its idle and reception
// times grew by at most one, its timer and NAV ran down by one to 0.
void ExpectQuietTick(const Shape& shape, const Counters& before, const NODE& n,
                     const NodeAir& air) {
  EXPECT_EQ(ShapeOf(n, air), shape);
  EXPECT_TRUE(n.idle_time == before.idle_time || n.idle_time == before.idle_time + 1);
  EXPECT_TRUE(n.rx_time == before.rx_time || n.rx_time == before.rx_time + 1);
  EXPECT_EQ(n.timer, std::max(before.timer - 1, 0));
  EXPECT_EQ(n.nav, std::max(before.nav - 1, 0));
}

using QuietTicksByStateTest = NetworkTest;

// For every MAC state, a node in it stays quiet for exactly the ticks the
// fast-forward plans: those ticks change only its counters, and the next one
// runs its handler (seen as the state it leaves for). Nodes 0 and 1 are a
// pair that exchanges frames; no packet arrives.
TEST_F(QuietTicksByStateTest, NodeActsInTheTickAfterItsQuietTicks) {
  constexpr uint64_t kBackoff = 5 * SLOTTIME;
  // Node 0 sends to node 1 from the next tick on, with RTS/CTS or without.
  const auto exchange = [this](bool rts) {
    if (rts) sim.config.rts_threshold = 0;
    Queue(0, 1);
    ArmData(sim, 0);
  };
  const auto run_until = [this](int32_t i, MacState state) { RunUntil(sim, StateIs(i, state)); };
  struct Row {
    const char* name;
    int32_t node;
    MacState state;  // the state the scene leaves the node in
    MacState next;  // the state its handler moves it to
    std::function<void()> scene;
  };
  const Row rows[] = {
      {"idle, a packet waits out a NAV", 0, STATE_IDLE, STATE_WAIT_DIFS_AND_CW,
       [&] {
         Queue(0, 1);
         node(0).nav = 50;
       }},
      {"idle, an RTS for the node on the air", 1, STATE_IDLE, STATE_WAIT_TX_CTS,
       [&] {
         exchange(true);
         RunTick(sim);
       }},
      {"contending, DIFS and backoff on a free medium", 0, STATE_WAIT_DIFS_AND_CW, STATE_TX_DAT,
       [&] {
         Queue(0, 1);
         node(0).state = STATE_WAIT_DIFS_AND_CW;
         node(0).backoff_timer = kBackoff;
       }},
      {"contending, EIFS after a damaged frame", 0, STATE_WAIT_DIFS_AND_CW, STATE_TX_DAT,
       [&] {
         Queue(0, 1);
         node(0).state = STATE_WAIT_DIFS_AND_CW;
         node(0).backoff_timer = kBackoff;
         node(0).flag_eifs = 1;
       }},
      {"sending the RTS", 0, STATE_TX_RTS, STATE_WAIT_RX_CTS,
       [&] {
         exchange(true);
         run_until(0, STATE_TX_RTS);
       }},
      {"waiting SIFS before the CTS", 1, STATE_WAIT_TX_CTS, STATE_TX_CTS,
       [&] {
         exchange(true);
         run_until(1, STATE_WAIT_TX_CTS);
       }},
      {"sending the CTS", 1, STATE_TX_CTS, STATE_WAIT_RX_DAT,
       [&] {
         exchange(true);
         run_until(1, STATE_TX_CTS);
       }},
      {"waiting for the CTS on the air", 0, STATE_WAIT_RX_CTS, STATE_WAIT_TX_DAT,
       [&] {
         exchange(true);
         run_until(1, STATE_TX_CTS);
       }},
      {"waiting for a CTS that never comes", 0, STATE_WAIT_RX_CTS, STATE_WAIT_DIFS_AND_CW,
       [&] {
         Queue(0, 1);
         node(0).state = STATE_WAIT_RX_CTS;
         node(0).timer = RESPONSE_TIMEOUT;
       }},
      {"waiting SIFS before the DATA", 0, STATE_WAIT_TX_DAT, STATE_TX_DAT,
       [&] {
         exchange(true);
         run_until(0, STATE_WAIT_TX_DAT);
       }},
      {"waiting for the header of the DATA on the air", 1, STATE_WAIT_RX_DAT, STATE_RX_DAT,
       [&] {
         exchange(true);
         run_until(0, STATE_TX_DAT);
       }},
      {"waiting for a DATA that never comes", 1, STATE_WAIT_RX_DAT, STATE_IDLE,
       [&] {
         node(1).state = STATE_WAIT_RX_DAT;
         node(1).timer = RESPONSE_TIMEOUT;
       }},
      {"sending the DATA", 0, STATE_TX_DAT, STATE_WAIT_RX_ACK,
       [&] {
         exchange(false);
         run_until(0, STATE_TX_DAT);
       }},
      {"receiving the DATA", 1, STATE_RX_DAT, STATE_WAIT_TX_ACK,
       [&] {
         exchange(false);
         run_until(1, STATE_RX_DAT);
       }},
      {"waiting SIFS before the ACK", 1, STATE_WAIT_TX_ACK, STATE_TX_ACK,
       [&] {
         exchange(false);
         run_until(1, STATE_WAIT_TX_ACK);
       }},
      {"sending the ACK", 1, STATE_TX_ACK, STATE_IDLE,
       [&] {
         exchange(false);
         run_until(1, STATE_TX_ACK);
       }},
      {"waiting for the ACK on the air", 0, STATE_WAIT_RX_ACK, STATE_IDLE,
       [&] {
         exchange(false);
         run_until(1, STATE_TX_ACK);
       }},
      {"waiting for an ACK that never comes", 0, STATE_WAIT_RX_ACK, STATE_WAIT_DIFS_AND_CW,
       [&] {
         Queue(0, 1);
         node(0).state = STATE_WAIT_RX_ACK;
         node(0).timer = RESPONSE_TIMEOUT;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Reset(IN_WINDOW);
    sim.config.rts_threshold = DEFAULT_RTS_THRESHOLD;
    row.scene();
    const NODE& n = node(row.node);
    ASSERT_EQ(n.state, row.state);

    const uint64_t quiet = QuietTicksOf(sim, row.node);
    ASSERT_GT(quiet, 0u);
    ASSERT_LT(quiet, 1000u);
    const Shape shape = ShapeOf(n, air(row.node));
    for (uint64_t k = 1; k <= quiet; ++k) {
      SCOPED_TRACE(testing::Message() << "quiet tick " << k << " of " << quiet);
      const Counters before = CountersOf(n);
      RunTick(sim);
      ExpectQuietTick(shape, before, n, air(row.node));
    }
    RunTick(sim);
    EXPECT_EQ(n.state, row.next) << "in the tick after " << quiet << " quiet ticks";
  }
}

}  // namespace
}  // namespace quorlen::test
