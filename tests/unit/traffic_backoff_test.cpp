// Arrivals, the transmit buffer, the backoff draw, ResetNode and the two
// per-tick countdowns.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "built_in_line.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

constexpr int32_t FULL = BUFFER_CAPACITY;  // 100,000 packets

class TrafficTest : public NetworkTest {
 protected:
  uint64_t GeneratedTotal() {
    uint64_t sum = 0;
    for (int32_t k = 0; k < kLineFlows; ++k) sum += stats(2 * k).gene_count;
    return sum;
  }
  int32_t OverflowTotal() {
    int32_t sum = 0;
    for (int32_t k = 0; k < kLineFlows; ++k) sum += stats(2 * k).over_count;
    return sum;
  }
  // Every flow source holds `count` packets (only the count matters here).
  void FillSources(int32_t count) {
    for (int32_t k = 0; k < kLineFlows; ++k) node(2 * k).num_buffer = count;
  }
};

// The packet's gene_id is the source's gene_count after counting it.
TEST_F(TrafficTest, OfferedPacketJoinsItsSourceBuffer) {
  stats(2).gene_count = 5;
  OfferPacket(sim, 1);
  OfferPacket(sim, 1);

  ASSERT_EQ(node(2).num_buffer, 2);
  EXPECT_EQ(queue(2).num_buffer_next[3], 2);
  EXPECT_EQ(node(2).seq_counter, 2u);
  for (int32_t k = 0; k < 2; ++k) {
    const PACKET& p = queue(2).buffer.at(k);
    EXPECT_EQ(p.type, FRAME_DATA);
    EXPECT_EQ(p.length, 248);
    EXPECT_EQ(p.head_time, static_cast<int32_t>(MH));
    EXPECT_EQ(p.src, 2);
    EXPECT_EQ(p.dst, 3);
    EXPECT_EQ(p.sender, 2);
    EXPECT_EQ(p.receiver, 3);
    EXPECT_EQ(p.seq, static_cast<uint64_t>(k));
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(p.gene_time, IN_WINDOW);
    EXPECT_EQ(p.enqueue_time, IN_WINDOW);
    EXPECT_EQ(p.tx_start_time, 0u);
    EXPECT_EQ(p.gene_id, static_cast<uint64_t>(6 + k));
  }
}

TEST_F(TrafficTest, ArrivalNeedsFiveTimesRateStrictlyAboveDraw) {
  sim.g_ariv_rate = 0.125;  // 5 x rate = 0.625 exactly
  GenePacketAllWithDraw(sim, 0.625);
  EXPECT_EQ(GeneratedTotal(), 0u);

  GenePacketAllWithDraw(sim, 0.624);
  EXPECT_EQ(GeneratedTotal(), 1u);
  int32_t buffered = 0;
  for (int32_t i = 0; i < kLineNodes; ++i) buffered += node(i).num_buffer;
  EXPECT_EQ(buffered, 1);  // one packet per tick for the whole network
}

// gene_count, over_count and ave_buffer move only inside warmup <= t <= ticks.
TEST_F(TrafficTest, WindowEdges) {
  struct Case {
    uint64_t t;
    bool counted;
  };
  const Case cases[] = {{WARMUP - 1, false}, {WARMUP, true}, {40000000, true}, {40000001, false}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.t);
    Reset(c.t);
    sim.g_ariv_rate = 1.0;
    FillSources(FULL);
    GenePacketAllWithDraw(sim, 0.5);
    CountBufferAll(sim);
    EXPECT_EQ(GeneratedTotal(), c.counted ? 1u : 0u);
    EXPECT_EQ(OverflowTotal(), c.counted ? 1 : 0);
    EXPECT_EQ(stats(0).ave_buffer, c.counted ? FULL / 30000000.0 : 0.0);
    EXPECT_EQ(stats(1).ave_buffer, 0.0);
  }
}

