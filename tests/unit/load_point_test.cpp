// Whole load points run through the full passes: time categories over the
// window, the concurrency table, determinism, the throughput of one
// saturated pair against its closed form, and a point without the memory it
// needs.
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "built_in_line.h"
#include "network_fixture.h"

namespace quorlen::test {
namespace {

constexpr uint64_t kWarmup = 100000;
constexpr uint64_t kTicks = 1100000;
constexpr uint64_t kWindow = kTicks - kWarmup;

class LoadPointTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.AllocateNetwork()); }

  // Every counter the result files are built from, in one list.
  std::vector<uint64_t> Counters() {
    std::vector<uint64_t> v;
    for (int32_t i = 0; i < kLineNodes; ++i) {
      const NodeStatistics& n = sim.node_stats[i];
      for (uint64_t c : {n.gene_count, n.tx_count, n.rxsu_count, n.rx_count, n.x_time, n.y_time,
                         n.z_time, n.qy_time, n.qz_time, n.q_time}) {
        v.push_back(c);
      }
      for (int32_t c : {n.retx_count, n.drop_count, n.over_count, n.dis_count, n.backoff_sum}) {
        v.push_back(static_cast<uint64_t>(c));
      }
      for (int32_t j = 0; j < kLineNodes; ++j) {
        v.push_back(n.delay_sum_to[j]);
        v.push_back(sim.trans_con[i][j]);
        v.push_back(sim.col[i][j].col.total);
        v.push_back(sim.dp[i][j].col.total);
      }
    }
    for (uint64_t d : sim.ave_delay) v.push_back(d);
    return v;
  }

  Simulation sim;
};

// With the built-in RTS threshold no node enters the RTS/CTS states, so every
// window tick falls in exactly one of X, Y and Z.
TEST_F(LoadPointTest, CategoriesCoverTheWindowAndConcurrencyIsSymmetric) {
  RunShortLoadPoint(sim, 11, 10, kTicks, kWarmup);

  uint64_t delivered = 0;
  for (int32_t i = 0; i < kLineNodes; ++i) {
    SCOPED_TRACE(i);
    const NodeStatistics& n = sim.node_stats[i];
    EXPECT_EQ(n.x_time + n.y_time + n.z_time, kWindow);
    delivered += n.rx_count;
    for (int32_t j = 0; j < kLineNodes; ++j) {
      EXPECT_EQ(sim.trans_con[i][j], sim.trans_con[j][i]) << j;
      EXPECT_LE(sim.trans_con[i][j], sim.trans_con[i][i]) << j;
    }
  }
  EXPECT_GT(delivered, 0u);
  EXPECT_GT(sim.trans_con[0][0], 0u);
}

// At a low load nearly every offered packet arrives, with basic access and
// with every DATA frame on RTS/CTS (once, no exchange with an idle receiver
// succeeded and RTS/CTS delivered nothing).
TEST_F(LoadPointTest, LowLoadDeliversOfferedPackets) {
  for (const int32_t threshold : {DEFAULT_RTS_THRESHOLD, 0}) {
    SCOPED_TRACE(threshold);
    sim.config.rts_threshold = threshold;
    RunShortLoadPoint(sim, 12, 2, kTicks, kWarmup);
    for (int32_t k = 0; k < kLineFlows; ++k) {
      SCOPED_TRACE(k);
      const double offered = static_cast<double>(sim.node_stats[2 * k].gene_count);
      EXPECT_NEAR(offered, kWindow * 2.0 / 12000.0, 60.0);  // 166.7 expected, sd 13
      EXPECT_GE(static_cast<double>(sim.node_stats[2 * k + 1].rx_count), 0.95 * offered);
    }
  }
}

// The same simulation object runs three load points: a repeated seed gives
// the same counters, so the reset between load points leaves nothing behind.
TEST_F(LoadPointTest, SameSeedSameCounters) {
  constexpr uint64_t kShort = 300000;
  RunShortLoadPoint(sim, 5, 20, kShort, kShort / 3);
  const std::vector<uint64_t> first = Counters();
  RunShortLoadPoint(sim, 6, 20, kShort, kShort / 3);
  const std::vector<uint64_t> other = Counters();
  RunShortLoadPoint(sim, 5, 20, kShort, kShort / 3);

  EXPECT_EQ(Counters(), first);
  EXPECT_NE(other, first);
}

