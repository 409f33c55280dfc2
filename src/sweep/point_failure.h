// The first load point of a run that could not be run to its end.
//
// Points run on worker threads, where nothing may end the process: whichever
// thread ran a failed point notes it here, the pool starts no further point,
// and the driver says why once, on its own thread, and fails the run.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "output/points/point_result.h"

namespace quorlen {

class PointFailure {
 public:
  // Notes `point` if it failed; returns whether it did.
  bool Note(const PointResult& point);
  bool Happened() const { return happened_.load(std::memory_order_acquire); }
  // Says the first failure noted on standard error, as one line, and returns
  // the status of the run: 1.
  int Report() const;

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> happened_{false};
  PointKey key_;
  std::string error_;
};

}  // namespace quorlen
