#include "model/scenario_plan.h"

#include <cstring>

namespace quorlen {

namespace {

void ClearTables(ScenarioPlan& plan) {
  std::memset(plan.next_hop, kNoRoute, sizeof plan.next_hop);
  std::memset(plan.flow_of, kNoFlow, sizeof plan.flow_of);
}

void IndexFlows(ScenarioPlan& plan) {
  for (int32_t k = 0; k < plan.num_flow; ++k) {
    plan.flow_of[plan.flow[k].src][plan.flow[k].dst] = static_cast<int8_t>(k);
  }
}

// Pair k stands at x = 10 + D k: its sender on the line y = 10, its receiver
// Q metres off it. Each node's one route leads to its partner.
void MakeLinePlan(const SweepSettings& s, ScenarioPlan& plan) {
  const double spacing = static_cast<double>(s.pair_distance);
  const double partner = static_cast<double>(s.partner_distance);
  for (int32_t i = 0; i < plan.num_node; ++i) {
    plan.x[i] = 10.0 + spacing * (i / 2);
    plan.y[i] = i % 2 == 0 ? 10.0 : 10.0 + partner;
    const int32_t mate = i % 2 == 0 ? i + 1 : i - 1;
    plan.next_hop[i][mate] = static_cast<int8_t>(mate);
  }
}

void MakeTopologyPlan(const SweepSettings& s, ScenarioPlan& plan) {
  const TopologyDescription& t = *s.topology;
  for (int32_t i = 0; i < plan.num_node; ++i) {
    plan.x[i] = t.nodes[static_cast<size_t>(i)].x;
    plan.y[i] = t.nodes[static_cast<size_t>(i)].y;
  }
  MakeShortestHopRoutes(plan, s.range);
}

}  // namespace

ScenarioPlan MakePlan(const SweepSettings& settings) {
  ScenarioPlan plan;
  ClearTables(plan);
  plan.num_node = settings.NodeCount();
  plan.num_flow = settings.FlowCount();
  for (int32_t k = 0; k < plan.num_flow; ++k) {
    plan.flow[k] = {settings.FlowSource(k), settings.FlowDestination(k)};
  }
  if (settings.IsTopology()) {
    MakeTopologyPlan(settings, plan);
  } else {
    MakeLinePlan(settings, plan);
  }
  IndexFlows(plan);
  return plan;
}

// Hop counts from every destination d by a breadth-first search over the
// links; node i's next hop towards d is then its smallest neighbour one hop
// nearer to d.
void MakeShortestHopRoutes(ScenarioPlan& plan, int32_t range) {
  const int32_t n = plan.num_node;
  NodeMask links[MAX_NODES] = {};
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (j != i && PositionDistance(plan.x[i], plan.y[i], plan.x[j], plan.y[j]) <=
                        static_cast<double>(range)) {
        links[i] |= NodeBit(j);
      }
    }
  }
  for (int32_t d = 0; d < n; ++d) {
    int32_t hops[MAX_NODES];
    for (int32_t i = 0; i < n; ++i) hops[i] = -1;
    hops[d] = 0;
    NodeMask frontier = NodeBit(d);
    for (int32_t h = 1; frontier != 0; ++h) {
      NodeMask next = 0;
      ForEachNode(frontier, [&](int32_t v) {
        ForEachNode(links[v], [&](int32_t u) {
          if (hops[u] < 0) {
            hops[u] = h;
            next |= NodeBit(u);
          }
        });
      });
      frontier = next;
    }
    for (int32_t i = 0; i < n; ++i) {
      if (i == d || hops[i] < 0) continue;
      NodeMask nearer = 0;
      ForEachNode(links[i], [&](int32_t j) {
        if (hops[j] == hops[i] - 1) nearer |= NodeBit(j);
      });
      plan.next_hop[i][d] = static_cast<int8_t>(__builtin_ctzll(nearer));
    }
  }
}

}  // namespace quorlen
