// The fast-forward over quiet ticks must leave the network exactly where the
// full passes leave it, tick for tick.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "point/simulation.h"
#include "point/load_point.h"
#include "point/tick_loop.h"
#include "model/node_init.h"

namespace quorlen {
namespace {

struct Case {
  int32_t seed;
  int32_t load_mbps;
  bool rts;  // every DATA frame goes through RTS/CTS
};

std::unique_ptr<Simulation> RunLoadPoint(const Case& c, bool plain) {
  auto sim = std::make_unique<Simulation>();
  sim->config.ticks = 400000;
  sim->config.warmup = 100000;
  sim->config.plain_ticks = plain;
  EXPECT_TRUE(sim->AllocateNetwork());
  RandInitUniform(sim->rng, c.seed);
  if (c.rts) sim->DAT_LENGTH = RTS_THRESHOLD + 1;
  SetOfferedLoad(*sim, c.load_mbps * 1000);
  InitAllNode(*sim);
  ClearLoadPointCounters(*sim);
  RunLoadPointTicks(*sim, nullptr);
  return sim;
}

// Everything of a node record but its out-of-line storage.
bool SameNodeRecords(const Simulation& a, const Simulation& b, int32_t i) {
  return std::memcmp(&a.node[i], &b.node[i], offsetof(NODE, buffer)) == 0;
}

void ExpectSameNetwork(const Simulation& a, const Simulation& b) {
  for (int32_t i = 0; i < NUM_NODE; ++i) EXPECT_TRUE(SameNodeRecords(a, b, i)) << "node " << i;
  EXPECT_EQ(0, std::memcmp(a.trans_con, b.trans_con, sizeof a.trans_con));
  EXPECT_EQ(0, std::memcmp(a.X_count, b.X_count, sizeof a.X_count));
  EXPECT_EQ(0, std::memcmp(a.Y_count, b.Y_count, sizeof a.Y_count));
  EXPECT_EQ(0, std::memcmp(a.Z_count, b.Z_count, sizeof a.Z_count));
  EXPECT_EQ(0, std::memcmp(a.col.get(), b.col.get(), sizeof(CollisionTable)));
  EXPECT_EQ(0, std::memcmp(a.dp.get(), b.dp.get(), sizeof(CollisionTable)));
  EXPECT_EQ(0, std::memcmp(a.ave_delay, b.ave_delay, sizeof a.ave_delay));
  EXPECT_EQ(a.temp_trans1, b.temp_trans1);
  EXPECT_EQ(a.temp_trans2, b.temp_trans2);
  EXPECT_EQ(a.g_no, b.g_no);
  EXPECT_EQ(a.g_sim_time, b.g_sim_time);
  EXPECT_EQ(a.rng.idum, b.rng.idum);  // the same number of draws
}

TEST(QuietTicks, FastForwardMatchesFullPassesAtEveryLoad) {
  const Case cases[] = {{1, 0, false},  {2, 1, false},  {3, 5, false},  {4, 10, false},
                        {5, 15, false}, {6, 20, false}, {7, 35, false}, {8, 60, false},
                        {9, 3, true},   {10, 12, true}, {11, 35, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << c.seed << " load " << c.load_mbps << (c.rts ? " with RTS" : ""));
    const auto fast = RunLoadPoint(c, false);
    const auto plain = RunLoadPoint(c, true);
    ExpectSameNetwork(*fast, *plain);
  }
}

}  // namespace
}  // namespace quorlen
