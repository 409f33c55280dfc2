// Placement, neighbour lists, routing tables and the route lookups.
#include "model/topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "built_in_line.h"
#include "model/node_init.h"
#include "point/simulation.h"
#include "scenario_lines.h"

namespace quorlen {
namespace {

class TopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.AllocateNetwork());
    RandInitUniform(sim.rng, 1);
    InitAllNode(sim);
  }

  std::vector<int32_t> Connect(int32_t i) const {
    const NodeLinks& n = sim.node_links[i];
    return std::vector<int32_t>(n.connect, n.connect + n.num_connect);
  }
  std::vector<int32_t> Interfere(int32_t i) const {
    const NodeLinks& n = sim.node_links[i];
    return std::vector<int32_t>(n.interfere, n.interfere + n.num_interfere);
  }

  Simulation sim;
};

// Neighbouring pairs hear each other; pairs two apart (60 m or more) do not.
TEST_F(TopologyTest, NeighbourListsOfTheDesignPlacement) {
  const std::vector<std::vector<int32_t>> expected = {
      {1, 2, 3},       {0, 2, 3},       {0, 1, 3, 4, 5}, {0, 1, 2, 4, 5}, {2, 3, 5, 6, 7},
      {2, 3, 4, 6, 7}, {4, 5, 7, 8, 9}, {4, 5, 6, 8, 9}, {6, 7, 9},       {6, 7, 8},
  };
  for (int32_t i = 0; i < kLineNodes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Connect(i), expected[i]);
    EXPECT_EQ(Interfere(i), expected[i]);
    uint32_t mask = 0;
    for (const int32_t k : expected[i]) mask |= 1u << k;
    EXPECT_EQ(sim.node[i].interfere_mask, mask);
    // Entries beyond the count keep the -1 of the reset.
    for (int32_t k = sim.node_links[i].num_connect; k < kLineNodes; ++k) {
      EXPECT_EQ(sim.node_links[i].connect[k], NO_NODE);
      EXPECT_EQ(sim.node_links[i].interfere[k], NO_NODE);
    }
  }
}

