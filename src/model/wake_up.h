// How long a node waits before a step of the tick does more than move its
// counters. Each handler states its own wake-up beside itself, from the same
// tests it acts on, with these helpers; the schedule takes the least of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/node.h"

namespace quorlen {

// No step acts on the node as long as nothing else changes it.
constexpr uint64_t kNeverDue = std::numeric_limits<uint64_t>::max();

// How a node's counters move in a tick in which no step acts on it.
struct CounterMotion {
  bool idle_counts;  // idle_time grows by one per tick
  bool rx_counts;    // rx_time grows by one per tick
};

// Ticks until a counter that grows by one per tick from `now` equals
// `target`; 0 if it equals it already. A counter that does not grow only
// matters when it is already there.
constexpr uint64_t TicksUntil(uint64_t now, uint64_t target, bool grows) {
  if (now == target) return 0;
  if (grows && now < target) return target - now;
  return kNeverDue;
}

// Ticks until the handlers read a timer of 0: it runs down by one after the
// handlers of every tick.
inline uint64_t TicksUntilTimerEnds(const NODE& n) {
  return static_cast<uint64_t>(std::max(n.timer, 0));
}

}  // namespace quorlen