// The flow index is round(U(0.5, 5.5)) - 1: five flows with equal chance.
// The flow draw's rounding equals std::lround on everything it can be given,
// 0.5 to flows + 0.5: every half, its neighbours on both sides (the largest
// double below 0.5 among them, which x + 0.5 truncated gets wrong), the
// integers' neighbours, and a fine grid.
TEST(RoundHalfAway, EqualsLround) {
  std::vector<double> values;
  for (int32_t k = 0; k <= 2 * MAX_FLOWS + 2; ++k) {
    const double x = k / 2.0;
    double below = x;
    double above = x;
    for (int32_t step = 0; step < 4; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, std::numeric_limits<double>::infinity());
      values.insert(values.end(), {below, above});
    }
    values.push_back(x);
  }
  for (int32_t k = 0; k <= 1000000; ++k) values.push_back(0.5 + (MAX_FLOWS + 0.5) * (k / 1000000.0));
  for (const double x : values) {
    ASSERT_EQ(RoundHalfAway(x), std::lround(x)) << std::hexfloat << x;
  }
  EXPECT_EQ(RoundHalfAway(std::nextafter(0.5, 0.0)), 0);
  EXPECT_EQ(RoundHalfAway(2.5), 3);
}

TEST_F(TrafficTest, FlowsAreChosenUniformly) {
  sim.g_ariv_rate = 1.0;
  constexpr int32_t kArrivals = 50000;
  for (int32_t k = 0; k < kArrivals; ++k) GenePacketAllWithDraw(sim, 0.5);
  // Expected 10,000 per flow, sd 89; observed within 9,800 to 10,200 (seed 1).
  for (int32_t k = 0; k < kLineFlows; ++k) {
    EXPECT_NEAR(static_cast<double>(stats(2 * k).gene_count), kArrivals / 5.0, 450.0) << k;
    EXPECT_EQ(node(2 * k + 1).num_buffer, 0);
  }
}

class BackoffTest : public NetworkTest {
 protected:
  // A node in the middle of an exchange, every field ResetNode may touch set
  // to a recognisable value.
  void CraftBusyNode(int32_t i, bool with_packet, int32_t retry) {
    NODE& n = node(i);
    if (with_packet) Queue(i, i ^ 1);
    n.state = STATE_WAIT_TX_ACK;
    n.timer = 20;
    n.nav = 5;
    n.idle_time = 7;
    n.rx_time = 9;
    n.flag_rx = 1;
    n.cw = 63;
    n.retry = retry;
    n.backoff = 5;
    n.backoff_timer = 45;
    stats(i).backoff_count = 4;
    stats(i).backoff_sum = 10;
  }
};