// One isolated pair with a full queue completes an exchange every
// DIFS + DAT + SIFS + ACK + 9 B ticks, B uniform on 0..15: 397.5 on average,
// 30.19 Mbit/s of 1500-byte payload.
TEST_F(LoadPointTest, SaturatedPairMatchesClosedForm) {
  constexpr uint64_t kLong = 4100000;
  sim.config.ticks = kLong;
  sim.config.warmup = kWarmup;
  RandInitUniform(sim.rng, 3);
  InitAllNode(sim);
  ClearLoadPointCounters(sim);
  sim.g_ariv_rate = 0.0;
  sim.g_sim_time = 0;
  for (int32_t k = 0; k < 20000; ++k) GenePacket(sim, 0, 1);
  while (sim.g_sim_time < kLong) RunTick(sim);

  const double period = DIFS + DAT + SIFS + ACK + SLOTTIME * 7.5;
  const double expected = (kLong - kWarmup) / period;  // 10,063
  // sd of the count is about 10.5; a draw on 0..14 instead would give 10,178.
  EXPECT_NEAR(static_cast<double>(sim.node_stats[1].rx_count), expected, 0.005 * expected);
  EXPECT_EQ(sim.node_stats[0].retx_count, 0);
}

// Key word 1 of a point's stream: payload in bytes from bit 20, the 0-based
// trial from bit 10, the load in Mbit/s in the low ten bits.
TEST(PhiloxPointKeyTest, PacksPayloadTrialAndLoadInMbps) {
  struct Case {
    PointKey key;
    uint32_t word;
  };
  const Case cases[] = {
      {{1500, 0, 0}, 0x5dc00000u},         // 1500 = 0x5dc
      {{1500, 1, 2000}, 0x5dc00402u},      // 1 << 10 = 0x400, 2 Mbit/s
      {{29, 0, 1000000}, 0x01d003e8u},     // 29 = 0x1d, 1000 = 0x3e8
      {{2304, 99, 35000}, 0x90018c23u},    // 2304 = 0x900, 99 << 10 = 0x18c00, 35 = 0x23
      {{2304, 99, 1000000}, 0x90018fe8u},  // every field at its largest
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhiloxPointKey(c.key), c.word)
        << c.key.payload << " bytes, trial " << c.key.trial << ", " << c.key.load_kbps << " kbit/s";
  }
}

// Two trials of one load draw different numbers; one point run twice draws
// the same. Load 2 is where a load field that overflowed into the trial's
// bits would give trials 1 and 2 one stream.
TEST(PhiloxPointKeyTest, TrialsOfOneLoadDrawDifferentStreams) {
  SweepSettings settings;
  settings.ticks = 200000;
  settings.warmup = 50000;
  // What the draws decide: the arrivals and the backoff values.
  const auto draws = [&](int32_t trial) {
    const PointResult p = RunLoadPoint(settings, PointKey{1500, trial, 2000}, 7u, nullptr);
    std::vector<int64_t> v;
    for (const NodeCounters& n : p.nodes) {
      v.push_back(static_cast<int64_t>(n.gene_count));
      v.push_back(n.backoff_sum);
    }
    return v;
  };
  const std::vector<int64_t> first = draws(0);
  EXPECT_EQ(draws(0), first);
  EXPECT_NE(draws(1), first);
}

}  // namespace
}  // namespace quorlen::test

namespace quorlen::test {
namespace {

// The address space this process uses now, in bytes.
uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A point whose buffers cannot grow (here under a limit of the address space
// a little above what the test uses, with a saturated line of 29-byte
// packets whose queues reach 100,000 packets) returns with its error, and
// the process goes on: the point may have run on a worker thread.
TEST(LoadPointMemory, PointWithoutTheMemoryItNeedsReturnsItsError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs the whole address space";
#endif
  SweepSettings s;
  s.ticks = 2000000;
  s.warmup = 200000;
  s.payloads = {29};
  const PointKey key{29, 0, 40000};
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  const struct rlimit tight = {static_cast<rlim_t>(AddressSpaceInUse() + (uint64_t{16} << 20)),
                               before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  const PointResult failed = RunLoadPoint(s, key, 5u, nullptr);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);
  EXPECT_EQ(failed.error, "not enough memory for the buffers of its nodes");
  EXPECT_EQ(failed.key, key);

  const PointResult light = RunLoadPoint(s, PointKey{29, 0, 1000}, 5u, nullptr);
  EXPECT_EQ(light.error, "");
}

}  // namespace
}  // namespace quorlen::test
