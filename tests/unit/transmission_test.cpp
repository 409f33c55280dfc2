// Putting frames on the air (delivery, registration, frame numbers, the
// same-start mark) and taking them off again.
#include "built_in_line.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

using TransmissionTest = NetworkTest;

// Node 2 reaches and interferes with 0, 1, 3, 4 and 5.
TEST_F(TransmissionTest, DataReachesNeighboursNotInCollision) {
  Queue(2, 3);
  node(2).idle_time = 50;
  node(4).flag_collision = 1;  // keeps what it had, but still counts the frame
  air(4).rx_frame = ControlFrame(FRAME_ACK, 5, 4);
  sim.g_no = 7;

  TxPacket(sim, 2, FRAME_DATA);

  EXPECT_EQ(node(2).state, STATE_TX_DAT);
  EXPECT_EQ(node(2).timer, static_cast<int32_t>(DAT));
  EXPECT_EQ(node(2).tx_frame_no, 7u);
  EXPECT_EQ(sim.g_no, 8u);
  EXPECT_EQ(node(2).idle_time, 50u);  // the sender's own counters are left alone
  EXPECT_EQ(node(2).flag_rx, 0);
  for (int32_t n : {0, 1, 3, 5}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(node(n).flag_rx, 1);
    EXPECT_EQ(air(n).rx_frame.type, FRAME_DATA);
    EXPECT_EQ(air(n).rx_frame.sender, 2);
    EXPECT_EQ(air(n).rx_frame.receiver, 3);
  }
  EXPECT_EQ(node(4).flag_rx, 0);
  EXPECT_EQ(air(4).rx_frame.type, FRAME_ACK);
  for (int32_t n : {0, 1, 3, 4, 5}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(node(n).num_onair, 1);
    const ONAIR& e = air(n).onair[0];
    EXPECT_EQ(e.type, FRAME_DATA);
    EXPECT_EQ(e.receiver, 3);
    EXPECT_EQ(e.sender, 2);
    EXPECT_EQ(e.frame_no, 7u);
    EXPECT_EQ(e.start_time, IN_WINDOW);
    EXPECT_EQ(e.collided, 0);
  }
  for (int32_t n : {6, 7, 8, 9}) {
    EXPECT_EQ(node(n).flag_rx, 0) << n;
    EXPECT_EQ(node(n).num_onair, 0) << n;
  }
}

// RTS is addressed by the route to the head packet's destination; CTS and
// ACK answer the sender of whatever frame is in rx_frame now, if it is the
// next hop of one of the responder's routes.
TEST_F(TransmissionTest, ControlFrames) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t answered;  // sender of the frame in rx_frame
    MacState state;
    int32_t timer;
    int32_t head_time;
    int32_t receiver;
  };
  const Case cases[] = {
      {"RTS", FRAME_RTS, 5, STATE_TX_RTS, RTS_TIME, RTS_TIME, 1},
      {"CTS", FRAME_CTS, 1, STATE_TX_CTS, CTS_TIME, CTS_TIME, 1},
      {"ACK", FRAME_ACK, 1, STATE_TX_ACK, ACK, ACK, 1},
      {"ACK to a node without a route", FRAME_ACK, 2, STATE_TX_ACK, ACK, ACK, NO_NODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(IN_WINDOW);
    Queue(0, 1);
    air(0).rx_frame = ControlFrame(FRAME_DATA, c.answered, 0);
    TxPacket(sim, 0, c.kind);

    EXPECT_EQ(node(0).state, c.state);
    EXPECT_EQ(node(0).timer, c.timer);
    const PACKET& f = air(1).rx_frame;
    EXPECT_EQ(f.type, c.kind);
    EXPECT_EQ(f.head_time, c.head_time);
    EXPECT_EQ(f.sender, 0);
    EXPECT_EQ(f.receiver, c.receiver);
    EXPECT_EQ(f.error, 0);
    EXPECT_EQ(air(1).onair[0].receiver, c.receiver);
    // Every frame to a node counts as one on the air towards it.
    EXPECT_EQ(stats(0).air_count_to[1], c.receiver == 1 ? 1u : 0u);
  }
}

