// The plan of a load point: positions, routes and flows of the line and of
// topologies.
#include "model/scenario_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorlen {
namespace {

SweepSettings TopologySettings(std::vector<TopologyNode> nodes, std::vector<TopologyFlow> flows,
                               int32_t range) {
  SweepSettings s;
  s.range = range;
  s.interference_range = range;
  s.topology = TopologyDescription{"t", std::move(nodes), std::move(flows)};
  return s;
}

// The line's only routes join the two nodes of a pair, as the design table.
TEST(ScenarioPlanTest, TheLineRoutesEachNodeToItsPartner) {
  SweepSettings s;
  s.pairs = 3;
  s.flows = FlowPattern::BOTH;
  s.partner_distance = 7;
  const ScenarioPlan plan = MakePlan(s);
  ASSERT_EQ(plan.num_node, 6);
  ASSERT_EQ(plan.num_flow, 6);
  EXPECT_EQ(plan.x[4], 70.0);
  EXPECT_EQ(plan.y[5], 17.0);
  for (int32_t i = 0; i < 6; ++i) {
    for (int32_t d = 0; d < 6; ++d) {
      EXPECT_EQ(plan.next_hop[i][d], d == (i ^ 1) ? d : kNoRoute) << i << " " << d;
    }
  }
  EXPECT_EQ(plan.flow_of[0][1], 0);
  EXPECT_EQ(plan.flow_of[5][4], 5);  // flow F + 2 back from node 5
  EXPECT_EQ(plan.flow_of[0][3], kNoFlow);
}

// A chain routes hop by hop; in a square the two shortest paths to the far
// corner tie and the smaller first node wins.
TEST(ScenarioPlanTest, ShortestHopRoutesTakeTheSmallestNextHopOnTies) {
  const ScenarioPlan chain =
      MakePlan(TopologySettings({{0, 0}, {30, 0}, {60, 0}, {90, 0}}, {{0, 3}, {3, 0}}, 30));
  const int8_t expected[4][4] = {{-1, 1, 1, 1}, {0, -1, 2, 2}, {1, 1, -1, 3}, {2, 2, 2, -1}};
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t d = 0; d < 4; ++d) EXPECT_EQ(chain.next_hop[i][d], expected[i][d]);
  }
  EXPECT_EQ(chain.flow_of[3][0], 1);

  // 3 --- 2
  // |     |
  // 0 --- 1     (the diagonals, 42.4 m, are out of range)
  const ScenarioPlan square =
      MakePlan(TopologySettings({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {{0, 2}, {2, 0}}, 40));
  EXPECT_EQ(square.next_hop[0][2], 1);
  EXPECT_EQ(square.next_hop[2][0], 1);
  EXPECT_EQ(square.next_hop[1][3], 0);
  EXPECT_EQ(square.next_hop[3][1], 0);
  EXPECT_EQ(square.next_hop[0][3], 3);

  // A node out of everyone's range has no route and is no one's next hop.
  const ScenarioPlan apart = MakePlan(TopologySettings({{0, 0}, {40, 0}, {500, 0}}, {{0, 1}}, 40));
  EXPECT_EQ(apart.next_hop[0][1], 1);
  EXPECT_EQ(apart.next_hop[0][2], kNoRoute);
  EXPECT_EQ(apart.next_hop[2][0], kNoRoute);
}

}  // namespace
}  // namespace quorlen
