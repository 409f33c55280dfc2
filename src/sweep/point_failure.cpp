/*
 * Keeps the first failed point under a mutex; an atomic flag tells other threads without locking.
 */
#include "sweep/point_failure.h"

#include <cstdio>

namespace quorlen {

bool PointFailure::Note(const PointResult& point) {
  if (point.error.empty()) return false;
  const std::lock_guard<std::mutex> hold(mutex_);
  if (!happened_.load(std::memory_order_relaxed)) {
    key_ = point.key;
    error_ = point.error;
    happened_.store(true, std::memory_order_release);
  }
  return true;
}

int PointFailure::Report() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  // Trials count from zero internally, so trial 0 prints as 1; a load_kbps of 250000 prints as
  // 250.
  std::fprintf(stderr,
               "quorlen: load point packet size %d, trial %d, load %d could not be run: %s\n",
               key_.payload, key_.trial + 1, key_.load_kbps / 1000, error_.c_str());
  return 1;
}

}  // namespace quorlen
