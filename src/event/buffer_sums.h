// The buffer-occupancy sums of the fast tick loop, kept in one place from the
// first tick of a load point to its last.
//
// Every tick inside the window adds each node's occupancy share
// num_buffer / window to its sum, in tick order. A node's share stays the
// same from one change of its buffer to the next, so its sum is brought
// forward only when its share changes, and at the end: the run of equal
// additions since the last change is added in closed form, exactly as that
// many IEEE additions leave it (model/repeated_sum.h). Ticks outside the
// window, and a node with an empty buffer, add 0.0, which leaves the (never
// negative) sum as it is. A quiet stretch or an event tick that changes no
// buffer thus costs the sums nothing.
#pragma once

#include <cstdint>

#include "channel/channel_pass.h"
#include "model/network.h"
#include "model/repeated_sum.h"

namespace quorlen {

class BufferSums {
 public:
  // Takes the sums from the nodes' ave_buffer at g_sim_time, the start of
  // the ticks.
  void Load(const Network& net) {
    count_ = net.plan.num_node;
    window_ = net.WindowTicks();
    in_window_ = net.InWindow();
    ForEachIndex(count_, [&](int32_t i) {
      sum_[i] = net.node_stats[i].ave_buffer;
      occupancy_[i] = net.node[i].num_buffer;
      share_[i] = ShareOf(occupancy_[i]);
      from_[i] = net.g_sim_time;
    });
  }
  // Brings every sum up to g_sim_time and hands it back to the node's
  // ave_buffer.
  void Store(Network& net) {
    ForEachIndex(count_, [&](int32_t i) {
      BringForward(i, net.g_sim_time);
      net.node_stats[i].ave_buffer = sum_[i];
    });
  }
  // The shares from g_sim_time on, for a tick in which the buffers of
  // `changed` may have changed since the last one; the tick's own addition
  // takes the new shares.
  __attribute__((always_inline)) void Refresh(const Network& net, NodeMask changed) {
    const bool window_starts = !in_window_;
    if (window_starts) {
      if (!net.InWindow()) return;  // every share is 0.0 before the window
      in_window_ = true;
      changed = net.AllNodeMask();
    }
    // Most of the nodes a tick changes keep their buffers: a plain loop, with
    // the change itself out of line.
    for (NodeMask nodes = changed; nodes != 0; nodes &= nodes - 1) {
      const int32_t i = __builtin_ctzll(nodes);
      const int32_t occupancy = net.node[i].num_buffer;
      if (occupancy != occupancy_[i] || window_starts) ChangeShare(i, occupancy, net.g_sim_time);
    }
  }

 private:
  double ShareOf(int32_t occupancy) const {
    return in_window_ && occupancy != 0 ? occupancy / window_ : 0.0;
  }
  // Node i's share from `tick` on, for a buffer of `occupancy` packets.
  [[gnu::noinline]] void ChangeShare(int32_t i, int32_t occupancy, uint64_t tick) {
    BringForward(i, tick);
    occupancy_[i] = occupancy;
    share_[i] = ShareOf(occupancy);
  }
  // Adds node i's share for every tick before `tick` not added yet.
  void BringForward(int32_t i, uint64_t tick) {
    const uint64_t ticks = tick - from_[i];
    from_[i] = tick;
    if (share_[i] != 0.0 && ticks != 0) sum_[i] = AddRepeatedly(sum_[i], share_[i], ticks);
  }

  double sum_[MAX_NODES];    // every addition before from_
  double share_[MAX_NODES];  // what each tick from from_ on adds
  int32_t occupancy_[MAX_NODES];  // the num_buffer the share is made of
  uint64_t from_[MAX_NODES];
  int32_t count_ = 0;
  double window_ = 0.0;  // the window's length in ticks
  bool in_window_ = false;
};

}  // namespace quorlen
