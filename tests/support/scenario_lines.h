// Settings of lines other than the built-in one, for the tests that run them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/sweep_settings.h"

namespace quorlen::test {

// A line of `pairs` pairs; an interference range of 0 takes the range.
inline SweepSettings Line(int32_t pairs, int32_t pair_distance, int32_t partner_distance = 1,
                          int32_t range = 40, int32_t interference_range = 0) {
  SweepSettings s;
  s.pairs = pairs;
  s.pair_distance = pair_distance;
  s.partner_distance = partner_distance;
  s.range = range;
  s.interference_range = interference_range == 0 ? range : interference_range;
  return s;
}

inline SweepSettings BothWays(SweepSettings s) {
  s.flows = FlowPattern::BOTH;
  return s;
}

// A network read as a topology file would give it, at the default 40 m of
// range.
inline SweepSettings Topology(std::vector<TopologyNode> nodes, std::vector<TopologyFlow> flows) {
  SweepSettings s;
  s.topology = TopologyDescription{"test", std::move(nodes), std::move(flows)};
  return s;
}

// n nodes 30 m apart, each hearing its neighbours only; one flow end to end,
// and one back with `both`.
inline SweepSettings Chain(int32_t n, bool both = false) {
  std::vector<TopologyNode> nodes;
  for (int32_t i = 0; i < n; ++i) nodes.push_back({30.0 * i, 0.0});
  std::vector<TopologyFlow> flows = {{0, n - 1}};
  if (both) flows.push_back({n - 1, 0});
  return Topology(nodes, flows);
}

// w x w nodes 30 m apart (the diagonals, 42.4 m, out of range), with flows
// between opposite corners both ways.
inline SweepSettings Grid(int32_t w) {
  std::vector<TopologyNode> nodes;
  for (int32_t r = 0; r < w; ++r) {
    for (int32_t c = 0; c < w; ++c) nodes.push_back({30.0 * c, 30.0 * r});
  }
  const int32_t n = w * w;
  return Topology(nodes, {{0, n - 1}, {n - 1, 0}, {w - 1, n - w}, {n - w, w - 1}});
}

// Two senders 70 m apart, hidden from each other, both sending to the node
// between them.
inline SweepSettings HiddenSenders() {
  return Topology({{0, 0}, {35, 0}, {70, 0}}, {{0, 1}, {2, 1}});
}

}  // namespace quorlen::test
