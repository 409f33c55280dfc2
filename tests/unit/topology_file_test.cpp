// The topology file: its records, its numbers, its bad inputs and the name
// its results take.
#include "model/topology_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorlen {
namespace {

// Topology texts held in memory go through ParseTopologyText, which either fills a TopologyFile
// with the network and the line number of each flow, or returns false with a message. Later tests
// take the name out of a path, try a path that cannot be opened, and ask which flows can reach
// their destination within a range. The stored flow lines link the two halves: a flow found
// unreachable after parsing is still reported at its line in the file.
TEST(TopologyFileTest, ReadsNodesAndFlowsInTheirOrder) {
  const std::string text =
      "# a chain of four nodes, 30 m apart, one flow over three hops\n"
      "node 0 0\n"
      "\n"
      "node\t30 0   # tabs and trailing comments\n"
      "  node 60.5 -0.25\r\n"
      "node +90 0.1\n"
      "flow 0 3\n"
      "flow 3 0";  // no final newline
  TopologyFile file;
  std::string error;
  ASSERT_TRUE(ParseTopologyText("dir/chain4.topo", text, file, error)) << error;
  const TopologyDescription& t = file.topology;
  EXPECT_EQ(t.name, "chain4");
  ASSERT_EQ(t.nodes.size(), 4u);
  EXPECT_EQ(t.nodes[1], (TopologyNode{30.0, 0.0}));
  EXPECT_EQ(t.nodes[2], (TopologyNode{60.5, -0.25}));
  EXPECT_EQ(t.nodes[3], (TopologyNode{90.0, 0.1}));  // the nearest double of 0.1
  EXPECT_EQ(t.flows, (std::vector<TopologyFlow>{{0, 3}, {3, 0}}));
  EXPECT_EQ(file.flow_lines, (std::vector<int32_t>{7, 8}));
}

TEST(TopologyFileTest, CoordinatesUpToTheBoundAndFlowsBeforeTheirNodes) {
  TopologyFile file;
  std::string error;
  // A flow may name nodes that come later, so whether they exist can only be judged once the whole
  // text is read. The bound of 100000 is itself allowed, and leading or trailing zeros do not
  // matter.
  ASSERT_TRUE(ParseTopologyText("far.txt", "flow 1 0\nnode -100000 0\nnode 100000.000 00012.5\n",
                                file, error))
      << error;
  EXPECT_EQ(file.topology.nodes[0].x, -100000.0);
  EXPECT_EQ(file.topology.nodes[1].y, 12.5);
}

// Every bad file is refused with one line: the file, the line and the problem.
TEST(TopologyFileTest, BadFilesNameTheFileTheLineAndTheProblem) {
  const std::string two = "node 0 0\nnode 10 0\n";
  std::string sixty_five;
  for (int k = 0; k < 65; ++k) sixty_five += "node " + std::to_string(k) + " 0\n";
  // The cut leaves nodes 0 to 8 on nine lines.
  std::string sixty_five_flows = sixty_five.substr(0, sixty_five.find("node 9 0"));
  for (int k = 0; k < 65; ++k) {
    sixty_five_flows +=
        "flow " + std::to_string(k % 9) + " " + std::to_string((k / 9 + k % 9 + 1) % 9) + "\n";
  }
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nodes 0 0\n", "t.topo:1: unknown record 'nodes' (a line is 'node X Y' or 'flow S D')"},
      {"node 0\n", "t.topo:1: node: the y is missing"},
      {"node\n", "t.topo:1: node: the x is missing"},
      {"node 0 0 0\n", "t.topo:1: node: extra field '0'"},
      {"node 1e3 0\n",
       "t.topo:1: node: x '1e3' is not a decimal number (digits with an optional sign and "
       "fraction, no exponent)"},
      {"node 0 1.\n",
       "t.topo:1: node: y '1.' is not a decimal number (digits with an optional "
       "sign and fraction, no exponent)"},
      {"node .5 0\n",
       "t.topo:1: node: x '.5' is not a decimal number (digits with an optional "
       "sign and fraction, no exponent)"},
      {"node 0 --1\n",
       "t.topo:1: node: y '--1' is not a decimal number (digits with an "
       "optional sign and fraction, no exponent)"},
      {"\n# x\nnode 100000.001 0\n",
       "t.topo:3: node: x '100000.001' is above 100000 m in magnitude"},
      {"node 0 -200000\n", "t.topo:1: node: y '-200000' is above 100000 m in magnitude"},
      {"node 0 \x1b[2J\n",
       "t.topo:1: node: y '\x1b[2J' is not a decimal number (digits with an "
       "optional sign and fraction, no exponent)"},
      {two + "flow 0\n", "t.topo:3: flow: the destination is missing"},
      {two + "flow 0 -1\n", "t.topo:3: flow: destination '-1' is not a node number"},
      {two + "flow 0 1 2\n", "t.topo:3: flow: extra field '2'"},
      {two + "flow 1 1\n", "t.topo:3: flow: the source and the destination are both node 1"},
      {two + "flow 0 1\nflow 1 0\nflow 0 1\n",
       "t.topo:5: flow 0 1 is given twice (first on line 3)"},
      {two + "flow 0 2\n", "t.topo:3: flow: node 2 does not exist (the file has nodes 0 to 1)"},
      {sixty_five + "flow 0 1\n", "t.topo:65: more than 64 nodes"},
      {sixty_five_flows, "t.topo:74: more than 64 flows"},
      {"node 0 0\nflow 0 0\n", "t.topo:2: flow: the source and the destination are both node 0"},
      {"node 0 0\n", "t.topo: 1 node; a topology has 2 to 64"},
      {"", "t.topo: 0 nodes; a topology has 2 to 64"},
      {two, "t.topo: no flow; a topology has 1 to 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TopologyFile file;
    std::string error;
    EXPECT_FALSE(ParseTopologyText("t.topo", c.text, file, error));
    // The whole message is compared, so any rewording in the parser has to be repeated in the
    // table.
    EXPECT_EQ(error, c.error);
  }
}

TEST(TopologyFileTest, TheNameIsTheFileNameWithoutItsLastExtension) {
  const struct {
    const char* path;
    const char* name;
    bool good;
  } cases[] = {
      {"chain.topo", "chain", true},
      {"a/b/grid-4x4.v2.txt", "grid-4x4.v2", true},
      {"hidden_2", "hidden_2", true},
      {"x/design.topo", "design", false},
      {"x/.topo", "", false},
      {"x/my chain.topo", "my chain", false},
      {"x/caf\xc3\xa9.topo", "caf\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The two functions are separate: TopologyNameOf just cuts the path and returns even a name
    // that IsTopologyName then rejects, such as the empty one of ".topo".
    EXPECT_EQ(TopologyNameOf(c.path), c.name);
    EXPECT_EQ(IsTopologyName(c.name), c.good);
  }
  TopologyFile file;
  std::string error;
  // The text itself is a valid network, so the refusal can only come from the path.
  EXPECT_FALSE(ParseTopologyText("x/design.topo", "node 0 0\nnode 1 0\nflow 0 1\n", file, error));
  EXPECT_EQ(error,
            "x/design.topo: the name 'design' is no topology name (letters, digits, '.', '_' "
            "and '-', not 'design')");
}

TEST(TopologyFileTest, AFileThatCannotBeReadIsNamed) {
  TopologyFile file;
  std::string error;
  EXPECT_FALSE(ReadTopologyFile("/nonexistent/chain.topo", file, error));
  EXPECT_EQ(error, "/nonexistent/chain.topo: cannot be read");
}

// Reachability over hops within the range, exactly at the range included.
TEST(TopologyFileTest, FlowsReachOverHopsWithinTheRange) {
  TopologyFile file;
  std::string error;
  ASSERT_TRUE(ParseTopologyText("c.topo",
                                "node 0 0\nnode 30 0\nnode 60 0\nnode 90 40\n"
                                "flow 0 2\nflow 2 0\nflow 0 3\n",
                                file, error));
  const TopologyDescription& t = file.topology;
  // Node 2 is 60 m away and is reached through node 1 in two hops of 30 m; at a range of 29 m
  // neither hop is a link.
  EXPECT_TRUE(Reaches(t, 30, 0, 2));
  EXPECT_FALSE(Reaches(t, 29, 0, 2));
  // -1 means that every flow has a route.
  EXPECT_EQ(FindUnreachableFlow(t, 50), -1);  // 60 -> 90,40 is exactly 50 m
  EXPECT_EQ(FindUnreachableFlow(t, 40), 2);
  EXPECT_EQ(UnreachableFlowMessage(file, 2, 40),
            "c.topo:7: flow 0 3: node 3 cannot be reached from node 0 over links within the "
            "range of 40 m");
}

}  // namespace
}  // namespace quorlen
