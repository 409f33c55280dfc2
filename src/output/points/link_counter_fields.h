// The counters of a topology's link and of a flow that a load point hands
// on, each described once: its name (in the point file and as the column of
// points.csv) and its member. The point file's link and flow lines, points.csv
// and the summary's tests of them run through these lists, in their order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/points/point_result.h"

namespace quorlen {

// Calls f(name, value) on every counter of a link after its two ends, in
// file order (LinkCounters, const or not, or a temporary to count them).
template <typename Link, typename F>
void VisitLinkCounterValues(Link&& l, F&& f) {
  f("tx_count_to", l.tx_count);
  f("retx_count_to", l.retx_count);
  f("drop_count_to", l.drop_count);
  f("rx_count_at_dst", l.rx_count);
  f("delay_sum_to_ticks", l.delay_sum_ticks);
  f("x_ticks_to", l.x_time);
  f("qy_ticks_to", l.qy_time);
  f("qz_ticks_to", l.qz_time);
  f("queued_ticks_to", l.q_time);
  static constexpr const char* kCollisionNames[kCollisionRatioCount] = {
      "collisions",           "collisions_concurrent",    "collisions_hidden",
      "collisions_wanted_first", "collisions_interferer_first", "collisions_same_start",
      "collisions_hidden_ack"};
  for (int k = 0; k < kCollisionRatioCount; ++k) f(kCollisionNames[k], l.collisions[k]);
  f("frames_on_air_to", l.air_count);
  f("frames_collided_at_dst", l.air_collided);
}

// The same for a flow's counters.
template <typename Flow, typename F>
void VisitFlowCounterValues(Flow&& c, F&& f) {
  f("offered", c.offered);
  f("delivered", c.delivered);
  f("delay_sum_ticks", c.delay_sum_ticks);
  f("dropped", c.dropped);
  f("lost", c.lost);
}

// How many counters a link and a flow have: their fields in a file line.
inline size_t LinkCounterCount() {
  size_t n = 0;
  VisitLinkCounterValues(LinkCounters{}, [&](const char*, const auto&) { ++n; });
  return n;
}
inline size_t FlowCounterCount() {
  size_t n = 0;
  VisitFlowCounterValues(FlowCounters{}, [&](const char*, const auto&) { ++n; });
  return n;
}

}  // namespace quorlen
