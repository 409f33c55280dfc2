// The node and packet records: their reset at every load point, the transmit
// buffer at its capacity edge, the duplicate log and the frame-size globals.
#include "model/node_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "built_in_line.h"
#include "model/traffic.h"
#include "point/simulation.h"

namespace quorlen {
namespace {

constexpr int32_t kNeighbourCount[kLineNodes] = {3, 3, 5, 5, 5, 5, 5, 5, 3, 3};

void ExpectEmptyPacket(const PACKET& p) {
  EXPECT_EQ(p.type, -1);
  EXPECT_EQ(p.length, 0);
  EXPECT_EQ(p.head_time, 0);
  EXPECT_EQ(p.src, -1);
  EXPECT_EQ(p.dst, -1);
  EXPECT_EQ(p.sender, -1);
  EXPECT_EQ(p.receiver, -1);
  EXPECT_EQ(p.seq, 18446744073709551615ull);
  EXPECT_EQ(p.error, -1);
  EXPECT_EQ(p.gene_time, 0u);
  EXPECT_EQ(p.enqueue_time, 0u);
  EXPECT_EQ(p.tx_start_time, 0u);
  EXPECT_EQ(p.hol_time, 0u);
  EXPECT_EQ(p.gene_id, 0u);
}

template <typename T, size_t N>
void ExpectAll(const T (&array)[N], T value, const char* name) {
  for (size_t k = 0; k < N; ++k) EXPECT_EQ(array[k], value) << name << "[" << k << "]";
}

// Every field of node i as the reset and the placement leave it.
void ExpectFreshNode(const Network& sim, int32_t i) {
  const NODE& n = sim.node[i];
  const NodeAir& air = sim.node_air[i];
  const NodeLinks& links = sim.node_links[i];
  const NodeQueue& queue = sim.node_queue[i];
  const NodeStatistics& stats = sim.node_stats[i];
  SCOPED_TRACE(testing::Message() << "node " << i);
  EXPECT_EQ(n.state, STATE_IDLE);
  EXPECT_EQ(n.timer, 0);
  EXPECT_EQ(n.nav, 0);
  EXPECT_EQ(n.cw, 15);
  EXPECT_EQ(n.retry, 0);
  EXPECT_GE(n.backoff, 0);
  EXPECT_LE(n.backoff, 14);
  EXPECT_EQ(stats.backoff_count, 1);
  EXPECT_EQ(stats.backoff_sum, 0);
  EXPECT_EQ(n.backoff_timer, 9u * static_cast<uint64_t>(n.backoff));
  EXPECT_EQ(n.idle_time, 0u);
  EXPECT_EQ(n.rx_time, 0u);
  EXPECT_EQ(n.flag_rx, 0);
  EXPECT_EQ(n.flag_busy, 0);
  EXPECT_EQ(n.flag_collision, 0);
  EXPECT_EQ(n.flag_freeze, 0);
  EXPECT_EQ(n.flag_eifs, 0);
  EXPECT_EQ(n.flag_dup, 0);
  EXPECT_EQ(n.flag_concurrent, 0);
  EXPECT_EQ(n.num_onair, 0);
  for (const ONAIR& a : air.onair) {
    EXPECT_EQ(a.type & a.receiver & a.sender & a.frame_no & a.start_time & a.collided,
              ~uint64_t{0});
  }
  EXPECT_EQ(n.tx_frame_no, 0u);

  EXPECT_EQ(n.num_buffer, 0);
  ExpectAll(queue.num_buffer_next, 0, "num_buffer_next");
  EXPECT_EQ(n.seq_counter, 0u);
  EXPECT_EQ(n.num_rx_log, 0);
  ExpectEmptyPacket(air.rx_frame);
  ExpectEmptyPacket(HeadPacket(queue));

  EXPECT_EQ(links.pos_x, i / 2 * 30.0 + 10.0);
  EXPECT_EQ(links.pos_y, i % 2 + 10.0);
  EXPECT_EQ(links.num_connect, kNeighbourCount[i]);
  EXPECT_EQ(links.num_interfere, kNeighbourCount[i]);
  EXPECT_EQ(links.table[i ^ 1][DST], i ^ 1);
  EXPECT_EQ(links.table[i ^ 1][NEXT], i ^ 1);

  EXPECT_EQ(stats.gene_count, 0u);
  EXPECT_EQ(stats.tx_count, 0u);
  ExpectAll(stats.tx_count_to, uint64_t{0}, "tx_count_to");
  EXPECT_EQ(stats.rxsu_count, 0u);
  EXPECT_EQ(stats.rx_count, 0u);
  ExpectAll(stats.rx_count_from, uint64_t{0}, "rx_count_from");
  EXPECT_EQ(stats.retx_count, 0);
  ExpectAll(stats.retx_count_to, 0, "retx_count_to");
  EXPECT_EQ(stats.drop_count, 0);
  ExpectAll(stats.drop_count_to, 0, "drop_count_to");
  EXPECT_EQ(stats.over_count, 0);
  EXPECT_EQ(stats.dis_count, 0);
  EXPECT_EQ(stats.ave_buffer, 0.0);
  ExpectAll(stats.delay_sum_to, uint64_t{0}, "delay_sum_to");
  EXPECT_EQ(stats.q_time, 0u);
  ExpectAll(stats.q_time_to, uint64_t{0}, "q_time_to");
  EXPECT_EQ(stats.x_time, 0u);
  ExpectAll(stats.x_time_to, uint64_t{0}, "x_time_to");
  EXPECT_EQ(stats.y_time, 0u);
  EXPECT_EQ(stats.z_time, 0u);
  EXPECT_EQ(stats.qy_time, 0u);
  ExpectAll(stats.qy_time_to, uint64_t{0}, "qy_time_to");
  EXPECT_EQ(stats.qz_time, 0u);
  ExpectAll(stats.qz_time_to, uint64_t{0}, "qz_time_to");
}

// Overwrites every plain field of node i's records (all of them but the
// queue's out-of-line buffer and log, declared after its plain fields) with a
// byte pattern no reset value has.
void ScribbleOverFields(Network& sim, int32_t i) {
  const auto scribble = [](auto& record) {
    std::memset(static_cast<void*>(&record), 0x5a, sizeof record);
  };
  scribble(sim.node[i]);
  scribble(sim.node_air[i]);
  scribble(sim.node_links[i]);
  scribble(sim.node_stats[i]);
  NodeQueue& q = sim.node_queue[i];
  char* begin = reinterpret_cast<char*>(&q.num_buffer_next);
  char* end = std::min(reinterpret_cast<char*>(&q.buffer), reinterpret_cast<char*>(&q.rx_log));
  ASSERT_LT(begin, end);
  std::memset(begin, 0x5a, static_cast<size_t>(end - begin));
}

class NodeInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.AllocateNetwork());
    RandInitUniform(sim.rng, 1);
    InitAllNode(sim);
    sim.g_sim_time = sim.config.warmup;  // inside the statistics window
  }

  // Appends packets from node 0 to node 1 until its buffer holds `count`.
  void FillNode0(int32_t count) {
    while (sim.node[0].num_buffer < count) GenePacket(sim, 0, 1);
  }

  Simulation sim;
};