TEST_F(TopologyTest, DistancesOfTheDesignPlacement) {
  EXPECT_DOUBLE_EQ(CalcDistance(sim, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(CalcDistance(sim, 0, 2), 30.0);
  EXPECT_DOUBLE_EQ(CalcDistance(sim, 0, 3), std::sqrt(901.0));
  EXPECT_DOUBLE_EQ(CalcDistance(sim, 3, 0), std::sqrt(901.0));
  EXPECT_DOUBLE_EQ(CalcDistance(sim, 0, 4), 60.0);
  // Node 4 reaches nodes 2 and 3, which node 0 reaches too, but not node 0.
  for (int32_t far = 4; far < kLineNodes; ++far) {
    EXPECT_EQ(CalcConnectOrNot(sim, 0, far), 0) << far;
    EXPECT_EQ(CalcInterferenceOrNot(sim, 0, far), 0) << far;
  }
}

// Both ranges include 40.0 m itself; a hair beyond is out.
TEST_F(TopologyTest, ExactlyFortyMetresIsInRange) {
  struct Case {
    double x, y;  // position of node 4; node 0 stays at (10, 10)
    bool in_range;
  };
  const std::vector<Case> cases = {
      {50.0, 10.0, true},        // 40 m along the line
      {34.0, 42.0, true},        // 24 by 32: a 3-4-5 triangle
      {50.000001, 10.0, false},  // a micrometre beyond
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    DesignPositionAllNode(sim);
    sim.node_links[4].pos_x = c.x;
    sim.node_links[4].pos_y = c.y;
    CheckConnection(sim);
    const std::vector<int32_t> lists[] = {Connect(0), Interfere(0)};
    for (const std::vector<int32_t>& list : lists) {
      const bool has4 = std::find(list.begin(), list.end(), 4) != list.end();
      EXPECT_EQ(has4, c.in_range);
    }
    EXPECT_EQ(CalcConnectOrNot(sim, 4, 0), c.in_range ? 1 : 0);
    EXPECT_EQ((sim.node[0].interfere_mask >> 4) & 1u, c.in_range ? 1u : 0u);
  }
}

// The lists are rebuilt from empty, so a second pass does not add entries.
TEST_F(TopologyTest, CheckConnectionTwiceGivesTheSameLists) {
  CheckConnection(sim);
  EXPECT_EQ(Connect(2), (std::vector<int32_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(Interfere(9), (std::vector<int32_t>{6, 7, 8}));
  EXPECT_EQ(sim.node[9].interfere_mask, (1u << 6) | (1u << 7) | (1u << 8));
}

TEST_F(TopologyTest, RoutingTableHoldsOneRouteToThePairPartner) {
  for (int32_t i = 0; i < kLineNodes; ++i) {
    const int32_t partner = i ^ 1;
    for (int32_t row = 0; row < kLineNodes; ++row) {
      for (int32_t col = 0; col < 2; ++col) {
        const int32_t expected = (row == partner && (col == DST || col == NEXT)) ? partner : -1;
        EXPECT_EQ(sim.node_links[i].table[row][col], expected)
            << "node " << i << " row " << row << " col " << col;
      }
    }
  }
}

TEST_F(TopologyTest, LookupsOnTheDesignTable) {
  for (int32_t k = 0; k < kLineNodes / 2; ++k) {
    const int32_t src = 2 * k;
    const int32_t dst = 2 * k + 1;
    EXPECT_EQ(LookupNextHop(sim.node_links[src], dst, NO_NODE), dst);
    EXPECT_EQ(LookupNextHop(sim.node_links[dst], src, NO_NODE), src);
    // CTS and ACK go back to the sender only if it is one of the node's next hops.
    EXPECT_EQ(LookupNeighbour(sim.node_links[dst], src), src);
    EXPECT_EQ(LookupNeighbour(sim.node_links[src], dst), dst);
  }
  EXPECT_EQ(LookupNextHop(sim.node_links[0], 3, NO_NODE), NO_NODE);
  EXPECT_EQ(LookupNextHop(sim.node_links[0], 3, 7), 7);  // no route: the caller's fallback
  EXPECT_EQ(LookupNeighbour(sim.node_links[1], 2), NO_NODE);
}

TEST_F(TopologyTest, LastMatchingRowWins) {
  NodeLinks& n = sim.node_links[4];
  n.table[2][DST] = 8;
  n.table[2][NEXT] = 6;
  n.table[7][DST] = 8;
  n.table[7][NEXT] = 7;
  EXPECT_EQ(LookupNextHop(n, 8, NO_NODE), 7);
  EXPECT_EQ(LookupNeighbour(n, 6), 6);         // any row whose NEXT matches
  EXPECT_EQ(LookupNextHop(n, 5, NO_NODE), 5);  // the design route is untouched
}

// The next hops worked out once per point give what walking the rows gives,
// fallback included, for every pair: on the line, over routes of several
// hops, for a node whose rows were all cleared, and where two rows are for
// the same destination (the later one counts).
TEST(NextHopTable, EqualsTheLookUpOfTheRows) {
  const struct {
    const char* name;
    SweepSettings settings;
    bool relays;  // some routes go over more than one hop
  } cases[] = {
      {"line of 5 pairs", SweepSettings{}, false},
      {"chain of 6 both ways", test::Chain(6, true), true},
      {"4 x 4 grid", test::Grid(4), true},
  };
  for (const auto& [name, settings, relays] : cases) {
    SCOPED_TRACE(name);
    Simulation sim;
    sim.config = settings;
    sim.TakeScenario();
    ASSERT_TRUE(sim.AllocateNetwork());
    RandInitUniform(sim.rng, 1);
    InitAllNode(sim);
    const int32_t nodes = sim.plan.num_node;
    const auto expect_equal = [&](const char* tables) {
      SCOPED_TRACE(tables);
      int32_t relayed = 0;  // routes whose next hop is not the destination
      for (int32_t i = 0; i < nodes; ++i) {
        for (int32_t dst = -1; dst <= nodes; ++dst) {  // one id below and above the nodes too
          for (const int32_t fallback : {NO_NODE, 3, nodes + 5}) {
            EXPECT_EQ(NextHopOf(sim, i, dst, fallback), LookupNextHop(sim.node_links[i], dst, fallback, nodes))
                << "node " << i << " towards " << dst << " fallback " << fallback;
          }
          const int32_t next = NextHopOf(sim, i, dst, NO_NODE);
          if (IsNodeId(next) && next != dst) relayed += 1;
        }
      }
      return relayed;
    };
    EXPECT_EQ(expect_equal("as set up") > 0, relays);
    for (auto& row : sim.node_links[1].table) row[DST] = row[NEXT] = NO_NODE;
    NodeLinks& twice = sim.node_links[2];
    twice.table[nodes - 1][DST] = 0;
    twice.table[nodes - 1][NEXT] = nodes - 2;
    MakeNextHops(sim);
    EXPECT_EQ(NextHopOf(sim, 1, 0, 4), 4);
    EXPECT_EQ(NextHopOf(sim, 2, 0, NO_NODE), nodes - 2);
    expect_equal("node 1 without routes, node 2 with two rows for node 0");
  }
}

}  // namespace
}  // namespace quorlen
