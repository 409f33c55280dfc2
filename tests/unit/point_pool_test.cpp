// The pool of workers that runs the points of a sweep: results in list order
// whatever order they finish in, and no worker far ahead of the writers.
#include "sweep/point_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quorlen {
namespace {

std::vector<PointKey> Keys(int32_t n) {
  std::vector<PointKey> keys;
  for (int32_t k = 0; k < n; ++k) keys.push_back(PointKey{1500, 0, 1000 * k});
  return keys;
}

// The first point is held back until the others have had every chance to run
// ahead; a pool without back-pressure ran all 200 while it waited, each
// result kept in memory (1.1 GB at 10 trials of 1000 loads with --jobs 1024).
TEST(PointPoolTest, WorkersWaitWhenTooManyPointsAreAheadOfTheWriters) {
  constexpr int32_t kWorkers = 4;
  const std::vector<PointKey> keys = Keys(200);
  std::mutex mutex;
  std::condition_variable cv;
  size_t started = 0;
  size_t most_ahead = 0;
  std::atomic<size_t> delivered{0};
  std::vector<size_t> order;
  RunPoints(
      keys, kWorkers,
      [&](size_t, const PointKey& key) {
        std::unique_lock<std::mutex> lock(mutex);
        ++started;
        most_ahead = std::max(most_ahead, started - delivered.load());
        cv.notify_all();
        if (key.load_kbps == 0) {
          // Long enough for 200 trivial points; the pool's bound ends it early.
          cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return started > 2 * kWorkers; });
        }
        PointResult result;
        result.key = key;
        return result;
      },
      [](size_t, const PointResult&) {},
      [&](size_t index, PointResult&& result) {
        EXPECT_EQ(result.key, keys[index]);
        order.push_back(index);
        ++delivered;
      },
      [] { return false; });
  ASSERT_EQ(order.size(), keys.size());
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
  // Twice the workers, and one more: the pool counts a point as written just
  // before it hands it over, this test once its writer has it.
  EXPECT_LE(most_ahead, 2u * kWorkers + 1);
}

// A stop ends the pool with every worker gone, also those that wait for the
// writers: the points delivered are those before the first not finished.
TEST(PointPoolTest, StopLeavesNoWorkerWaitingAndDeliversAPrefix) {
  const std::vector<PointKey> keys = Keys(200);
  std::atomic<size_t> delivered{0};
  std::vector<size_t> order;
  const bool complete = RunPoints(
      keys, 6,
      [](size_t, const PointKey& key) {
        PointResult result;
        result.key = key;
        return result;
      },
      [](size_t, const PointResult&) {},
      [&](size_t index, PointResult&&) {
        order.push_back(index);
        ++delivered;
      },
      [&] { return delivered.load() >= 10; });
  EXPECT_FALSE(complete);
  ASSERT_GE(order.size(), 10u);
  EXPECT_LT(order.size(), keys.size());
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
}

TEST(PointPoolTest, JobsZeroCountsTheCpusOfTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const int32_t usable = UsableCpus();
  const int32_t workers = WorkerCount(0);
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(usable, 1);
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(WorkerCount(0), CPU_COUNT(&before));
  EXPECT_EQ(WorkerCount(3), 3);
}

TEST(PointPoolTest, WorkersOfASweepAreThoseThatComputeItsPoints) {
  RunConfig c;
  c.trials = 1;
  c.max_load = 2;                   // 3 points
  EXPECT_EQ(WorkersOfSweep(c), 1);  // ran1: one stream, one point after the other
  c.rng = StreamKind::PHILOX;
  c.jobs = 8;
  EXPECT_EQ(WorkersOfSweep(c), 3);
  c.jobs = 2;
  EXPECT_EQ(WorkersOfSweep(c), 2);
  c.merge = true;
  EXPECT_EQ(WorkersOfSweep(c), 0);
}

}  // namespace
}  // namespace quorlen