TEST(PacketTest, InitPacketEmptiesEveryField) {
  PACKET p;
  std::memset(static_cast<void*>(&p), 0x33, sizeof p);
  InitPacket(p);
  ExpectEmptyPacket(p);
}

TEST_F(NodeInitTest, EveryNodeStartsIdleWithAFreshBackoff) {
  for (int32_t i = 0; i < kLineNodes; ++i) ExpectFreshNode(sim, i);
}

// The reset draws one number per node, nodes 0 to 9 in order, and nothing
// else: the backoffs are the truncated draws of an independent copy of the
// generator, which then stands where the run's generator stands.
TEST_F(NodeInitTest, InitAllNodeDrawsExactlyTenNumbers) {
  Random copy = sim.rng;
  InitAllNode(sim);
  for (int32_t i = 0; i < kLineNodes; ++i) {
    EXPECT_EQ(sim.node[i].backoff, static_cast<int32_t>(RandUniform(copy, 0.0, 15.0))) << i;
  }
  EXPECT_EQ(sim.rng.idum, copy.idum);
  EXPECT_EQ(sim.rng.iy, copy.iy);
  EXPECT_EQ(std::memcmp(sim.rng.iv, copy.iv, sizeof copy.iv), 0);
}

// Seed 1 gives these backoffs, as computed independently of this code.
TEST_F(NodeInitTest, FirstBackoffsOfSeedOne) {
  const int32_t expected[kLineNodes] = {1, 11, 7, 13, 5, 9, 1, 1, 4, 10};
  for (int32_t i = 0; i < kLineNodes; ++i) EXPECT_EQ(sim.node[i].backoff, expected[i]) << i;
}

