// The fate of a DATA frame at both ends of a hop: the basic-access exchange,
// reception with the duplicate test and its log, relaying, the ACK with the
// hop delay, and retry or drop.
#include <string>
#include <vector>

#include "network_fixture.h"

namespace quorlen::test {
namespace {

using DeliveryTest = NetworkTest;

//  t          t+252  t+268     t+296    t+330        t+375
//  | DATA      | SIFS | ACK     | DIFS   | 5 slots     | node 1's DATA
//
// Node 1 gets a packet of its own while it receives, and contends after its
// ACK with the backoff it already had.
TEST_F(DeliveryTest, BasicAccessExchangeOnIdlePair) {
  constexpr uint64_t kBackoff = 2 * SLOTTIME;
  constexpr uint64_t kReceiverBackoff = 5 * SLOTTIME;
  for (const uint64_t start : {IN_WINDOW, BEFORE_WINDOW}) {
    SCOPED_TRACE(start);
    Reset(start);
    const bool counted = start == IN_WINDOW;
    IdlePair(kBackoff);
    const uint64_t t0 = sim.g_sim_time;
    const PACKET packet = HeadPacket(queue(0));

    const uint64_t t = RunUntil(sim, StateIs(0, STATE_TX_DAT));
    EXPECT_EQ(t, t0 + DIFS + kBackoff);
    EXPECT_EQ(node(1).state, STATE_RX_DAT);  // an idle receiver accepts at once
    Queue(1, 0);
    node(1).backoff_timer = kReceiverBackoff;

    EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_WAIT_TX_ACK)), t + DAT);
    EXPECT_EQ(node(0).state, STATE_WAIT_RX_ACK);
    EXPECT_EQ(stats(0).tx_count, counted ? 1u : 0u);
    EXPECT_EQ(stats(1).rx_count, counted ? 1u : 0u);
    EXPECT_EQ(stats(1).rx_count_from[0], counted ? 1u : 0u);
    EXPECT_EQ(sim.ave_delay[0], counted ? t + DAT - packet.gene_time : 0u);

    EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_TX_ACK)), t + DAT + SIFS);
    const uint64_t ack_seen = t + DAT + SIFS + ACK;
    RunTo(sim, ack_seen);
    EXPECT_EQ(node(0).timer, 1);  // one tick left on the 45 µs wait
    EXPECT_EQ(node(0).rx_time, ACK);
    const int32_t draws = stats(0).backoff_count;

    RunTick(sim);  // tick ack_seen
    EXPECT_EQ(node(0).state, STATE_IDLE);
    EXPECT_EQ(node(0).num_buffer, 0);
    EXPECT_EQ(queue(0).num_buffer_next[1], 0);
    EXPECT_EQ(stats(0).backoff_count, draws + 1);
    EXPECT_LE(node(0).backoff_timer, static_cast<uint64_t>(CW_MIN) * SLOTTIME);
    EXPECT_EQ(stats(0).delay_sum_to[1], counted ? ack_seen - packet.enqueue_time : 0u);
    EXPECT_EQ(node(1).state, STATE_WAIT_DIFS_AND_CW);
    EXPECT_EQ(node(1).backoff_timer, kReceiverBackoff);
    EXPECT_EQ(stats(1).backoff_count, 1);  // nothing drawn after an ACK
    EXPECT_EQ(HeadPacket(queue(1)).hol_time, counted ? ack_seen : 0u);

    EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_TX_DAT)), ack_seen + DIFS + kReceiverBackoff);
  }
}

