// The channel pass: collisions and their classification, collision end,
// carrier sense, backoff freeze, EIFS, idle and reception time, and the
// concurrency counts.
#include <algorithm>
#include <vector>

#include "built_in_line.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

class ChannelTest : public NetworkTest {
 protected:
  // Sum of every total of every block, in col and in dp.
  uint64_t CountedAnywhere() {
    uint64_t sum = 0;
    for (int32_t s = 0; s < kLineNodes; ++s) {
      for (int32_t r = 0; r < kLineNodes; ++r) {
        for (const COLBLOCK* b : {&sim.col[s][r], &sim.dp[s][r]}) {
          sum += b->col.total + b->con.total + b->hid.total + b->phy.total + b->pro.total +
                 b->hcon.total;
        }
      }
    }
    return sum;
  }

  // Node i holds `packet` and sends it in the next tick.
  void ArmPacket(int32_t i, const PACKET& packet) {
    AppendToBuffer(node(i), queue(i), packet);
    ArmData(sim, i);
  }
  void ArmFlow(int32_t i, int32_t dst) { ArmPacket(i, DataPacket(sim, i, dst, dst)); }

  // Node i contends with a backoff that outlasts the test.
  void Wait(int32_t i, int32_t dst) {
    Queue(i, dst);
    node(i).state = STATE_WAIT_DIFS_AND_CW;
    node(i).backoff_timer = 900;
  }
};

// Node 2, waiting to send, hears 0 -> 1 and then 4 -> 5: the two senders
// cannot hear each other, and neither frame is for node 2.
TEST_F(ChannelTest, OverlapOfFramesForOthersIsLossOnly) {
  Wait(2, 3);
  ArmFlow(0, 1);
  const uint64_t t = sim.g_sim_time;
  RunTick(sim);
  RunTo(sim, t + 5);
  ArmFlow(4, 5);
  RunTick(sim);

  EXPECT_EQ(node(2).flag_collision, 1);
  EXPECT_EQ(node(2).flag_rx, 0);  // the frame it was receiving is lost
  EXPECT_EQ(node(3).flag_collision, 1);
  EXPECT_EQ(CountedAnywhere(), 0u);
}

TEST_F(ChannelTest, TransmittingNodeIsNeverInCollision) {
  ArmFlow(2, 3);
  const uint64_t t = sim.g_sim_time;
  RunTick(sim);
  RunTo(sim, t + 5);
  ArmFlow(0, 1);
  ArmFlow(4, 5);
  RunTick(sim);

  ASSERT_EQ(node(2).state, STATE_TX_DAT);
  EXPECT_EQ(node(2).num_onair, 2);
  EXPECT_EQ(node(2).flag_collision, 0);
  for (int32_t s = 0; s < kLineNodes; ++s) EXPECT_EQ(sim.col[s][2].col.total, 0u) << s;
  // At node 3 the frame it waits for is hit by both, which node 2 can hear.
  EXPECT_EQ(sim.col[2][3].con.total, 2u);
}

// Node 1 sends DATA to node 2. Five ticks later node 0 (in range of node 1)
// and node 4 (hidden from it) start DATA in the same tick.
TEST_F(ChannelTest, WantedFrameHitByTwoFramesStartingTogether) {
  ArmPacket(1, DataPacket(sim, 1, 2, 2));
  const uint64_t t = sim.g_sim_time;
  RunTick(sim);
  RunTo(sim, t + 5);
  ArmFlow(0, 1);
  ArmFlow(4, 5);
  RunTick(sim);

  const COLBLOCK& b = sim.col[1][2];
  EXPECT_EQ(b.col.total, 2u);
  EXPECT_EQ(b.con.total, 1u);
  EXPECT_EQ(b.hid.total, 1u);
  EXPECT_EQ(b.phy.total, 1u);
  EXPECT_EQ(b.pro.total, 0u);
  EXPECT_EQ(b.hcon.total, 0u);
  EXPECT_EQ(b.col.dd, 2u);
  EXPECT_EQ(b.con.dd, 1u);
  EXPECT_EQ(b.hid.dd, 1u);
  EXPECT_EQ(b.phy.dd, 1u);
  EXPECT_EQ(sim.dp[1][2].col.total, 0u);

  // A fourth frame, for node 2 itself, joins the collision: nothing is added.
  ArmFlow(3, 2);
  RunTick(sim);
  EXPECT_EQ(sim.col[1][2].col.total, 2u);
  EXPECT_EQ(sim.col[3][2].col.total, 0u);
}

