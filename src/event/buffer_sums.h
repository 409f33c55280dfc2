// The buffer-occupancy sums of the fast tick loop, kept in one place from the
// first tick of a load point to its last.
//
// Every tick inside the window adds each node's occupancy share
// num_buffer / window to its sum, in tick order. The sums and the shares are
// held here, two lanes to an addition; each lane is an ordinary IEEE double
// addition, so every sum is exactly the one the full passes make. A node with
// an empty buffer, or any node outside the window, adds 0.0, which leaves its
// (never negative) sum as it is, so every lane can add; lanes past the last
// node hold 0.0 and add 0.0. A share is divided out again only when its
// node's buffer changes.
#pragma once

#include <cstdint>

#include "channel/channel_pass.h"
#include "model/network.h"

namespace quorlen {

template <int32_t kLanes>
class BufferLanes {
  static_assert(kLanes % 2 == 0 && kLanes <= MAX_NODES);

 public:
  // Takes the sums from the nodes' ave_buffer at the start of the ticks.
  void Load(const Network& net) {
    count_ = net.num_node;
    for (int32_t i = 0; i < kLanes; ++i) sum_[i] = i < count_ ? net.node[i].ave_buffer : 0.0;
    for (int32_t i = 0; i < kLanes; ++i) share_[i] = 0.0;
    in_window_ = net.InWindow();
    SetShares(net, net.AllNodeMask());
  }
  // Hands the sums back to the nodes' ave_buffer.
  void Store(Network& net) const {
    ForEachIndex(count_, [&](int32_t i) { net.node[i].ave_buffer = sum_[i]; });
  }
  // Takes the lanes of another set of sums with room for the same nodes.
  // The lanes past the last node are 0.0 in both, so the common lanes are
  // all there is to copy.
  template <int32_t kOther>
  void CopyFrom(const BufferLanes<kOther>& other) {
    constexpr int32_t kCommon = kLanes < kOther ? kLanes : kOther;
    count_ = other.count_;
    in_window_ = other.in_window_;
    __builtin_memcpy(sum_, other.sum_, sizeof(double) * kCommon);
    __builtin_memcpy(share_, other.share_, sizeof(double) * kCommon);
  }
  // The shares at g_sim_time, for a tick in which the buffers of `changed`
  // may have changed since the last one.
  void Refresh(const Network& net, NodeMask changed) {
    if (net.InWindow() != in_window_) {  // the window starts
      in_window_ = !in_window_;
      changed = net.AllNodeMask();
    }
    SetShares(net, changed);
  }
  // The widest sums, those of the event book, add their nodes' lanes only;
  // the narrow copies of the quiet stretches add every lane, unrolled.
  void AddOneTick() {
    if constexpr (kLanes == MAX_NODES) {
      AddLanes(count_);
    } else {
      AddLanes(kLanes);
    }
  }

 private:
  template <int32_t>
  friend class BufferLanes;
  using Pair = double __attribute__((vector_size(16)));

  __attribute__((always_inline)) void AddLanes(int32_t lanes) {
#pragma GCC unroll 16
    for (int32_t k = 0; k < lanes; k += 2) {
      Pair sum;
      Pair share;
      __builtin_memcpy(&sum, &sum_[k], sizeof sum);
      __builtin_memcpy(&share, &share_[k], sizeof share);
      sum += share;
      __builtin_memcpy(&sum_[k], &sum, sizeof sum);
    }
  }

  void SetShares(const Network& net, NodeMask nodes) {
    const double window = net.WindowTicks();
    ForEachNodeOf(net, nodes, [&](int32_t i) {
      const int32_t occupancy = net.node[i].num_buffer;
      share_[i] = in_window_ && occupancy != 0 ? occupancy / window : 0.0;
    });
  }

  alignas(16) double sum_[kLanes];
  alignas(16) double share_[kLanes];
  int32_t count_ = 0;
  bool in_window_ = false;
};

// The sums the event book keeps, with a lane for every node a line can have.
using BufferSums = BufferLanes<MAX_NODES>;

}  // namespace quorlen
