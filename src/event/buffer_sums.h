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
//
// A quiet stretch adds the same shares tick after tick between the arrivals
// that change one; a run of such ticks is added in closed form, each lane
// exactly as that many additions leave it (model/repeated_sum.h).
#pragma once

#include <cstdint>

#include "channel/channel_pass.h"
#include "model/network.h"
#include "model/repeated_sum.h"

namespace quorlen {

// Runs of fewer ticks are added tick by tick: the closed form costs about
// what a few dozen additions of every lane cost.
constexpr uint64_t REPEATED_SUM_MIN_TICKS = 32;

template <int32_t kLanes>
class BufferLanes {
  static_assert(kLanes % 2 == 0 && kLanes <= MAX_NODES);

 public:
  // Takes the sums from the nodes' ave_buffer at the start of the ticks.
  void Load(const Network& net) {
    count_ = net.plan.num_node;
    for (int32_t i = 0; i < kLanes; ++i) sum_[i] = i < count_ ? net.node[i].ave_buffer : 0.0;
    for (int32_t i = 0; i < kLanes; ++i) share_[i] = 0.0;
    in_window_ = net.InWindow();
    adding_ = 0;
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
    adding_ = other.adding_;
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
  // `ticks` ticks with the same shares.
  void AddTicks(uint64_t ticks) {
    if (ticks < REPEATED_SUM_MIN_TICKS) {
      for (uint64_t k = 0; k < ticks; ++k) AddOneTick();
      return;
    }
    ForEachNode(adding_, [&](int32_t i) { sum_[i] = AddRepeatedly(sum_[i], share_[i], ticks); });
  }

 private:
  template <int32_t>
  friend class BufferLanes;
  template <int32_t>
  friend class PackedLanes;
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
      adding_ = share_[i] != 0.0 ? adding_ | NodeBit(i) : adding_ & ~NodeBit(i);
    });
  }

  alignas(16) double sum_[kLanes];
  alignas(16) double share_[kLanes];
  int32_t count_ = 0;
  bool in_window_ = false;
  NodeMask adding_ = 0;  // the nodes whose share is not 0.0
};

// The sums the event book keeps, with a lane for every node a line can have.
using BufferSums = BufferLanes<MAX_NODES>;

// The lanes of the nodes that add a share, packed side by side, for a quiet
// stretch of a long line, on which half the nodes or more, the receivers,
// add 0.0 in every tick. Within a stretch no share becomes or stops being
// 0.0: the window does not start, and the only arrivals are those refused by
// a full buffer or joining one that holds packets.
template <int32_t kLanes>
class PackedLanes {
  static_assert(kLanes % 2 == 0 && kLanes <= MAX_NODES);

 public:
  // The number of lanes the sums need.
  static int32_t LanesFor(const BufferSums& wide) { return __builtin_popcountll(wide.adding_); }

  // Takes the lanes of the adding nodes, at most kLanes of them.
  explicit PackedLanes(const BufferSums& wide)
      : packed_(wide.adding_), window_in_(wide.in_window_) {
    ForEachNode(packed_, [&](int32_t i) {
      node_of_[count_] = static_cast<int8_t>(i);
      lanes_.sum_[count_] = wide.sum_[i];
      lanes_.share_[count_] = wide.share_[i];
      ++count_;
    });
    for (int32_t k = count_; k < kLanes; ++k) lanes_.sum_[k] = lanes_.share_[k] = 0.0;
  }
  // Hands the sums and shares back.
  void StoreTo(BufferSums& wide) const {
    for (int32_t k = 0; k < count_; ++k) {
      wide.sum_[node_of_[k]] = lanes_.sum_[k];
      wide.share_[node_of_[k]] = lanes_.share_[k];
    }
  }
  void Refresh(const Network& net, NodeMask changed) {
    const double window = net.WindowTicks();
    ForEachNode(changed, [&](int32_t i) {
      const int32_t occupancy = net.node[i].num_buffer;
      const double share = window_in_ && occupancy != 0 ? occupancy / window : 0.0;
      if (((packed_ >> i) & 1u) != 0) {
        lanes_.share_[__builtin_popcountll(packed_ & (NodeBit(i) - 1))] = share;
      } else if (share != 0.0) {
        __builtin_trap();  // a node without a lane that would add
      }
    });
  }
  void AddOneTick() { lanes_.AddLanes(kLanes); }
  void AddTicks(uint64_t ticks) {
    if (ticks < REPEATED_SUM_MIN_TICKS) {
      for (uint64_t k = 0; k < ticks; ++k) AddOneTick();
      return;
    }
    for (int32_t k = 0; k < count_; ++k) {
      lanes_.sum_[k] = AddRepeatedly(lanes_.sum_[k], lanes_.share_[k], ticks);
    }
  }

 private:
  BufferLanes<kLanes> lanes_;
  NodeMask packed_;  // the nodes with a lane, in index order
  int8_t node_of_[kLanes];
  int32_t count_ = 0;
  bool window_in_;
};

}  // namespace quorlen
