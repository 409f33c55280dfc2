// Transmit-side handlers: the DIFS/EIFS plus backoff test, the air time of a
// DATA frame, the NAV hold, RTS above the threshold, the snapshot, and the
// wait before an ACK.
#include "network_fixture.h"

namespace quorlen::test {
namespace {

using TxHandlersTest = NetworkTest;

// Node 0 contends from the next tick on, with idle_time counting from 0.
void Contend(Simulation& sim, uint64_t backoff_timer, int32_t flag_eifs) {
  NODE& n = sim.node[0];
  n.state = STATE_WAIT_DIFS_AND_CW;
  n.idle_time = 0;
  n.backoff_timer = backoff_timer;
  n.flag_eifs = flag_eifs;
}

// The handler in tick t0 + k sees idle_time k, so the frame starts in the
// tick at which idle_time equals backoff_timer + DIFS (or + EIFS).
TEST_F(TxHandlersTest, DataStartsAfterDeferralPlusBackoff) {
  struct Case {
    uint64_t backoff_timer;
    int32_t flag_eifs;
    uint64_t start_idle_time;
    uint64_t snapshots;
  };
  const Case cases[] = {
      {27, 0, 27 + DIFS, 1},  // 61, snapshot taken
      {27, 1, 27 + EIFS, 0},  // 105, no snapshot after EIFS
      {0, 0, DIFS, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_idle_time);
    Reset(IN_WINDOW);
    Queue(0, 1);
    Contend(sim, c.backoff_timer, c.flag_eifs);
    const uint64_t t0 = sim.g_sim_time;

    const uint64_t t = RunUntil(sim, StateIs(0, STATE_TX_DAT));

    EXPECT_EQ(t, t0 + c.start_idle_time);
    EXPECT_EQ(HeadPacket(queue(0)).tx_start_time, t);
    EXPECT_EQ(node(0).flag_eifs, 0);
    EXPECT_EQ(sim.X_count[0][0], c.snapshots);
  }
}

//  t               t+251  t+252
//  | DATA on the air  |    | WAIT_RX_ACK, entries gone
TEST_F(TxHandlersTest, DataStaysOnAirForItsAirTime) {
  Queue(0, 1);
  ArmData(sim, 0);
  const uint64_t t = sim.g_sim_time;
  RunTo(sim, t + DAT);  // ticks t to t + 251 have run
  EXPECT_EQ(node(0).state, STATE_TX_DAT);
  for (int32_t n : {1, 2, 3}) EXPECT_EQ(node(n).num_onair, 1) << n;
  EXPECT_EQ(stats(0).tx_count, 0u);

  RunTick(sim);  // tick t + 252

  EXPECT_EQ(node(0).state, STATE_WAIT_RX_ACK);
  EXPECT_EQ(node(0).timer, RESPONSE_TIMEOUT - 1);  // decremented in the tick it was loaded
  for (int32_t n : {1, 2, 3}) EXPECT_EQ(node(n).num_onair, 0) << n;
  EXPECT_EQ(stats(0).tx_count, 1u);
  EXPECT_EQ(stats(0).tx_count_to[1], 1u);
}

// While a NAV runs the contender neither counts nor sends; its expiry
// restarts the DIFS count from 0 with the same backoff.
TEST_F(TxHandlersTest, NavHoldsContenderAndExpiryRestartsDifs) {
  constexpr int32_t kNav = 10;
  constexpr uint64_t kBackoff = 2 * SLOTTIME;
  Queue(0, 1);
  Contend(sim, kBackoff, 0);
  node(0).idle_time = 20;  // halfway through DIFS when the NAV arrives
  node(0).nav = kNav;
  const uint64_t t0 = sim.g_sim_time;

  const uint64_t t = RunUntil(sim, StateIs(0, STATE_TX_DAT));

  const uint64_t reset = t0 + kNav - 1;  // the tick in which nav goes 1 -> 0
  EXPECT_EQ(t, reset + 1 + DIFS + kBackoff);
  EXPECT_EQ(stats(0).backoff_count, 1);
}

TEST_F(TxHandlersTest, RtsOnlyAboveThreshold) {
  struct Case {
    int32_t length;
    MacState state;
  };
  for (const Case c :
       {Case{DEFAULT_RTS_THRESHOLD, STATE_TX_DAT}, Case{DEFAULT_RTS_THRESHOLD + 1, STATE_TX_RTS}}) {
    SCOPED_TRACE(c.length);
    Reset(IN_WINDOW);
    Queue(0, 1);
    HeadPacket(queue(0)).length = c.length;
    ArmData(sim, 0);
    RunTick(sim);
    EXPECT_EQ(node(0).state, c.state);
    const bool basic = c.state == STATE_TX_DAT;
    EXPECT_EQ(HeadPacket(queue(0)).tx_start_time, basic ? IN_WINDOW : 0u);
    EXPECT_EQ(sim.X_count[0][0], basic ? 1u : 0u);
    EXPECT_EQ(air(1).rx_frame.type, basic ? FRAME_DATA : FRAME_RTS);
  }
}

// What every node is doing when node 0 starts DATA after DIFS. The snapshot
// has no window test.
TEST_F(TxHandlersTest, SnapshotClassifiesEveryNode) {
  enum Category { X, Y, Z };
  struct Case {
    int32_t j;
    MacState state;
    int32_t nav;
    uint64_t idle_time;
    int32_t flag_busy;
    Category category;
  };
  const Case cases[] = {
      {1, STATE_WAIT_DIFS_AND_CW, 0, DIFS, 0, X},      // still inside DIFS
      {2, STATE_WAIT_DIFS_AND_CW, 0, DIFS + 1, 0, Z},  // counting down its backoff
      {3, STATE_WAIT_DIFS_AND_CW, 0, 0, 1, Y},
      {4, STATE_IDLE, 0, 0, 1, Y},
      {5, STATE_IDLE, 0, 0, 0, Z},
      {6, STATE_WAIT_RX_ACK, 0, 0, 0, X},
      {7, STATE_WAIT_TX_ACK, 0, 0, 0, Y},
      {8, STATE_RX_DAT, 0, 0, 0, Y},
      {9, STATE_WAIT_DIFS_AND_CW, 5, 0, 0, Z},  // held by a NAV
  };
  Reset(BEFORE_WINDOW);
  Queue(0, 1);
  ArmData(sim, 0);
  for (const Case& c : cases) {
    NODE& n = node(c.j);
    n.state = c.state;
    n.nav = c.nav;
    n.idle_time = c.idle_time;
    n.flag_busy = c.flag_busy;
    n.backoff_timer = 900;  // none of them sends in this tick
    n.timer = RESPONSE_TIMEOUT;
  }
  CheckTxEventAll(sim);

  ASSERT_EQ(node(0).state, STATE_TX_DAT);
  EXPECT_EQ(sim.X_count[0][0], 1u);  // the sender itself
  for (const Case& c : cases) {
    SCOPED_TRACE(c.j);
    EXPECT_EQ(sim.X_count[0][c.j], c.category == X ? 1u : 0u);
    EXPECT_EQ(sim.Y_count[0][c.j], c.category == Y ? 1u : 0u);
    EXPECT_EQ(sim.Z_count[0][c.j], c.category == Z ? 1u : 0u);
  }
}

// Node 1 has just received DATA completely, with `nav` still running. Idle
// time does not count under a NAV, so the ACK never comes; whichever ends
// first, the NAV or the 45 µs timer, resets the node.
TEST_F(TxHandlersTest, NavRunningAtDataEndForbidsTheAck) {
  struct Case {
    int32_t nav;
    uint64_t leaves_after;
    MacState next_state;
  };
  const Case cases[] = {
      {0, SIFS, STATE_TX_ACK},
      {10, 10 - 1, STATE_IDLE},
      {100, RESPONSE_TIMEOUT, STATE_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nav);
    Reset(IN_WINDOW);
    ReceiveData(sim, 1, DataPacket(sim, 0, 1, 1), DAT);
    node(1).nav = c.nav;
    const uint64_t t0 = sim.g_sim_time;

    RunTick(sim);
    ASSERT_EQ(node(1).state, STATE_WAIT_TX_ACK);
    const uint64_t t =
        RunUntil(sim, [](const Simulation& s) { return s.node[1].state != STATE_WAIT_TX_ACK; });

    EXPECT_EQ(t, t0 + c.leaves_after);
    EXPECT_EQ(node(1).state, c.next_state);
  }
}

// Every wait ends when its timer has run out: a missing CTS, DATA after CTS
// or ACK is a failed attempt; a missing chance to answer is not.
TEST_F(TxHandlersTest, WaitsEndWhenTimerRunsOut) {
  struct Case {
    MacState state;
    int32_t retry;
  };
  const Case cases[] = {
      {STATE_WAIT_TX_CTS, 0}, {STATE_WAIT_TX_DAT, 1}, {STATE_WAIT_TX_ACK, 0},
      {STATE_WAIT_RX_CTS, 1}, {STATE_WAIT_RX_DAT, 0}, {STATE_WAIT_RX_ACK, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Reset(IN_WINDOW);
    Queue(0, 1);
    node(0).state = c.state;
    node(0).timer = 0;
    node(0).backoff_timer = 45;
    RunTick(sim);
    EXPECT_EQ(node(0).state, STATE_WAIT_DIFS_AND_CW);
    EXPECT_EQ(node(0).retry, c.retry);
    EXPECT_EQ(stats(0).retx_count, c.retry);
    if (c.retry == 0) {
      EXPECT_EQ(node(0).backoff_timer, 45u);  // no new draw without a failure
    }
  }
}

}  // namespace
}  // namespace quorlen::test
