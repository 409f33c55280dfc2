/*
 * Runs load points on a fixed number of threads and passes their results to the calling thread in
 * list order. Workers take indices from one shared counter and leave results in slots; the caller
 * waits for each slot in turn. One mutex guards the counter, the slots and the count of working
 * threads, and one condition variable wakes the caller.
 */
#include "driver/point_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace quorlen {

int32_t WorkerCount(int32_t jobs) {
  if (jobs > 0) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(cores);
}

bool RunPoints(const std::vector<PointKey>& points, int32_t workers, const PointRunner& run,
               const PointFinished& finished, const PointDelivery& deliver,
               const StopRequested& stop) {
  std::vector<std::optional<PointResult>> done(points.size());
  std::mutex mutex;
  std::condition_variable cv;
  size_t next = 0;
  // No more threads than points; an empty list starts none and returns true.
  const size_t threads = std::min(points.size(), static_cast<size_t>(std::max(workers, 1)));
  size_t working = threads;  // workers that have not left

  const auto work = [&] {
    for (;;) {
      size_t index = 0;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        // Asked under the mutex, so calls to `stop` do not overlap.
        if (next == points.size() || stop()) {
          --working;
          cv.notify_all();
          return;
        }
        index = next++;
      }
      PointResult result = run(points[index]);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        finished(index, result);
        done[index] = std::move(result);
      }
      cv.notify_all();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t k = 0; k < threads; ++k) pool.emplace_back(work);
  size_t delivered = 0;
  for (; delivered < points.size(); ++delivered) {
    const size_t index = delivered;
    std::unique_lock<std::mutex> lock(mutex);
    // Every worker gone with this point not done: the pool was stopped.
    cv.wait(lock, [&] { return done[index].has_value() || working == 0; });
    if (!done[index].has_value()) break;
    PointResult result = std::move(*done[index]);
    done[index].reset();
    // Delivery may be slow; without the lock, workers go on meanwhile.
    lock.unlock();
    deliver(index, std::move(result));
  }
  for (std::thread& t : pool) t.join();
  return delivered == points.size();
}

}  // namespace quorlen