// A load point after heavy traffic: full and rotated buffers, logged packets
// and every plain field scribbled over. The next reset leaves nothing behind.
TEST_F(NodeInitTest, ResetAfterHeavyTrafficLeavesNothingBehind) {
  for (int32_t i = 0; i < kLineNodes; ++i) {
    NODE& n = sim.node[i];
    for (int32_t k = 0; k < 5000; ++k) GenePacket(sim, i, i ^ 1);
    for (int32_t k = 0; k < 1234; ++k) RemoveHeadPacket(n, sim.node_queue[i], i ^ 1);
    for (uint64_t seq = 0; seq < 100; ++seq) sim.node_queue[i].rx_log.Insert(i ^ 1, seq);
    ScribbleOverFields(sim, i);
  }
  InitAllNode(sim);
  for (int32_t i = 0; i < kLineNodes; ++i) {
    ExpectFreshNode(sim, i);
    EXPECT_FALSE(sim.node_queue[i].rx_log.Contains(i ^ 1, 0));
    EXPECT_FALSE(sim.node_queue[i].rx_log.Contains(i ^ 1, 99));
    for (int32_t k = sim.node_links[i].num_connect; k < kLineNodes; ++k)
      EXPECT_EQ(sim.node_links[i].connect[k], NO_NODE);
  }
  // The next packet is the head again, with the first sequence number.
  GenePacket(sim, 0, 1);
  EXPECT_EQ(HeadPacket(sim.node_queue[0]).seq, 0u);
  EXPECT_EQ(sim.node_queue[0].num_buffer_next[1], 1);
}

// 100,000 packets are accepted in order with the head at entry 0; the next
// one is refused without using a sequence number.
TEST_F(NodeInitTest, BufferAcceptsOneHundredThousandAndRefusesTheNext) {
  FillNode0(BUFFER_CAPACITY);
  NODE& n = sim.node[0];
  EXPECT_EQ(n.num_buffer, 100000);
  EXPECT_EQ(sim.node_queue[0].num_buffer_next[1], 100000);
  for (int32_t k = 0; k < n.num_buffer; ++k)
    ASSERT_EQ(sim.node_queue[0].buffer.at(k).seq, uint64_t(k));

  GenePacket(sim, 0, 1);
  EXPECT_EQ(n.num_buffer, 100000);
  EXPECT_EQ(sim.node_stats[0].over_count, 1);
  EXPECT_EQ(n.seq_counter, 100000u);
  EXPECT_EQ(sim.node_queue[0].buffer.at(99999).seq, 99999u);

  sim.g_sim_time = sim.config.warmup - 1;  // losses before the window are not counted
  GenePacket(sim, 0, 1);
  EXPECT_EQ(n.num_buffer, 100000);
  EXPECT_EQ(sim.node_stats[0].over_count, 1);
}

// An arrival for a full buffer is counted as offered and as lost.
TEST_F(NodeInitTest, RefusedArrivalCountsInGeneAndOverCount) {
  FillNode0(BUFFER_CAPACITY);
  sim.g_ariv_rate = 1.0;  // every trial brings a packet; the flow is drawn
  NODE& n = sim.node[0];
  while (sim.node_stats[0].gene_count == 0) GenePacketAllWithDraw(sim, 0.0);
  EXPECT_EQ(sim.node_stats[0].gene_count, 1u);
  EXPECT_EQ(sim.node_stats[0].over_count, 1);
  EXPECT_EQ(n.num_buffer, 100000);
}

// Removals from the head and appends that run round the end of the storage
// keep the order of a shifting array.
TEST_F(NodeInitTest, FullBufferStaysFifoAcrossRemovalsAndAppends) {
  FillNode0(BUFFER_CAPACITY);
  NODE& n = sim.node[0];
  for (int32_t k = 0; k < 3; ++k) RemoveHeadPacket(n, sim.node_queue[0], 1);
  EXPECT_EQ(n.num_buffer, 99997);
  FillNode0(BUFFER_CAPACITY);
  for (int32_t k = 0; k < n.num_buffer; ++k)
    ASSERT_EQ(sim.node_queue[0].buffer.at(k).seq, uint64_t(k + 3));
  EXPECT_EQ(HeadPacket(sim.node_queue[0]).seq, 3u);
  GenePacket(sim, 0, 1);
  EXPECT_EQ(sim.node_stats[0].over_count, 1);
  EXPECT_EQ(sim.node_queue[0].buffer.at(99999).seq, 100002u);
}

// Entry 0 of a buffer emptied by removal still shows the packet removed last,
// as the shifting array leaves it; the next append takes its place.
TEST_F(NodeInitTest, EmptiedBufferStillShowsTheLastRemovedPacket) {
  FillNode0(3);
  NODE& n = sim.node[0];
  for (int32_t k = 0; k < 3; ++k) RemoveHeadPacket(n, sim.node_queue[0], 1);
  EXPECT_EQ(n.num_buffer, 0);
  EXPECT_EQ(sim.node_queue[0].num_buffer_next[1], 0);
  EXPECT_EQ(HeadPacket(sim.node_queue[0]).seq, 2u);
  EXPECT_EQ(HeadPacket(sim.node_queue[0]).type, FRAME_DATA);

  RemoveHeadPacket(n, sim.node_queue[0], 1);  // an empty buffer stays empty
  EXPECT_EQ(n.num_buffer, 0);
  EXPECT_EQ(sim.node_queue[0].num_buffer_next[1], 0);
  EXPECT_EQ(HeadPacket(sim.node_queue[0]).seq, 2u);

  GenePacket(sim, 0, 1);
  EXPECT_EQ(HeadPacket(sim.node_queue[0]).seq, 3u);
}

