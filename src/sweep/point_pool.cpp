#include "sweep/point_pool.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "stream/helper_thread.h"

namespace quorlen {

int32_t UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(cores);
}

int32_t WorkerCount(int32_t jobs) { return jobs > 0 ? jobs : UsableCpus(); }

int32_t WorkersOfSweep(const RunConfig& config) {
  if (config.merge) return 0;
  if (config.rng == StreamKind::RAN1) return 1;
  const int64_t points =
      static_cast<int64_t>(config.LoadPoints()) * static_cast<int64_t>(config.payloads.size());
  return static_cast<int32_t>(std::min<int64_t>(WorkerCount(config.jobs), points));
}

bool RunPoints(const std::vector<PointKey>& points, int32_t workers, const PointRunner& run,
               const PointFinished& finished, const PointDelivery& deliver,
               const StopRequested& stop) {
  const size_t threads = std::min(points.size(), static_cast<size_t>(std::max(workers, 1)));
  // A point may start only while fewer than this many points from the next
  // one to deliver on have started: a slow point then holds back at most
  // `threads` finished ones, not the rest of the sweep.
  const size_t window = 2 * std::max<size_t>(threads, 1);
  std::vector<std::optional<PointResult>> slots(window);  // point i in slot i % window
  std::mutex mutex;
  // Two conditions, so that a finished point wakes only the deliverer and a
  // delivered one only the worker that may start the next point: with
  // hundreds of workers, waking them all each time cost more than the points.
  std::condition_variable point_done;
  std::condition_variable window_moved;
  size_t next = 0;
  size_t delivered = 0;
  size_t working = threads;  // workers that have not left

  const auto work = [&] {
    for (;;) {
      size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        window_moved.wait(
            lock, [&] { return next == points.size() || next < delivered + window || stop(); });
        if (next == points.size() || stop()) {
          // Every waiting worker must see the end too, and the deliverer
          // that every worker has left.
          --working;
          window_moved.notify_all();
          point_done.notify_one();
          return;
        }
        index = next++;
      }
      PointResult result = run(index, points[index]);
      bool awaited = false;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        finished(index, result);
        slots[index % window] = std::move(result);
        awaited = index == delivered;
      }
      if (awaited) point_done.notify_one();
    }
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t k = 0; k < threads; ++k) pool.push_back(StartHelperThread(work));
  for (size_t index = 0; index < points.size(); ++index) {
    std::unique_lock<std::mutex> lock(mutex);
    std::optional<PointResult>& slot = slots[index % window];
    // Every worker gone with this point not done: the pool was stopped.
    point_done.wait(lock, [&] { return slot.has_value() || working == 0; });
    if (!slot.has_value()) break;
    PointResult result = std::move(*slot);
    slot.reset();
    delivered = index + 1;
    lock.unlock();
    window_moved.notify_one();
    deliver(index, std::move(result));
  }
  for (std::thread& t : pool) t.join();
  return delivered == points.size();
}

}  // namespace quorlen
