// Receive-side handlers of the contention states and the control-frame
// waits, the NAV, and the RTS/CTS timeline.
#include "built_in_line.h"
#include "event/node_schedule.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

using RxHandlersTest = NetworkTest;

// Node 2 holds a frame from node 3 in its receive slot and a pending EIFS, so
// that consuming the frame shows.
TEST_F(RxHandlersTest, IdleAndContendingNodesActOnFrames) {
  constexpr int32_t ME = 2;
  constexpr int32_t OTHER = 4;
  struct Case {
    const char* name;
    MacState state;
    int32_t type;
    int32_t receiver;
    uint64_t rx_time;
    int32_t flag_collision;
    int32_t error;
    MacState next_state;
    int32_t nav;
    int32_t flag_rx;
    int32_t flag_eifs;
  };
  const MacState I = STATE_IDLE;
  const MacState C = STATE_WAIT_DIFS_AND_CW;
  const Case cases[] = {
      // An RTS for the node is answered once complete, like a contender does.
      {"idle, RTS for me at its first tick", I, FRAME_RTS, ME, 0, 0, 0, I, 0, 1, 1},
      {"idle, RTS for me not complete", I, FRAME_RTS, ME, RTS_TIME - 1, 0, 0, I, 0, 1, 1},
      {"idle, RTS for me complete", I, FRAME_RTS, ME, RTS_TIME, 0, 0, STATE_WAIT_TX_CTS, 0, 0, 0},
      {"idle, RTS for another", I, FRAME_RTS, OTHER, 0, 0, 0, I, NAV_RTS, 0, 0},
      {"idle, CTS for me", I, FRAME_CTS, ME, 0, 0, 0, I, NAV_CTS, 0, 0},
      {"idle, CTS for another", I, FRAME_CTS, OTHER, 0, 0, 0, I, NAV_CTS, 0, 0},
      {"idle, DATA for me", I, FRAME_DATA, ME, 0, 0, 0, STATE_RX_DAT, 0, 1, 1},
      {"idle, DATA for another", I, FRAME_DATA, OTHER, 0, 0, 0, I, NAV_DAT, 0, 0},
      {"idle, ACK", I, FRAME_ACK, OTHER, 0, 0, 0, I, 0, 0, 0},
      {"idle, in collision", I, FRAME_DATA, ME, 0, 1, 0, I, 0, 1, 1},
      {"idle, frame in error", I, FRAME_DATA, ME, 0, 0, 1, I, 0, 1, 1},
      {"contending, DATA header not in", C, FRAME_DATA, ME, MH - 1, 0, 0, C, 0, 1, 1},
      {"contending, DATA header in", C, FRAME_DATA, ME, MH, 0, 0, STATE_RX_DAT, 0, 1, 1},
      {"contending, RTS complete", C, FRAME_RTS, OTHER, RTS_TIME, 0, 0, C, NAV_RTS, 0, 0},
      {"contending, ACK complete", C, FRAME_ACK, ME, ACK, 0, 0, C, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(IN_WINDOW);
    NODE& n = node(ME);
    n.state = c.state;
    PACKET f = ControlFrame(c.type, 3, c.receiver);
    f.head_time = c.type == FRAME_RTS ? RTS_TIME : MH;
    f.error = c.error;
    GiveFrame(sim, ME, f, c.rx_time);
    n.flag_collision = c.flag_collision;
    n.flag_eifs = 1;
    n.backoff_timer = 45;

    CheckRxEventAll(sim);

    EXPECT_EQ(n.state, c.next_state);
    EXPECT_EQ(n.nav, c.nav);
    EXPECT_EQ(n.flag_rx, c.flag_rx);
    EXPECT_EQ(n.flag_eifs, c.flag_eifs);
    EXPECT_EQ(n.timer, c.next_state == STATE_WAIT_TX_CTS ? RESPONSE_TIMEOUT : 0);
    EXPECT_EQ(n.backoff_timer, 45u);  // kept for when the node contends again
  }
}

// SetNav clears timer, idle_time and rx_time whatever the mode, and never
// shortens a running NAV.
TEST_F(RxHandlersTest, SetNavNeverShortens) {
  struct Case {
    int32_t before;
    int32_t mode;
    int32_t after;
  };
  const Case cases[] = {
      {0, NAV_MODE_RTS, NAV_RTS},
      {300, NAV_MODE_RTS, NAV_RTS},
      {300, NAV_MODE_DAT, 300},
      {NAV_CTS, NAV_MODE_CTS, NAV_CTS},
      {7, 3, 7},  // not a NAV mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " mode " << c.mode);
    NODE& n = node(5);
    n.nav = c.before;
    n.timer = 30;
    n.idle_time = 12;
    n.rx_time = 28;
    SetNav(sim, 5, c.mode);
    EXPECT_EQ(n.nav, c.after);
    EXPECT_EQ(n.timer, 0);
    EXPECT_EQ(n.idle_time, 0u);
    EXPECT_EQ(n.rx_time, 0u);
  }
}

// A complete reply found in the same tick as the timeout is too late.
TEST_F(RxHandlersTest, ReplyAtTimerZeroLoses) {
  struct Case {
    MacState state;
    int32_t reply;
    int32_t timer;
    MacState next_state;
    int32_t retry;
  };
  const Case cases[] = {
      {STATE_WAIT_RX_CTS, FRAME_CTS, 0, STATE_WAIT_DIFS_AND_CW, 1},
      {STATE_WAIT_RX_CTS, FRAME_CTS, 1, STATE_WAIT_TX_DAT, 0},
      {STATE_WAIT_RX_ACK, FRAME_ACK, 0, STATE_WAIT_DIFS_AND_CW, 1},
      {STATE_WAIT_RX_ACK, FRAME_ACK, 1, STATE_IDLE, 0},  // delivered, buffer empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " timer " << c.timer);
    Reset(IN_WINDOW);
    Queue(0, 1);
    node(0).state = c.state;
    node(0).timer = c.timer;
    GiveFrame(sim, 0, ControlFrame(c.reply, 1, 0), 28);

    CheckRxEventAll(sim);

    EXPECT_EQ(node(0).state, c.next_state);
    EXPECT_EQ(node(0).retry, c.retry);
    EXPECT_EQ(stats(0).retx_count, c.retry);
  }
}

// The two waits of an RTS/CTS exchange take only their own reply: node 0
// waits with 30 µs left on its timer while node 1 sends it a CTS or a DATA
// frame. Eight ticks before the reply is in, the fast-forward must plan the
// same: up to the reply for node 0, up to the timer for any other node.
TEST_F(RxHandlersTest, WaitsTakeOnlyTheirOwnReply) {
  constexpr int32_t TIMER = 30;
  struct Case {
    const char* name;
    MacState state;
    int32_t type;
    int32_t receiver;
    MacState sender_state;
    MacState next_state;
    int32_t timer;
    int32_t flag_rx;
  };
  const Case cases[] = {
      {"CTS for me", STATE_WAIT_RX_CTS, FRAME_CTS, 0, STATE_TX_CTS, STATE_WAIT_TX_DAT,
       RESPONSE_TIMEOUT, 0},
      {"CTS for another", STATE_WAIT_RX_CTS, FRAME_CTS, 2, STATE_TX_CTS, STATE_WAIT_RX_CTS, TIMER,
       1},
      {"DATA for me", STATE_WAIT_RX_DAT, FRAME_DATA, 0, STATE_TX_DAT, STATE_RX_DAT, TIMER, 1},
      {"DATA for another", STATE_WAIT_RX_DAT, FRAME_DATA, 2, STATE_TX_DAT, STATE_WAIT_RX_DAT, TIMER,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(IN_WINDOW);
    NODE& n = node(0);
    n.state = c.state;
    n.timer = TIMER;
    const PACKET f = c.type == FRAME_DATA ? DataPacket(sim, 1, c.receiver, c.receiver)
                                          : ControlFrame(c.type, 1, c.receiver);
    const uint64_t complete = c.type == FRAME_CTS ? CTS_TIME : MH;  // or the DATA header
    node(1).state = c.sender_state;
    air(0).onair[0] = ONAIR{c.type, c.receiver, 1, 0, 0, IN_WINDOW};
    n.num_onair = 1;
    n.flag_busy = 1;
    GiveFrame(sim, 0, f, complete - 8);

    CounterMotion motion;
    const bool mine = c.receiver == 0;
    EXPECT_EQ(NodeQuietTicks(sim, 0, CarrierSourceMask(sim, kLineMask), motion),
              mine ? 8u : static_cast<uint64_t>(TIMER));

    n.rx_time = complete;
    CheckRxEventAll(sim);

    EXPECT_EQ(n.state, c.next_state);
    EXPECT_EQ(n.timer, c.timer);
    EXPECT_EQ(n.flag_rx, c.flag_rx);
  }
}

class RtsCtsTest : public NetworkTest {
 protected:
  // Node 0 holds a packet for node 1 too long for basic access and sends the
  // RTS in the next tick. The built-in DATA length never needs RTS.
  void ArmRts() {
    Queue(0, 1);
    HeadPacket(queue(0)).length = sim.config.rts_threshold + 1;
    ArmData(sim, 0);
  }
  // Node i waits with a packet of its own and a backoff that outlasts the test.
  void Wait(int32_t i, int32_t dst) {
    Queue(i, dst);
    node(i).state = STATE_WAIT_DIFS_AND_CW;
    node(i).backoff_timer = 900;
  }
};

//  t      t+30  t+46   tc=t+74  tc+16          tc+44
//  | RTS   | SIFS | CTS  | SIFS    | DATA header  | DATA ...  | SIFS | ACK |
TEST_F(RtsCtsTest, ExchangeWithContendingReceiver) {
  ArmRts();
  Wait(1, 0);  // the receiver contends, so it answers the complete RTS
  Wait(3, 2);  // a contending overhearer; node 2 overhears while idle
  const uint64_t t = sim.g_sim_time;

  RunTick(sim);
  ASSERT_EQ(node(0).state, STATE_TX_RTS);
  EXPECT_EQ(node(2).nav, NAV_RTS - 1);  // raised in the first tick, then counted down once
  EXPECT_EQ(node(3).nav, 0);

  EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_WAIT_TX_CTS)), t + RTS_TIME);
  EXPECT_EQ(node(3).nav, NAV_RTS - 1);  // raised once rx_time reached 30
  EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_TX_CTS)), t + RTS_TIME + SIFS);

  const uint64_t tc = t + RTS_TIME + SIFS + CTS_TIME;
  RunTo(sim, tc);
  EXPECT_EQ(node(0).timer, 1);
  RunTick(sim);
  EXPECT_EQ(node(0).state, STATE_WAIT_TX_DAT);
  EXPECT_EQ(node(1).state, STATE_WAIT_RX_DAT);

  EXPECT_EQ(RunUntil(sim, StateIs(0, STATE_TX_DAT)), tc + SIFS);
  EXPECT_EQ(HeadPacket(queue(0)).tx_start_time, 0u);  // never sent by basic access
  RunTo(sim, tc + SIFS + MH);
  EXPECT_EQ(node(1).timer, 1);
  RunTick(sim);
  EXPECT_EQ(node(1).state, STATE_RX_DAT);

  // The contender's NAV runs out with the last tick of the ACK.
  const uint64_t ack_seen = tc + SIFS + DAT + SIFS + ACK;
  EXPECT_EQ(RunUntil(sim, [](const Simulation& s) { return s.node[3].nav == 0; }), ack_seen - 1);
  RunTick(sim);
  EXPECT_EQ(node(0).num_buffer, 0);
  EXPECT_EQ(node(0).state, STATE_IDLE);
  EXPECT_EQ(stats(1).rx_count, 1u);
}