// The first ACK never reaches the sender, which times out one tick after it
// would have seen the ACK, waits EIFS and sends the same packet again.
TEST_F(DeliveryTest, RetransmissionAfterLostAckIsDiscardedAndAckedAgain) {
  IdlePair(0);
  const uint64_t t = RunUntil(sim, StateIs(0, STATE_TX_DAT));
  EXPECT_EQ(RunUntil(sim, StateIs(1, STATE_TX_ACK)), t + DAT + SIFS);
  node(0).flag_rx = 0;  // the ACK is lost at the sender

  const uint64_t timeout = RunUntil(sim, StateIs(0, STATE_WAIT_DIFS_AND_CW));
  EXPECT_EQ(timeout, t + DAT + RESPONSE_TIMEOUT);
  EXPECT_EQ(node(0).retry, 1);
  EXPECT_EQ(node(0).flag_eifs, 1);  // the medium was busy with a frame it lost
  const uint64_t backoff = node(0).backoff_timer;
  EXPECT_LE(backoff, 31u * SLOTTIME);

  EXPECT_EQ(RunUntil(sim, StateIs(0, STATE_TX_DAT)), timeout + EIFS + backoff);
  RunUntil(sim, StateIs(0, STATE_IDLE));

  EXPECT_EQ(node(0).num_buffer, 0);  // the second ACK came through
  EXPECT_EQ(stats(0).retx_count, 1);
  EXPECT_EQ(stats(1).rxsu_count, 2u);
  EXPECT_EQ(stats(1).dis_count, 1);
  EXPECT_EQ(stats(1).rx_count, 1u);
  EXPECT_EQ(node(1).num_rx_log, 1);
}

class ReceptionTest : public NetworkTest {
 protected:
  // Node i has just received `frame` completely.
  void Complete(int32_t i, const PACKET& frame) {
    node(i).flag_eifs = 1;
    ReceiveData(sim, i, frame, DAT);
    RxStateRxDat(sim, i);
  }
};