TEST_F(BackoffTest, ResetNodeModes) {
  struct Case {
    const char* name;
    ResetMode mode;
    bool with_packet;
    int32_t retry_before;
    MacState state;
    int32_t cw;
    int32_t retry;
    int32_t flag_rx;
    bool draws;
    bool stamps_hol;
  };
  const Case cases[] = {
      {"done, next packet", RESET_DONE, true, 0, STATE_WAIT_DIFS_AND_CW, 15, 0, 0, true, true},
      {"done, buffer empty", RESET_DONE, false, 0, STATE_IDLE, 15, 0, 0, true, false},
      {"done while retry set", RESET_DONE, true, 2, STATE_WAIT_DIFS_AND_CW, 63, 2, 0, true, false},
      {"failed", RESET_FAILED, true, 2, STATE_WAIT_DIFS_AND_CW, 127, 3, 0, true, false},
      {"abort", RESET_ABORT, true, 2, STATE_WAIT_DIFS_AND_CW, 63, 2, 0, false, false},
      {"abort, buffer empty", RESET_ABORT, false, 2, STATE_IDLE, 63, 2, 0, false, false},
      {"collision end", RESET_COLLISION, true, 2, STATE_WAIT_DIFS_AND_CW, 63, 2, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(IN_WINDOW);
    CraftBusyNode(4, c.with_packet, c.retry_before);
    ResetNode(sim, 4, c.mode);

    const NODE& n = node(4);
    EXPECT_EQ(n.state, c.state);
    EXPECT_EQ(n.timer, 0);
    EXPECT_EQ(n.nav, 0);
    EXPECT_EQ(n.idle_time, 0u);
    EXPECT_EQ(n.rx_time, 0u);
    EXPECT_EQ(n.cw, c.cw);
    EXPECT_EQ(n.retry, c.retry);
    EXPECT_EQ(n.flag_rx, c.flag_rx);
    if (c.draws) {
      EXPECT_EQ(stats(4).backoff_count, 5);
      EXPECT_EQ(stats(4).backoff_sum, 10 + n.backoff);
      EXPECT_LE(n.backoff, c.cw);
      EXPECT_EQ(n.backoff_timer, static_cast<uint64_t>(n.backoff) * SLOTTIME);
    } else {
      EXPECT_EQ(stats(4).backoff_count, 4);
      EXPECT_EQ(n.backoff_timer, 45u);  // the node resumes the backoff it had
    }
    EXPECT_EQ(HeadPacket(queue(4)).hol_time, c.stamps_hol ? IN_WINDOW : 0u);
  }
}

TEST_F(BackoffTest, unknown_reset_mode_cleared_state) {
  CraftBusyNode(4, true, 2);
  ResetNode(sim, 4, static_cast<ResetMode>(4));
  EXPECT_EQ(node(4).state, STATE_WAIT_TX_ACK);
  EXPECT_EQ(node(4).timer, 20);
  EXPECT_EQ(node(4).nav, 5);
  EXPECT_EQ(node(4).idle_time, 7u);
  EXPECT_EQ(node(4).rx_time, 9u);
}

// A new draw after success is 0 to cw inclusive; the initial draw of a load
// point stops at cw - 1, so 15 only appears here.
TEST_F(BackoffTest, DrawCoversZeroToCw) {
  NODE& n = node(0);
  int32_t lowest = CW_MAX;
  int32_t highest = -1;
  for (int32_t k = 0; k < 2000; ++k) {
    ResetNode(sim, 0, RESET_DONE);
    lowest = std::min(lowest, n.backoff);
    highest = std::max(highest, n.backoff);
    ASSERT_EQ(n.backoff_timer, static_cast<uint64_t>(n.backoff) * SLOTTIME);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, CW_MIN);  // missed with probability (15/16)^2000
  EXPECT_EQ(stats(0).backoff_count, 2001);
}

// The reset comes in exactly the tick in which nav goes from 1 to 0; a NAV
// that is already 0 resets nothing.
TEST_F(BackoffTest, NavExpiryResetsInTheTickItReachesZero) {
  NODE& n = node(2);
  n.state = STATE_RX_DAT;  // a state the reset visibly leaves
  n.flag_rx = 1;
  n.nav = 3;
  node(4).state = STATE_RX_DAT;
  node(4).nav = 0;
  for (int32_t left = 2; left >= 1; --left) {
    DecrementNavAll(sim);
    EXPECT_EQ(n.nav, left);
    EXPECT_EQ(n.state, STATE_RX_DAT);
  }
  DecrementNavAll(sim);
  EXPECT_EQ(n.nav, 0);
  EXPECT_EQ(n.state, STATE_IDLE);
  EXPECT_EQ(n.flag_rx, 0);
  EXPECT_EQ(node(4).state, STATE_RX_DAT);
}

TEST_F(BackoffTest, TimerStopsAtZero) {
  node(0).timer = 2;
  node(1).timer = 0;
  node(2).timer = -1;
  DecrementTimerAll(sim);
  DecrementTimerAll(sim);
  DecrementTimerAll(sim);
  EXPECT_EQ(node(0).timer, 0);
  EXPECT_EQ(node(1).timer, 0);
  EXPECT_EQ(node(2).timer, -1);
}

}  // namespace
}  // namespace quorlen::test