// The type fields name the wanted frame first; RTS and CTS count in the
// totals only.
TEST_F(ChannelTest, TypePairFields) {
  struct Case {
    int32_t wanted;
    int32_t interferer;
    uint32_t COLREC::*field;
  };
  const Case cases[] = {
      {FRAME_DATA, FRAME_DATA, &COLREC::dd}, {FRAME_DATA, FRAME_ACK, &COLREC::da},
      {FRAME_ACK, FRAME_DATA, &COLREC::ad},  {FRAME_ACK, FRAME_ACK, &COLREC::aa},
      {FRAME_RTS, FRAME_DATA, nullptr},      {FRAME_DATA, FRAME_CTS, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wanted << " hit by " << c.interferer);
    Reset(IN_WINDOW);
    const ONAIR w{c.wanted, 2, 3, 0, 0, IN_WINDOW};
    const ONAIR v{c.interferer, 1, 0, 0, 1, IN_WINDOW};
    ClassifyCollisionPair(sim, 2, w, v, false);

    const COLBLOCK& b = sim.col[3][2];
    EXPECT_EQ(b.col.total, 1u);
    EXPECT_EQ(b.con.total, 1u);
    for (uint32_t COLREC::*f : {&COLREC::dd, &COLREC::da, &COLREC::ad, &COLREC::aa}) {
      EXPECT_EQ(b.col.*f, f == c.field ? 1u : 0u);
      EXPECT_EQ(b.con.*f, f == c.field ? 1u : 0u);
    }
  }
}

// Two frames for node 2 that start together: each is once the wanted frame
// and once the interferer. The senders hear each other, so each link also
// gets its same-start pair, which counts in the totals only.
TEST_F(ChannelTest, TwoFramesForTheSameNodeCountOnBothLinks) {
  ArmPacket(1, DataPacket(sim, 1, 2, 2));
  ArmFlow(3, 2);
  RunTick(sim);
  for (int32_t s : {1, 3}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(sim.col[s][2].con.total, 2u);
    EXPECT_EQ(sim.col[s][2].con.dd, 1u);
    EXPECT_EQ(sim.col[s][2].col.dd, 1u);
  }
}

// Hidden senders 1 (wanted, to node 2) and 4: which one started first.
TEST_F(ChannelTest, HiddenPairSubclassByStartOrder) {
  struct Case {
    int64_t interferer_delay;  // ticks after the wanted frame
    COLREC COLBLOCK::*subclass;
  };
  const Case cases[] = {{5, &COLBLOCK::phy}, {0, &COLBLOCK::hcon}, {-5, &COLBLOCK::pro}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interferer_delay);
    Reset(IN_WINDOW);
    const uint64_t t = sim.g_sim_time;
    const uint64_t wanted_at = c.interferer_delay < 0 ? t - c.interferer_delay : t;
    const uint64_t interferer_at = wanted_at + c.interferer_delay;
    for (uint64_t k = t; k <= std::max(wanted_at, interferer_at); ++k) {
      if (k == wanted_at) ArmPacket(1, DataPacket(sim, 1, 2, 2));
      if (k == interferer_at) ArmFlow(4, 5);
      RunTick(sim);
    }

    const COLBLOCK& b = sim.col[1][2];
    EXPECT_EQ(b.hid.total, 1u);
    EXPECT_EQ(b.con.total, 0u);
    EXPECT_EQ((b.*c.subclass).total, 1u);
    EXPECT_EQ((b.*c.subclass).dd, 1u);
    EXPECT_EQ(b.phy.total + b.pro.total + b.hcon.total, 1u);
  }
}