TEST(DuplicateLogTest, FindsOnlyTheEntriesOfTheCurrentEpoch) {
  DuplicateLog log;
  ASSERT_TRUE(log.Allocate());
  EXPECT_FALSE(log.Contains(0, 0));
  // A full epoch of pairs that differ only in src or only in seq.
  for (int32_t k = 0; k < RX_LOG_CAPACITY; ++k) log.Insert(k % 10, uint64_t(k / 10));
  for (int32_t k = 0; k < RX_LOG_CAPACITY; ++k) {
    ASSERT_TRUE(log.Contains(k % 10, uint64_t(k / 10))) << k;
  }
  EXPECT_FALSE(log.Contains(0, RX_LOG_CAPACITY / 10));
  EXPECT_FALSE(log.Contains(10, 0));
  EXPECT_FALSE(log.Contains(NO_NODE, NO_SEQ));

  log.StartEpoch();
  log.Insert(3, 7);
  log.Insert(4, NO_SEQ);
  EXPECT_TRUE(log.Contains(3, 7));
  EXPECT_TRUE(log.Contains(4, NO_SEQ));
  int found = 0;
  for (int32_t k = 0; k < RX_LOG_CAPACITY; ++k) found += log.Contains(k % 10, uint64_t(k / 10));
  EXPECT_EQ(found, 1);  // (3, 7) only, logged again in this epoch
}

// The frame-size globals of a payload pass, worked out by hand from
// f = ((payload + 4) * 8 + 221) / 216 body symbols: PAY = 4f, DAT = 4(f + 7),
// Ts = DAT + 78, the NAVs 4(f + 33), 4(f + 22), 4(f + 11), and
// DAT_LENGTH = (((payload + 38) * 8 + 221) / 216 + 5) * 4. At 1508 the
// payload and FCS fill exactly 56 symbols (8 * 1512 = 56 * 216), so the six
// tail bits take a 57th; 1507 is the last payload that fits in 56.
TEST(FrameSizeTest, PayloadGlobalsFromTheFormulas) {
  struct Case {
    int32_t payload;
    int32_t data_length;
    int32_t pay;
    int32_t dat;
    int32_t ts;
    int32_t nav_rts;
    int32_t nav_cts;
    int32_t nav_dat;
    int32_t dat_length;
  };
  const Case cases[] = {
      {29, 1, 8, 36, 114, 140, 96, 52, 32},             // f = 2
      {64, 36, 12, 40, 118, 144, 100, 56, 36},          // f = 3
      {500, 472, 76, 104, 182, 208, 164, 120, 100},     // f = 19
      {1500, 1472, 224, 252, 330, 356, 312, 268, 248},  // f = 56
      {1507, 1479, 224, 252, 330, 356, 312, 268, 252},  // f = 56
      {1508, 1480, 228, 256, 334, 360, 316, 272, 252},  // f = 57
      {2304, 2276, 344, 372, 450, 476, 432, 388, 368},  // f = 86
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    Simulation sim;
    sim.SetPayload(c.payload - PAYLOAD_HEADER_BYTES);
    EXPECT_EQ(sim.DATA_LENGTH, c.data_length);
    EXPECT_EQ(sim.PACKET_PAYLOAD_LENGTH, c.payload);
    EXPECT_EQ(sim.DAT_LENGTH, c.dat_length);
    EXPECT_EQ(sim.timing.PAY, c.pay);
    EXPECT_EQ(sim.timing.DAT, c.dat);
    EXPECT_EQ(sim.timing.Ts, c.ts);
    EXPECT_EQ(sim.timing.NAV_RTS, c.nav_rts);
    EXPECT_EQ(sim.timing.NAV_CTS, c.nav_cts);
    EXPECT_EQ(sim.timing.NAV_DAT, c.nav_dat);
  }
}

// The symbol count of the DATA body against its ceiling form for every
// payload up to 3000 bytes. 8 * (payload + 4) + 6 is never a multiple of 216
// (it is 6 mod 8), so the edge is payload 27f - 5, the last one that still
// fits f symbols.
TEST(FrameSizeTest, SymbolCountIsTheCeiling) {
  for (int32_t payload = 0; payload <= 3000; ++payload) {
    const int32_t bits = 8 * (payload + 4) + 6;
    ASSERT_EQ(BodySymbols(payload), (bits + 215) / 216) << payload;
  }
}

}  // namespace
}  // namespace quorlen
