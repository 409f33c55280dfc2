// The fast-forward over quiet ticks must leave the network exactly where the
// full passes leave it, tick for tick.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "built_in_line.h"
#include "event/quiet_horizon.h"
#include "model/node_init.h"
#include "network_fixture.h"
#include "point/load_point.h"
#include "point/simulation.h"
#include "point/tick_loop.h"

namespace quorlen {
namespace {

// Checks the fast-forward in two ways. The first test runs each load point twice from the same
// seed, with plain_ticks off and on, and compares the two networks after the last tick. The second
// asks NodeQuietTicks how long a node stays quiet and then steps real ticks to see whether the
// forecast holds.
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
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and this function has
  // to return one.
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

// Everything of a node record but its out-of-line storage.
bool SameNodeRecords(const Simulation& a, const Simulation& b, int32_t i) {
  // The comparison stops where the member buffer begins, so a field is covered only if it is
  // declared before buffer in NODE.
  return std::memcmp(&a.node[i], &b.node[i], offsetof(NODE, buffer)) == 0;
}

void ExpectSameNetwork(const Simulation& a, const Simulation& b) {
  for (int32_t i = 0; i < kLineNodes; ++i) EXPECT_TRUE(SameNodeRecords(a, b, i)) << "node " << i;
  EXPECT_EQ(0, std::memcmp(a.trans_con, b.trans_con, sizeof a.trans_con));
  EXPECT_EQ(0, std::memcmp(a.X_count, b.X_count, sizeof a.X_count));
  EXPECT_EQ(0, std::memcmp(a.Y_count, b.Y_count, sizeof a.Y_count));
  EXPECT_EQ(0, std::memcmp(a.Z_count, b.Z_count, sizeof a.Z_count));
  // col and dp are reached through pointers, so their size is spelled out as one row of MAX_NODES
  // blocks for each node of the line; sizeof on the member would not measure the blocks.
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
  // Fields left out take the defaults of Case: {9, 3, true} is seed 9 at 3 Mbps with RTS and a
  // payload of 1500 bytes.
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
  for (const int32_t state : {STATE_IDLE, STATE_WAIT_DIFS_AND_CW}) {
    SCOPED_TRACE(state);
    Reset(IN_WINDOW);
    // A threshold of 0 makes node 0 send an RTS ahead of its DATA. The packet must be queued
    // before ArmData, which needs one at the node.
    sim.config.rts_threshold = 0;
    Queue(0, 1);
    ArmData(sim, 0);
    if (state == STATE_WAIT_DIFS_AND_CW) {
      Queue(1, 0);
      node(1).state = state;
      // The long backoff keeps node 1 contending instead of sending during the ticks below.
      node(1).backoff_timer = 900;
    }
    RunTick(sim);  // the RTS starts
    ASSERT_EQ(node(0).state, STATE_TX_RTS);

    QuietMotion motion;
    // The first tick of the RTS has already run. If RTS_TIME were 10, the plan would be nine quiet
    // ticks, with the state changing in the tick after them.
    const uint64_t quiet = NodeQuietTicks(sim, 1, CarrierSourceMask(sim, kLineMask), motion);
    ASSERT_EQ(quiet, RTS_TIME - 1u);
    EXPECT_TRUE(motion.rx_counts);
    // Both sides of the forecast are tested: one that is too long fails the first state check, one
    // that is too short fails the second.
    for (uint64_t k = 0; k < quiet; ++k) RunTick(sim);
    EXPECT_EQ(node(1).state, state);
    RunTick(sim);
    EXPECT_EQ(node(1).state, STATE_WAIT_TX_CTS);
  }
}

}  // namespace
}  // namespace quorlen::test
