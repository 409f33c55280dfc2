// The uniform generator: the shuffled minimal standard generator, its fast
// multiply-modulo step and the seeding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "stream/ran1.h"

namespace quorlen {
namespace {

TEST(RandomTest, FirstValueForStateMinusOneIsThePublishedOne) {
  Random g;
  g.idum = -1;
  const double first = RandUniformBasic(g, &g.idum);
  EXPECT_NEAR(first, 0.41599935, 1e-8);
  // 893351816 / (2^31 - 1), exactly as the scale multiplies it.
  EXPECT_EQ(first, 0x1.a9fbbc4353f78p-2);
  EXPECT_EQ(first, RNG_SCALE * 893351816.0);
}

// A state <= 0 refills the table even when it is already full, so setting the
// state back to -1 restarts the published stream.
TEST(RandomTest, NonPositiveStateRestartsTheStream) {
  Random g;
  g.idum = -1;
  for (int k = 0; k < 100; ++k) RandUniformBasic(g, &g.idum);
  g.idum = -1;
  EXPECT_EQ(RandUniformBasic(g, &g.idum), 0x1.a9fbbc4353f78p-2);
  g.idum = 0;  // zero is treated like -1
  EXPECT_EQ(RandUniformBasic(g, &g.idum), 0x1.a9fbbc4353f78p-2);
}

// The published check of the minimal standard generator: from state 1,
// the state after 10000 steps is 1043618065.
TEST(RandomTest, SchrageStepPassesThePublishedCheck) {
  int64_t s = 1;
  for (int k = 0; k < 10000; ++k) s = SchrageStep(s);
  EXPECT_EQ(s, 1043618065);
}

// The fast step must give exactly the stream of Schrage's decomposition. The
// sample covers the edges, both sides of every point where the 46-bit product
// carries into a new multiple of 2^31 (the fold's boundaries) and of the
// Schrage quotient boundaries, an even stride through (0, M), and the states a
// seeded stream meets.
TEST(RandomTest, FoldStepEqualsSchrageStep) {
  std::vector<int64_t> states = {1, 2, 3, RNG_Q - 1, RNG_Q, RNG_Q + 1, RNG_M - 2, RNG_M - 1};
  for (int64_t k = 1; k < RNG_A; ++k) {
    const int64_t carry = (k << 31) / RNG_A;  // p = A * s crosses k * 2^31 here
    for (int64_t d = -1; d <= 2; ++d) {
      if (carry + d > 0 && carry + d < RNG_M) states.push_back(carry + d);
    }
  }
  for (int64_t k = 1; k * RNG_Q < RNG_M; k += 97) {
    states.push_back(k * RNG_Q - 1);
    states.push_back(k * RNG_Q);
  }
  for (int64_t s = 1; s < RNG_M; s += 2147) states.push_back(s);
  for (const int64_t s : states) {
    ASSERT_EQ(FoldStep(s), SchrageStep(s)) << "state " << s;
  }

  int64_t s = 1;
  for (int k = 0; k < 5000000; ++k) {
    const int64_t next = SchrageStep(s);
    ASSERT_EQ(FoldStep(s), next) << "state " << s;
    s = next;
  }
}

TEST(RandomTest, ValuesStayInsideTheOpenInterval) {
  Random g;
  RandInitUniform(g, 12345);
  double lowest = 1.0;
  double highest = 0.0;
  for (int k = 0; k < 2000000; ++k) {
    const double v = RandUniformBasic(g, &g.idum);
    ASSERT_GT(v, 0.0);
    ASSERT_LE(v, RNG_MAX);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  // The sample reaches close to both ends, so the bounds above were tested.
  EXPECT_LT(lowest, 1e-5);
  EXPECT_GT(highest, 1.0 - 1e-5);
}

// The largest table entry, M - 1, would give 1 - 4.7e-10; it is returned as
// RNG_MAX instead, and the backoff draw built on it still stays below cw.
TEST(RandomTest, LargestEntryIsClampedToRngMax) {
  Random g;
  g.idum = 1;
  g.iy = 1;  // selects iv[0]
  g.iv[0] = RNG_M - 1;
  const double v = RandUniformBasic(g, &g.idum);
  EXPECT_EQ(v, RNG_MAX);
  EXPECT_NEAR(v, 0.99999988, 1e-15);
  EXPECT_EQ(static_cast<int>(v * 16.0), 15);
}

TEST(RandomTest, IntegerMappingsOfTheCallers) {
  Random g;
  RandInitUniform(g, 7);
  std::set<int> slots;
  std::set<long> flows;
  for (int k = 0; k < 200000; ++k) {
    const int slot = static_cast<int>(RandUniform(g, 0.0, 16.0));
    ASSERT_GE(slot, 0);
    ASSERT_LE(slot, 15);
    slots.insert(slot);
    const long flow = std::lround(RandUniform(g, 0.5, 5.5)) - 1;
    ASSERT_GE(flow, 0);
    ASSERT_LE(flow, 4);
    flows.insert(flow);
  }
  EXPECT_EQ(slots.size(), 16u);
  EXPECT_EQ(flows.size(), 5u);
}

TEST(RandomTest, SeedingSetsTheStateToTheSeedAfterOneDraw) {
  Random g;
  RandInitUniform(g, 3);
  EXPECT_EQ(g.idum, 3);
  EXPECT_NE(g.iy, 0);  // the table is full, so the next draw does not refill it
  // First value of seed 3, computed independently of this code.
  EXPECT_EQ(RandUniformBasic(g, &g.idum), 0x1.1dd2d4023ba5ap-1);
  EXPECT_EQ(g.idum, SchrageStep(3));
}

TEST(RandomTest, FixedSeedRepeatsItsStream) {
  Random a;
  Random b;
  Random other;
  RandInitUniform(a, 2024);
  RandInitUniform(b, 2024);
  RandInitUniform(other, 2025);
  int differences = 0;
  for (int k = 0; k < 100000; ++k) {
    const double va = RandUniform(a, 0.0, 1.0);
    ASSERT_EQ(va, RandUniform(b, 0.0, 1.0));
    if (va != RandUniform(other, 0.0, 1.0)) ++differences;
  }
  EXPECT_GT(differences, 99000);
}

}  // namespace
}  // namespace quorlen