TEST_F(TransmissionTest, FrameNumberSkipsAllOnes) {
  Queue(0, 1);
  sim.g_no = ~uint64_t{0} - 1;
  TxPacket(sim, 0, FRAME_DATA);
  EXPECT_EQ(node(0).tx_frame_no, ~uint64_t{0} - 1);
  EXPECT_EQ(sim.g_no, 0u);
  TxPacket(sim, 8, FRAME_ACK);  // numbers run on across kinds and nodes
  EXPECT_EQ(node(8).tx_frame_no, 0u);
  EXPECT_EQ(sim.g_no, 1u);
}

TEST_F(TransmissionTest, UnknownKindSendsNothing) {
  TxPacket(sim, 0, 4);
  EXPECT_EQ(node(0).state, STATE_IDLE);
  EXPECT_EQ(node(1).num_onair, 0);
  EXPECT_EQ(sim.g_no, 0u);
}

// The same-start test compares the head packets' tx_start_time only,
// whatever state the interferer is in.
TEST_F(TransmissionTest, SameTickDataStartsFlagEachOther) {
  Queue(0, 1);
  Queue(2, 3);
  Queue(4, 5);
  Queue(8, 9);
  ArmData(sim, 0);
  ArmData(sim, 2);
  ArmData(sim, 8);                                      // same tick, but out of range of both
  HeadPacket(queue(4)).tx_start_time = IN_WINDOW - 300;  // sent earlier

  CheckTxEventAll(sim);

  ASSERT_EQ(node(0).state, STATE_TX_DAT);
  ASSERT_EQ(node(2).state, STATE_TX_DAT);
  EXPECT_EQ(node(0).flag_concurrent, 1);
  EXPECT_EQ(node(2).flag_concurrent, 1);
  EXPECT_EQ(node(4).flag_concurrent, 0);
  EXPECT_EQ(node(8).flag_concurrent, 0);

  Reset(IN_WINDOW);
  Queue(2, 3);
  Queue(5, 4);
  HeadPacket(queue(5)).tx_start_time = IN_WINDOW;  // idle, but stamped this tick
  ArmData(sim, 2);
  CheckTxEventAll(sim);
  EXPECT_EQ(node(2).flag_concurrent, 1);
  EXPECT_EQ(node(5).flag_concurrent, 1);
}

class OnAirListTest : public NetworkTest {
 protected:
  // Node 3 hears frames 10, 11 and 12, in that order.
  void SetUp() override {
    NetworkTest::SetUp();
    for (uint64_t k = 0; k < 3; ++k) air(3).onair[k].frame_no = 10 + k;
    node(3).num_onair = 3;
  }
};

TEST_F(OnAirListTest, ArrangeArrayFirstEntryMovesTheRestDown) {
  ArrangeArray(sim, 3, air(3).onair, 0);
  EXPECT_EQ(node(3).num_onair, 3);  // the caller decrements
  EXPECT_EQ(air(3).onair[0].frame_no, 11u);
  EXPECT_EQ(air(3).onair[1].frame_no, 12u);
}

TEST_F(OnAirListTest, ArrangeArrayLastEntryMovesNothing) {
  ArrangeArray(sim, 3, air(3).onair, 2);
  EXPECT_EQ(air(3).onair[0].frame_no, 10u);
  EXPECT_EQ(air(3).onair[1].frame_no, 11u);
  EXPECT_EQ(air(3).onair[2].frame_no, 12u);
}

// Node 2's frame is the middle one at node 3 and the only one elsewhere.
TEST_F(OnAirListTest, RemoveFromAirKeepsOrderAndClearsCarrier) {
  for (int32_t n : {0, 1, 4, 5}) {
    air(n).onair[0].frame_no = 11;
    node(n).num_onair = 1;
  }
  node(2).tx_frame_no = 11;
  for (int32_t n = 0; n < kLineNodes; ++n) node(n).flag_busy = 1;

  RemoveFromAir(sim, 2);

  ASSERT_EQ(node(3).num_onair, 2);
  EXPECT_EQ(air(3).onair[0].frame_no, 10u);
  EXPECT_EQ(air(3).onair[1].frame_no, 12u);
  for (int32_t n : {0, 1, 3, 4, 5}) EXPECT_EQ(node(n).flag_busy, 0) << n;
  for (int32_t n : {0, 1, 4, 5}) EXPECT_EQ(node(n).num_onair, 0) << n;
  EXPECT_EQ(node(6).flag_busy, 1);  // out of range of node 2
}

}  // namespace
}  // namespace quorlen::test