TEST_F(ReceptionTest, CompletedDataFrame) {
  constexpr uint64_t kAge = 1000;  // ticks since generation
  struct Case {
    const char* name;
    uint64_t t;
    int32_t at;
    int32_t src;
    int32_t dst;
    bool logged_before;
    int32_t held;
    uint64_t rxsu;
    uint64_t rx;
    int32_t dis;
    int32_t over;
    int32_t logged;
    int32_t relayed;
    int32_t delay_flow;  // -1: no end-to-end delay
  };
  const Case cases[] = {
      {"destination 1", IN_WINDOW, 1, 0, 1, false, 0, 1, 1, 0, 0, 1, 0, 0},
      {"destination 9", IN_WINDOW, 9, 8, 9, false, 0, 1, 1, 0, 0, 1, 0, 4},
      {"relay", IN_WINDOW, 2, 0, 3, false, 0, 1, 1, 0, 0, 1, 1, -1},
      {"relay, buffer full", IN_WINDOW, 2, 0, 3, false, BUFFER_CAPACITY, 1, 0, 0, 1, 0, 0, -1},
      {"duplicate", IN_WINDOW, 1, 0, 1, true, 0, 1, 0, 1, 0, 1, 0, -1},
      {"duplicate before window", BEFORE_WINDOW, 1, 0, 1, true, 0, 0, 0, 1, 0, 1, 0, -1},
      {"destination before window", BEFORE_WINDOW, 1, 0, 1, false, 0, 0, 0, 0, 0, 1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(c.t);
    NODE& n = node(c.at);
    n.num_buffer = c.held;
    PACKET f = DataPacket(sim, c.src, c.dst, c.at, 42);
    f.gene_time = c.t - kAge;
    f.enqueue_time = c.t - kAge;
    if (c.logged_before) {  // the first copy was accepted, its ACK lost
      queue(c.at).rx_log.Insert(c.src, 42);
      n.num_rx_log = 1;
    }

    Complete(c.at, f);

    EXPECT_EQ(stats(c.at).rxsu_count, c.rxsu);
    EXPECT_EQ(stats(c.at).rx_count, c.rx);
    EXPECT_EQ(stats(c.at).rx_count_from[c.src], c.rx);
    EXPECT_EQ(stats(c.at).dis_count, c.dis);
    EXPECT_EQ(stats(c.at).over_count, c.over);
    EXPECT_EQ(n.num_rx_log, c.logged);
    EXPECT_EQ(n.num_buffer, c.held + c.relayed);
    for (int32_t k = 0; k < 5; ++k) {
      EXPECT_EQ(sim.ave_delay[k], k == c.delay_flow ? kAge : 0u) << k;
    }
    if (c.relayed == 1) {
      const PACKET& p = queue(c.at).buffer.at(0);
      EXPECT_EQ(p.sender, 2);
      EXPECT_EQ(p.receiver, 3);
      EXPECT_EQ(p.enqueue_time, c.t - kAge);  // corrected when the hop before is ACKed
      EXPECT_EQ(queue(c.at).num_buffer_next[3], 1);
    }
    // Every outcome is acknowledged.
    EXPECT_EQ(n.state, STATE_WAIT_TX_ACK);
    EXPECT_EQ(n.timer, RESPONSE_TIMEOUT);
    EXPECT_EQ(n.flag_rx, 0);
    EXPECT_EQ(n.flag_eifs, 0);
    EXPECT_EQ(n.flag_dup, 0);
  }
}

// After 100,000 entries the log starts again at index 0 and forgets the
// entries of the previous round.
TEST_F(ReceptionTest, ReceiveLogWrapsToIndexZero) {
  constexpr uint64_t kFull = RX_LOG_CAPACITY;
  for (uint64_t seq = 0; seq < kFull; ++seq) Complete(1, DataPacket(sim, 0, 1, 1, seq));
  ASSERT_EQ(node(1).num_rx_log, RX_LOG_CAPACITY);
  ASSERT_EQ(stats(1).rx_count, kFull);

  Complete(1, DataPacket(sim, 0, 1, 1, kFull));
  EXPECT_EQ(node(1).num_rx_log, 1);

  Complete(1, DataPacket(sim, 0, 1, 1, 0));  // logged before the wrap only
  EXPECT_EQ(stats(1).rx_count, kFull + 2);
  EXPECT_EQ(stats(1).dis_count, 0);

  Complete(1, DataPacket(sim, 0, 1, 1, kFull));
  EXPECT_EQ(stats(1).rx_count, kFull + 2);
  EXPECT_EQ(stats(1).dis_count, 1);
}

// Receiver outcomes per attempt: A acknowledged, B no ACK before the timer.
TEST_F(DeliveryTest, RetryScripts) {
  struct Case {
    std::string outcomes;
    std::vector<int32_t> cw;  // at each attempt
    bool dropped;
    uint64_t t;
  };
  const std::vector<int32_t> full = {15, 31, 63, 127, 255, 511, 1023, 1023};
  const Case cases[] = {
      {"A", {15}, false, IN_WINDOW},           {"BA", {15, 31}, false, IN_WINDOW},
      {"BBBBBBBA", full, false, IN_WINDOW},    {"BBBBBBBB", full, true, IN_WINDOW},
      {"BBBBBBBB", full, true, BEFORE_WINDOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcomes + (c.t == IN_WINDOW ? "" : " before window"));
    Reset(c.t);
    const bool counted = c.t == IN_WINDOW;
    Queue(0, 1, 2);
    NODE& n = node(0);
    int32_t failures = 0;
    for (size_t k = 0; k < c.outcomes.size(); ++k) {
      EXPECT_EQ(n.cw, c.cw[k]) << "attempt " << k + 1;
      EXPECT_EQ(n.retry, failures);
      n.state = STATE_WAIT_RX_ACK;
      const bool acked = c.outcomes[k] == 'A';
      n.timer = acked ? 1 : 0;
      if (acked) GiveFrame(sim, 0, ControlFrame(FRAME_ACK, 1, 0), ACK);
      RxStateWaitRxAck(sim, 0);
      if (!acked) ++failures;
      EXPECT_EQ(stats(0).retx_count, counted ? failures : 0);
      EXPECT_LE(n.backoff, n.cw);
    }
    EXPECT_EQ(n.num_buffer, 1);  // the head packet is gone either way
    EXPECT_EQ(queue(0).num_buffer_next[1], 1);
    EXPECT_EQ(stats(0).drop_count, c.dropped && counted ? 1 : 0);
    EXPECT_EQ(stats(0).drop_count_to[1], c.dropped && counted ? 1 : 0);
    EXPECT_EQ(stats(0).retx_count_to[1], counted ? failures : 0);
    EXPECT_EQ(n.retry, 0);
    EXPECT_EQ(n.cw, CW_MIN);
    EXPECT_EQ(n.state, STATE_WAIT_DIFS_AND_CW);
    EXPECT_EQ(HeadPacket(queue(0)).seq, 1u);
  }
}

// The hop delay counts only for a packet that became head inside the window
// less than warmup * 9 / 10 ticks ago. Whether it counts or not, the copy
// queued at the next hop (the same source and sequence number) counts its
// own hop from this ACK on; the next hop's other packets, even one with the
// same arrival count, keep their times.
TEST_F(DeliveryTest, HopDelayAgeLimit) {
  constexpr uint64_t kLimit = WARMUP * 9 / 10;
  constexpr uint64_t kQueued = 500;  // ticks in the sender's buffer
  struct Case {
    uint64_t hol_time;
    bool counted;
  };
  const Case cases[] = {
      {IN_WINDOW - 1, true},
      {IN_WINDOW - (kLimit - 1), true},
      {IN_WINDOW - kLimit, false},
      {0, false},  // became head before the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hol_time);
    Reset(IN_WINDOW);
    PACKET p = DataPacket(sim, 0, 3, 1, 5);
    p.gene_id = 7;
    p.enqueue_time = IN_WINDOW - kQueued;
    p.hol_time = c.hol_time;
    AppendToBuffer(node(0), queue(0), p);
    struct Held {
      int32_t src;
      uint64_t seq;
      bool copy;
    };
    const Held held[] = {{0, 4, false}, {0, 5, true}, {2, 5, false}, {1, 0, false}};
    for (const Held& h : held) {
      PACKET q = DataPacket(sim, h.src, 3, 3, h.seq);
      q.gene_id = 7;
      q.enqueue_time = 1;
      AppendToBuffer(node(1), queue(1), q);
    }
    node(0).state = STATE_WAIT_RX_ACK;
    node(0).timer = 1;
    GiveFrame(sim, 0, ControlFrame(FRAME_ACK, 1, 0), ACK);

    RxStateWaitRxAck(sim, 0);

    ASSERT_EQ(node(0).num_buffer, 0);
    EXPECT_EQ(stats(0).delay_sum_to[1], c.counted ? kQueued : 0u);
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(queue(1).buffer.at(k).enqueue_time, held[k].copy ? IN_WINDOW : 1u) << k;
    }
  }
}

