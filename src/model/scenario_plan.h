// What a load point's network is, worked out once before its first tick and
// read, never written, by the model: how many nodes stand where, the route
// from every node to every other, and the flows with their two ends. The line
// of pairs is one way to make a plan, a topology file another; the model
// runs the same on both.
#pragma once

#include <cstdint>

#include "model/packet.h"
#include "model/sweep_settings.h"

namespace quorlen {

constexpr int8_t kNoRoute = -1;  // in next_hop: the destination cannot be reached
constexpr int8_t kNoFlow = -1;   // in flow_of: no flow runs between the two nodes

struct ScenarioPlan {
  int32_t num_node = 0;
  int32_t num_flow = 0;
  double x[MAX_NODES] = {};  // m
  double y[MAX_NODES] = {};  // m
  TopologyFlow flow[MAX_FLOWS] = {};
  // The first hop of the route from node i to node d, or kNoRoute. On the
  // line the only routes are those between the two nodes of a pair.
  int8_t next_hop[MAX_NODES][MAX_NODES];
  // The flow of the packets made at node s for node d, or kNoFlow.
  int8_t flow_of[MAX_NODES][MAX_NODES];

  int32_t FlowOf(int32_t src, int32_t dst) const {
    return IsNodeId(src) && IsNodeId(dst) ? flow_of[src][dst] : kNoFlow;
  }
};

// The plan of the scenario the settings describe: their topology if they
// have one, otherwise the line of pairs.
ScenarioPlan MakePlan(const SweepSettings& settings);

// Node i's first hop on a path of fewest hops to every node it reaches over
// links of at most `range` metres, the smallest node id where several paths
// are shortest; kNoRoute elsewhere (and towards i itself).
void MakeShortestHopRoutes(ScenarioPlan& plan, int32_t range);

}  // namespace quorlen