// DATA for node 2 is hit by a 28 µs ACK, which ends first; a second ACK of
// the same node then hits the same DATA frame. Only the second pair is a
// repeat, and it counts in dp in the class of its first count. An overlap
// before the window is not counted but still marks the frame.
TEST_F(ChannelTest, RepeatCollisionCountsInDp) {
  struct Case {
    const char* name;
    uint64_t start;  // the first overlap begins 5 ticks later
    int32_t sender;
    int32_t interferer;
    COLREC COLBLOCK::*subclass;  // con, or the hidden sub-class
    uint32_t col;
  };
  const Case cases[] = {
      {"concurrent", IN_WINDOW, 3, 0, &COLBLOCK::con, 2},
      {"first overlap before the window", WARMUP - 20, 3, 0, &COLBLOCK::con, 1},
      {"first overlap in the window's first tick", WARMUP - 5, 3, 0, &COLBLOCK::con, 2},
      {"first overlap in the tick before it", WARMUP - 6, 3, 0, &COLBLOCK::con, 1},
      {"interferer hidden from the sender", IN_WINDOW, 1, 4, &COLBLOCK::phy, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.start);
    ArmFlow(c.sender, 2);
    const uint64_t t = sim.g_sim_time;
    RunTick(sim);
    RunTo(sim, t + 5);
    ArmAck(sim, c.interferer);
    RunTick(sim);
    ASSERT_EQ(node(2).flag_collision, 1);
    RunTo(sim, t + 5 + ACK);
    RunTick(sim);
    ASSERT_EQ(node(2).flag_collision, 0);
    RunTo(sim, t + 40);
    ArmAck(sim, c.interferer);
    RunTick(sim);
    ASSERT_EQ(node(2).flag_collision, 1);

    const bool hidden = c.subclass != &COLBLOCK::con;
    for (COLREC COLBLOCK::*r : {&COLBLOCK::col, &COLBLOCK::con, &COLBLOCK::hid, &COLBLOCK::phy,
                                &COLBLOCK::pro, &COLBLOCK::hcon}) {
      const bool in_class =
          r == &COLBLOCK::col || r == c.subclass || (hidden && r == &COLBLOCK::hid);
      const COLREC& all = sim.col[c.sender][2].*r;
      const COLREC& repeat = sim.dp[c.sender][2].*r;
      EXPECT_EQ(all.total, in_class ? c.col : 0u);
      EXPECT_EQ(all.da, in_class ? c.col : 0u);  // wanted DATA, interfering ACK
      EXPECT_EQ(repeat.total, in_class ? 1u : 0u);
      EXPECT_EQ(repeat.da, in_class ? 1u : 0u);
    }
    // The frame hit twice collided once; the interferer's ACKs were for
    // another node.
    EXPECT_EQ(stats(c.sender).air_collided_to[2], c.col == 2 ? 1u : 0u);
    EXPECT_EQ(stats(c.interferer).air_collided_to[2], 0u);
  }
}

// One interferer ends and another starts in the same tick: the collision
// goes on, and the newcomer is not counted.
TEST_F(ChannelTest, InterfererSwapKeepsCollision) {
  ArmFlow(3, 2);
  const uint64_t t = sim.g_sim_time;
  RunTick(sim);
  RunTo(sim, t + 5);
  ArmAck(sim, 0);
  RunTo(sim, t + 5 + ACK);
  ArmAck(sim, 1);  // starts as node 0's ACK ends
  RunTick(sim);

  EXPECT_EQ(node(2).num_onair, 2);
  EXPECT_EQ(node(2).flag_collision, 1);
  EXPECT_EQ(node(2).state, STATE_RX_DAT);
  EXPECT_EQ(sim.col[3][2].col.total, 1u);
}

// Node 2 receives DATA from node 3 when a 28 µs ACK of node 0 hits it. When
// the ACK ends, the collision ends; a running NAV postpones the reset to
// its expiry.
TEST_F(ChannelTest, CollisionEndResetsUnlessNavRuns) {
  for (const int32_t nav : {0, 3}) {
    SCOPED_TRACE(nav);
    Reset(IN_WINDOW);
    ArmFlow(3, 2);
    const uint64_t t = sim.g_sim_time;
    RunTick(sim);
    ASSERT_EQ(node(2).state, STATE_RX_DAT);
    RunTo(sim, t + 5);
    ArmAck(sim, 0);
    const uint64_t end = t + 5 + ACK;
    RunTo(sim, end);
    ASSERT_EQ(node(2).flag_collision, 1);
    node(2).nav = nav;

    const uint64_t reset = RunUntil(sim, StateIs(2, STATE_IDLE));

    EXPECT_EQ(reset, nav == 0 ? end : end + nav - 1);
    EXPECT_EQ(node(2).flag_collision, 0);
  }
}

