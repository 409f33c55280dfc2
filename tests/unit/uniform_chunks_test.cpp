// The chunked draws against the draws made one at a time: the same numbers
// in the same order, and the stream left exactly after the last one taken,
// wherever a point stops taking them, with and without the drawing thread.
#include "stream/uniform_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace quorlen {
namespace {

// Takes `count` draws from `chunks` as the ticks do, by single takes, by
// skips over the draws before an arrival found by a scan, and by plain skips,
// and checks each against `expected`, the draws one at a time.
void TakeAndCheck(ChunkedUniforms& chunks, const std::vector<double>& expected, size_t count,
                  std::mt19937_64& pick) {
  size_t at = 0;
  while (at < count) {
    if (chunks.empty()) chunks.NextChunk();
    const size_t run = std::min<size_t>({chunks.size(), count - at, 1 + pick() % 3000});
    switch (pick() % 3) {
      case 0:
        for (size_t k = 0; k < run; ++k, ++at) ASSERT_EQ(chunks.Take(), expected[at]) << at;
        break;
      case 1: {
        // A bound that one draw in a few hundred lies below, as at a load.
        const double bound = 0.001 * static_cast<double>(pick() % 8);
        const size_t without = chunks.CountNotBelow(bound, run);
        const auto first = std::find_if(expected.begin() + at, expected.begin() + at + run,
                                        [&](double u) { return bound > u; });
        ASSERT_EQ(without, static_cast<size_t>(first - (expected.begin() + at))) << at;
        chunks.Skip(without);
        at += without;
        break;
      }
      default:
        chunks.Skip(run);
        at += run;
        break;
    }
  }
}

std::vector<double> Ran1Draws(Random g, size_t count) {
  std::vector<double> u(count);
  for (double& v : u) v = RandUniformBasic(g, &g.idum);
  return u;
}

bool SameGenerator(const Random& a, const Random& b) {
  return a.idum == b.idum && a.iy == b.iy && std::memcmp(a.iv, b.iv, sizeof a.iv) == 0;
}

// Stops after none, a few, a whole chunk, and more draws than the ring holds
// (the drawing thread then waits for room and is woken again).
constexpr size_t kStops[] = {0,
                             1,
                             RAN1_CHUNK_DRAWS - 1,
                             RAN1_CHUNK_DRAWS,
                             RAN1_CHUNK_DRAWS + 1,
                             5 * RAN1_CHUNK_DRAWS + 17,
                             (RAN1_RING_CHUNKS * 3 + 5) * RAN1_CHUNK_DRAWS + 999};

TEST(ChunkedUniforms, Ran1ChunksAreTheDrawsInOrderAndLeaveTheGeneratorAfterTheLast) {
  std::mt19937_64 pick(7);
  for (const bool thread : {false, true}) {
    for (const size_t stop : kStops) {
      SCOPED_TRACE(testing::Message() << (thread ? "thread" : "one thread") << ", " << stop);
      Random g;
      RandInitUniform(g, 11 + static_cast<int64_t>(stop));
      const std::vector<double> expected = Ran1Draws(g, stop);
      Random after = g;
      SkipRan1Draws(after, static_cast<int64_t>(stop));

      ChunkedUniforms chunks;
      chunks.OpenRan1(g, thread);
      ASSERT_TRUE(chunks.IsOpen());
      TakeAndCheck(chunks, expected, stop, pick);
      chunks.Close();
      EXPECT_FALSE(chunks.IsOpen());
      EXPECT_TRUE(SameGenerator(g, after));
    }
  }
}

// A generator that was never seeded fills its table at the first draw; the
// chunks make that draw the same way.
TEST(ChunkedUniforms, Ran1ChunksOfAnUnseededGenerator) {
  std::mt19937_64 pick(8);
  for (const bool thread : {false, true}) {
    Random g;
    const std::vector<double> expected = Ran1Draws(g, 3 * RAN1_CHUNK_DRAWS);
    ChunkedUniforms chunks;
    chunks.OpenRan1(g, thread);
    TakeAndCheck(chunks, expected, expected.size(), pick);
    chunks.Close();
    Random after;
    SkipRan1Draws(after, static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(SameGenerator(g, after)) << thread;
  }
}

TEST(ChunkedUniforms, PhiloxChunksAreTheDrawsInOrderAndRewindToAfterTheLast) {
  std::mt19937_64 pick(9);
  for (const size_t stop : kStops) {
    SCOPED_TRACE(stop);
    PhiloxStream stream(77, MakePointKey(1500, 1, 20));
    stream.Uniform01();  // drawn one at a time before the chunks: the reset's backoffs
    PhiloxStream reference = stream;
    std::vector<double> expected(stop);
    for (double& u : expected) u = reference.Uniform01();

    ChunkedUniforms chunks;
    chunks.OpenPhilox(stream);
    TakeAndCheck(chunks, expected, stop, pick);
    chunks.Close();
    EXPECT_EQ(stream.Position(), reference.Position());
    for (int k = 0; k < 300; ++k) ASSERT_EQ(stream.NextWord(), reference.NextWord()) << k;
  }
}

// Every scan path finds the same first draw below the bound, wherever it is
// in the run and whatever the run's length; a draw equal to the bound is not
// below it, and one just past the end of the run is not seen.
TEST(UniformScan, EveryPathFindsTheFirstDrawBelowTheBound) {
  std::vector<ScanPath> paths = {ScanPath::PORTABLE};
  if (ScanPathIsAvailable(ScanPath::AVX2)) paths.push_back(ScanPath::AVX2);
  std::mt19937_64 pick(10);
  std::uniform_real_distribution<double> above(0.5, 1.0);
  std::vector<double> u(200);
  for (size_t length = 0; length < u.size(); ++length) {
    for (size_t first = 0; first <= length; ++first) {
      for (double& v : u) v = above(pick);
      if (first < length) u[first] = pick() % 2 == 0 ? 0.25 : 0.4999;
      if (first + 1 < length) u[first + 1] = 0.1;  // a later one does not count
      if (first > 0) u[first - 1] = 0.5;           // equal: not below
      if (length < u.size()) u[length] = 0.1;      // past the end: not read
      for (const ScanPath path : paths) {
        ASSERT_EQ(FindFirstBelow(path, u.data(), length, 0.5), first)
            << "path " << static_cast<int>(path) << " length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace quorlen