// A packet that became head of its queue in the warm-up is left out of the
// hop delay although its ACK comes inside the window. The same two packets
// inside the window both count, from the tick they were queued.
TEST_F(DeliveryTest, HopDelayLeavesOutPacketsThatBecameHeadInTheWarmup) {
  const auto buffer_holds = [](int32_t count) {
    return [count](const Simulation& s) { return s.node[0].num_buffer == count; };
  };
  for (const uint64_t start : {WARMUP - 400, IN_WINDOW}) {
    SCOPED_TRACE(start);
    Reset(start);
    Queue(0, 1, 2);
    node(0).backoff_timer = 2 * SLOTTIME;

    const uint64_t first_acked = RunUntil(sim, buffer_holds(1));
    const uint64_t second_acked = RunUntil(sim, buffer_holds(0));
    EXPECT_EQ(stats(1).rx_count, start == IN_WINDOW ? 2u : 1u);
    if (start == IN_WINDOW) {
      EXPECT_EQ(stats(0).delay_sum_to[1], (first_acked - start) + (second_acked - start));
    } else {
      ASSERT_LT(first_acked, WARMUP);  // the second packet became head here
      ASSERT_GE(second_acked, WARMUP);
      EXPECT_EQ(stats(0).delay_sum_to[1], 0u);
    }
  }
}

}  // namespace
}  // namespace quorlen::test