// Node 2 waits SIFS to send an ACK when the overlap at it ends. The reset
// takes it out of STATE_WAIT_TX_ACK halfway through the pass: node 1, handled
// before it, still heard it as carrier; nodes 3 and 4, handled after it, do not.
TEST_F(ChannelTest, ResetAtCollisionEndIsNoCarrierForLaterNodes) {
  node(2).state = STATE_WAIT_TX_ACK;
  node(2).flag_collision = 1;

  CheckChannelStateAll(sim);

  ASSERT_EQ(node(2).state, STATE_IDLE);
  EXPECT_EQ(node(1).flag_busy, 1);
  EXPECT_EQ(node(3).flag_busy, 0);
  EXPECT_EQ(node(4).flag_busy, 0);
}

// Node 0 contends with backoff_timer 45 (or 27 while EIFS is pending) when a
// neighbour starts waiting to ACK.
TEST_F(ChannelTest, BackoffFreezeRoundsUpToSlot) {
  struct Case {
    uint64_t backoff_timer;
    uint64_t idle_time;
    int32_t flag_eifs;
    uint64_t frozen;
  };
  const Case cases[] = {
      {45, 50, 0, 36},                   // 16 µs of backoff spent: 29 rounds up to 36
      {45, 52, 0, 27},                   // 18 µs spent: a whole number of slots stays
      {45, 35, 0, 45},                   // 44 rounds up to 45
      {45, 34, 0, 45},                   // still inside DIFS
      {45, 0, 0, 45},  {27, 80, 1, 27},  // 25 rounds up to 27
      {27, 78, 1, 27},                   // still inside EIFS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.backoff_timer << " at " << c.idle_time);
    Reset(IN_WINDOW);
    Queue(0, 1);
    node(0).state = STATE_WAIT_DIFS_AND_CW;
    node(0).backoff_timer = c.backoff_timer;
    node(0).idle_time = c.idle_time;
    node(0).flag_eifs = c.flag_eifs;
    ArmAck(sim, 1);
    node(1).idle_time = 0;  // its ACK is still SIFS away

    RunTick(sim);

    EXPECT_EQ(node(0).backoff_timer, c.frozen);
    EXPECT_EQ(node(0).idle_time, 0u);
    EXPECT_EQ(node(0).flag_freeze, 1);
  }
}

// Node 0 contends with backoff_timer 45 and hears two ACKs of node 1, each
// after 50 µs of idle medium. The freeze is taken once per busy period: the
// first ACK leaves 36, the second 27.
TEST_F(ChannelTest, EveryBusyPeriodFreezesTheBackoffAgain) {
  Queue(0, 1);
  node(0).state = STATE_WAIT_DIFS_AND_CW;
  node(0).backoff_timer = 45;
  node(0).idle_time = 50;
  ArmAck(sim, 1);
  RunTick(sim);
  ASSERT_EQ(node(0).flag_freeze, 1);
  EXPECT_EQ(node(0).backoff_timer, 36u);

  RunUntil(sim, [](const Simulation& s) { return s.node[0].flag_busy == 0; });
  EXPECT_EQ(node(0).flag_freeze, 0);  // in the first tick without carrier
  RunUntil(sim, [](const Simulation& s) { return s.node[0].idle_time == 50; });
  ArmAck(sim, 1);
  RunTick(sim);

  EXPECT_EQ(node(0).flag_freeze, 1);
  EXPECT_EQ(node(0).backoff_timer, 27u);
}

// A neighbour in STATE_WAIT_TX_ACK has no frame on the air yet but is
// carrier already; EIFS follows unless the node is receiving or has a NAV.
TEST_F(ChannelTest, NeighbourWaitingToAckMakesNodeBusy) {
  struct Case {
    int32_t flag_rx;
    int32_t nav;
    int32_t flag_eifs;
  };
  for (const Case c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{0, 5, 0}}) {
    SCOPED_TRACE(testing::Message() << "flag_rx " << c.flag_rx << " nav " << c.nav);
    Reset(IN_WINDOW);
    Queue(0, 1);
    node(0).state = STATE_WAIT_DIFS_AND_CW;
    node(0).backoff_timer = 900;
    node(0).idle_time = 10;
    node(0).flag_rx = c.flag_rx;
    node(0).nav = c.nav;
    node(1).state = STATE_WAIT_TX_ACK;

    CheckChannelStateAll(sim);

    EXPECT_EQ(node(0).flag_busy, 1);
    EXPECT_EQ(node(0).idle_time, 0u);
    EXPECT_EQ(node(0).flag_eifs, c.flag_eifs);
    EXPECT_EQ(node(4).flag_busy, 0);  // out of range of node 1
  }
}

