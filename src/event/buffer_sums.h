// The buffer-occupancy sums of the fast tick loop, kept in one place from the
// first tick of a load point to its last.
//
// Every tick inside the window adds each node's occupancy share
// num_buffer / window to its sum, in tick order. The sums and the shares are
// held here, two lanes to an addition; each lane is an ordinary IEEE double
// addition, so every sum is exactly the one the full passes make. A node with
// an empty buffer, or any node outside the window, adds 0.0, which leaves its
// (never negative) sum as it is, so all ten lanes can add. A share is divided
// out again only when its node's buffer changes.
#pragma once

#include <cstdint>

#include "model/network.h"

namespace quorlen {

class BufferSums {
 public:
  // Takes the sums from the nodes' ave_buffer at the start of the ticks.
  void Load(const Network& net) {
    for (int32_t i = 0; i < NUM_NODE; ++i) sum_[i] = net.node[i].ave_buffer;
    in_window_ = net.InWindow();
    SetShares(net, (1u << NUM_NODE) - 1);
  }
  // Hands the sums back to the nodes' ave_buffer.
  void Store(Network& net) const {
    for (int32_t i = 0; i < NUM_NODE; ++i) net.node[i].ave_buffer = sum_[i];
  }
  // The shares at g_sim_time, for a tick in which the buffers of `changed`
  // may have changed since the last one.
  void Refresh(const Network& net, uint32_t changed) {
    if (net.InWindow() != in_window_) {  // the window starts
      in_window_ = !in_window_;
      changed = (1u << NUM_NODE) - 1;
    }
    SetShares(net, changed);
  }
  void AddOneTick() {
#pragma GCC unroll 5
    for (int32_t k = 0; k < NUM_NODE; k += 2) {
      Pair sum;
      Pair share;
      __builtin_memcpy(&sum, &sum_[k], sizeof sum);
      __builtin_memcpy(&share, &share_[k], sizeof share);
      sum += share;
      __builtin_memcpy(&sum_[k], &sum, sizeof sum);
    }
  }

 private:
  using Pair = double __attribute__((vector_size(16)));

  void SetShares(const Network& net, uint32_t nodes) {
    const double window = net.WindowTicks();
    for (int32_t i = 0; i < NUM_NODE; ++i) {
      if (((nodes >> i) & 1u) == 0) continue;
      const int32_t occupancy = net.node[i].num_buffer;
      share_[i] = in_window_ && occupancy != 0 ? occupancy / window : 0.0;
    }
  }

  alignas(16) double sum_[NUM_NODE];
  alignas(16) double share_[NUM_NODE];
  bool in_window_ = false;
};

}  // namespace quorlen