// Regression: an idle receiver used to act on an RTS at the RTS's first tick.
// Its 45 µs CTS timer then ran out one tick before SIFS after the 30 µs RTS
// had passed, no CTS was ever sent, and with every frame on RTS/CTS no flow
// carried anything. It now answers the complete RTS, as a contender does.
// Node 2 overhears while idle, node 3 while contending; both hear 0 and 1.
//
//  t      t+30  t+46   tc=t+74  tc+16          tc+44           ack_seen-28  ack_seen
//  | RTS   | SIFS | CTS  | SIFS    | DATA header  | DATA ... | SIFS | ACK        |
TEST_F(RtsCtsTest, IdleReceiverCtsTimeoutOneTickEarly) {
  struct Case {
    int32_t payload;
    // From the formulas by hand: f = ((payload + 4) * 8 + 221) / 216 symbols.
    uint64_t dat;     // (f + 7) * 4
    int32_t nav_rts;  // (f + 33) * 4
    int32_t nav_cts;  // (f + 22) * 4
    int32_t nav_dat;  // (f + 11) * 4
  };
  const Case cases[] = {{1500, 252, 356, 312, 268}, {500, 104, 208, 164, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    sim.SetPayload(c.payload - PAYLOAD_HEADER_BYTES);
    sim.config.rts_threshold = 0;  // the DATA length of every payload is above it
    Reset(IN_WINDOW);
    Queue(0, 1);
    ArmData(sim, 0);
    Wait(3, 2);
    const uint64_t t = sim.g_sim_time;

    RunTick(sim);
    ASSERT_EQ(node(0).state, STATE_TX_RTS);
    EXPECT_EQ(node(1).state, STATE_IDLE);  // the RTS is not complete yet
    EXPECT_EQ(node(1).flag_rx, 1);
    EXPECT_EQ(node(2).nav, c.nav_rts - 1);  // raised in the first tick, then counted down
    EXPECT_EQ(node(3).nav, 0);

    EXPECT_EQ(RunUntil(sim, StateIs(0, STATE_WAIT_RX_CTS)), t + RTS_TIME);
    EXPECT_EQ(node(1).state, STATE_WAIT_TX_CTS);  // in the same tick
    EXPECT_EQ(node(1).timer, RESPONSE_TIMEOUT - 1);
    EXPECT_EQ(node(3).nav, c.nav_rts - 1);  // raised once rx_time reached 30
    EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_TX_CTS)), t + RTS_TIME + SIFS);
    EXPECT_EQ(node(2).nav, c.nav_cts - 1);  // raised again by the CTS

    const uint64_t tc = t + RTS_TIME + SIFS + CTS_TIME;
    RunTo(sim, tc);
    EXPECT_EQ(node(0).timer, 1);
    RunTick(sim);
    EXPECT_EQ(node(0).state, STATE_WAIT_TX_DAT);
    EXPECT_EQ(node(1).state, STATE_WAIT_RX_DAT);

    EXPECT_EQ(RunUntil(sim, StateIs(0, STATE_TX_DAT)), tc + SIFS);
    EXPECT_EQ(node(0).timer, static_cast<int32_t>(c.dat) - 1);
    EXPECT_EQ(HeadPacket(queue(0)).tx_start_time, 0u);  // never sent by basic access
    EXPECT_EQ(node(2).nav, c.nav_dat - 1);             // the DATA asks for no longer
    RunTo(sim, tc + SIFS + MH);
    EXPECT_EQ(node(1).timer, 1);
    RunTick(sim);
    EXPECT_EQ(node(1).state, STATE_RX_DAT);

    EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_WAIT_TX_ACK)), tc + SIFS + c.dat);
    const uint64_t ack_seen = tc + SIFS + c.dat + SIFS + ACK;
    // The idle overhearer raised its NAVs at the frames' first ticks, so it
    // is free a header time before the ACK ends, the contender with its end.
    auto nav_over = [](int32_t i) {
      return [i](const Simulation& s) { return s.node[i].nav == 0; };
    };
    EXPECT_EQ(RunUntil(sim, nav_over(2)), ack_seen - 1 - MH);
    EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_TX_ACK)), tc + SIFS + c.dat + SIFS);
    EXPECT_EQ(RunUntil(sim, nav_over(3)), ack_seen - 1);
    EXPECT_EQ(node(0).timer, 1);
    EXPECT_EQ(node(0).rx_time, ACK);
    RunTick(sim);
    EXPECT_EQ(node(0).state, STATE_IDLE);
    EXPECT_EQ(node(0).num_buffer, 0);
    EXPECT_EQ(node(0).retry, 0);
    EXPECT_EQ(stats(1).rx_count, 1u);
  }
}

}  // namespace
}  // namespace quorlen::test