// idle_time counts in the four waiting states on a free medium with no NAV;
// rx_time drops to 0 when the air is clear.
TEST_F(ChannelTest, IdleTimeCountsOnlyInWaitingStates) {
  struct Case {
    MacState state;
    int32_t nav;
    uint64_t idle_after;
  };
  const Case cases[] = {
      {STATE_WAIT_DIFS_AND_CW, 0, 1},
      {STATE_WAIT_TX_CTS, 0, 1},
      {STATE_WAIT_TX_DAT, 0, 1},
      {STATE_WAIT_TX_ACK, 0, 1},
      {STATE_IDLE, 0, 0},
      {STATE_RX_DAT, 0, 0},
      {STATE_WAIT_RX_ACK, 0, 0},
      {STATE_WAIT_DIFS_AND_CW, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " nav " << c.nav);
    Reset(IN_WINDOW);
    node(8).state = c.state;
    node(8).nav = c.nav;
    node(8).rx_time = 17;
    CheckChannelStateAll(sim);
    EXPECT_EQ(node(8).idle_time, c.idle_after);
    EXPECT_EQ(node(8).rx_time, 0u);  // nothing on the air
  }
}

// Node 0 sends DATA to node 1. Node 2 overhears it while idle, so it takes
// the frame at its first tick as one for another node and raises its NAV:
// the frame stays on the air at node 2, but node 2 no longer receives it.
TEST_F(ChannelTest, ReceptionTimeGrowsOnlyWhileReceiving) {
  ArmFlow(0, 1);
  const uint64_t t = sim.g_sim_time;
  RunTo(sim, t + 10);

  EXPECT_EQ(node(1).rx_time, 10u);
  ASSERT_EQ(node(2).num_onair, 1);
  ASSERT_EQ(node(2).flag_rx, 0);
  EXPECT_EQ(node(2).rx_time, 0u);
}

// Node 0 alone sends one packet: it is active inside DIFS, through DATA and
// while it waits for the ACK, but not while it counts its backoff down.
// Inside DIFS means idle_time 0 to 34; with no backoff the tick at 34 is
// already the first tick of DATA.
TEST_F(ChannelTest, ConcurrencyCountsActiveTicks) {
  struct Case {
    uint64_t backoff_timer;
    uint64_t active;
  };
  const Case cases[] = {{0, DIFS + DAT + SIFS + ACK}, {3 * SLOTTIME, DIFS + 1 + DAT + SIFS + ACK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backoff_timer);
    Reset(IN_WINDOW);
    IdlePair(c.backoff_timer);
    RunUntil(sim, StateIs(0, STATE_IDLE));

    EXPECT_EQ(sim.trans_con[0][0], c.active);
    for (int32_t a = 0; a < kLineNodes; ++a) {
      for (int32_t b = 0; b < kLineNodes; ++b) {
        if (a != 0 || b != 0) {
          EXPECT_EQ(sim.trans_con[a][b], 0u) << a << "," << b;
        }
      }
    }
  }
}

TEST_F(ChannelTest, GroupCounts) {
  struct Case {
    std::vector<int32_t> active;
    uint64_t trans1;
    uint64_t trans2;
  };
  const Case cases[] = {{{0, 2}, 0, 0}, {{0, 2, 6}, 1, 0}, {{0, 2, 6, 8}, 1, 1}};
  for (const Case& c : cases) {
    Reset(IN_WINDOW);
    for (int32_t i : c.active) node(i).state = STATE_WAIT_RX_ACK;
    CheckChannelStateAll(sim);
    EXPECT_EQ(sim.temp_trans1, c.trans1);
    EXPECT_EQ(sim.temp_trans2, c.trans2);
    for (int32_t i : c.active) {
      for (int32_t j : c.active) EXPECT_EQ(sim.trans_con[i][j], 1u);
    }
  }
}

}  // namespace
}  // namespace quorlen::test
