// The generators of topology files: the positions and flows each kind makes,
// the random placement's stream, the options' checks, and that every file
// written reads back as the network made.
#include "topology/topology_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stream/philox_stream.h"
#include "topology/topology_command.h"

namespace quorlen {
namespace {

// The command line after "quorlen", as main passes it on.
TopologyCommand Parse(std::vector<std::string> args) {
  // The word goes in front as the first element of argv. Since args is a copy, the caller's list
  // stays as it was, and the strings live until the parser returns.
  args.insert(args.begin(), "topology");
  std::vector<char*> argv;
  // The pointers are taken after the insertion, which may move the strings and would leave earlier
  // pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  return ParseTopologyCommand(static_cast<int>(argv.size()), argv.data());
}

// The file a command writes, and the network it reads back as.
struct Written {
  // This is the network as generated, before it became text; comparing it with read shows whether
  // the file lost anything.
  GeneratedTopology made;
  std::string text;
  TopologyDescription read;
};

// Runs the whole path in memory: options to command, command to network, network to text, text
// back to network. Nothing is written to disk. Its checks are EXPECTs because it returns a value,
// so after a failure the caller still gets a partly filled result.
Written Write(const std::vector<std::string>& args) {
  Written w;
  const TopologyCommand command = Parse(args);
  EXPECT_EQ(command.action, TopologyCommand::WRITE) << command.error;
  std::string error;
  EXPECT_TRUE(GenerateTopology(command.kind, command.parameters, w.made, error)) << error;
  w.text = FormatTopologyFile(command, w.made);
  TopologyFile file;
  // The path is never opened, but its stem "made" must be a valid topology name or the parser
  // would refuse the text.
  EXPECT_TRUE(ParseTopologyText("made.txt", w.text, file, error)) << error << "\n" << w.text;
  w.read = file.topology;
  return w;
}

// One command line with the exact network it must give. Nodes are listed in id order, since flows
// refer to them by position: in a grid of 3 columns node 4 is row 1, column 1, at (40, 40) for a
// spacing of 30.
struct Case {
  std::vector<std::string> args;
  std::vector<TopologyNode> nodes;
  std::vector<TopologyFlow> flows;
};

// Positions in metres; the line as the options place it (node 2k at
// (10 + D k, 10), node 2k + 1 at (10 + D k, 10 + Q)).
const std::vector<Case> kCases = {
    {{"line"},
     {{10, 10},
      {10, 11},
      {40, 10},
      {40, 11},
      {70, 10},
      {70, 11},
      {100, 10},
      {100, 11},
      {130, 10},
      {130, 11}},
     {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}},
    {{"line", "--pairs", "3", "--pair-distance", "20"},
     {{10, 10}, {10, 11}, {30, 10}, {30, 11}, {50, 10}, {50, 11}},
     {{0, 1}, {2, 3}, {4, 5}}},
    {{"line", "--pairs=2", "--flows", "both", "--partner-distance", "30"},
     {{10, 10}, {10, 40}, {40, 10}, {40, 40}},
     {{0, 1}, {2, 3}, {1, 0}, {3, 2}}},
    {{"line", "--pairs", "1", "--partner-distance", "60", "--range", "60"},
     {{10, 10}, {10, 70}},
     {{0, 1}}},
    {{"chain"}, {{10, 10}, {40, 10}, {70, 10}, {100, 10}}, {{0, 3}}},
    {{"chain", "--nodes", "3", "--spacing", "25", "--flows", "both-ways"},
     {{10, 10}, {35, 10}, {60, 10}},
     {{0, 2}, {2, 0}}},
    {{"chain", "--nodes", "4", "--flows", "neighbours"},
     {{10, 10}, {40, 10}, {70, 10}, {100, 10}},
     {{0, 1}, {1, 2}, {2, 3}}},
    {{"chain", "--nodes", "2", "--spacing", "50", "--range", "50"}, {{10, 10}, {60, 10}}, {{0, 1}}},
    {{"grid", "--rows", "2", "--cols", "3"},
     {{10, 10}, {40, 10}, {70, 10}, {10, 40}, {40, 40}, {70, 40}},
     {{0, 5}, {2, 3}}},
    {{"grid", "--rows", "3", "--cols", "2", "--spacing", "20", "--flows", "row-ends"},
     {{10, 10}, {30, 10}, {10, 30}, {30, 30}, {10, 50}, {30, 50}},
     {{0, 1}, {2, 3}, {4, 5}}},
    {{"grid", "--rows", "2", "--cols", "3", "--flows", "column-ends"},
     {{10, 10}, {40, 10}, {70, 10}, {10, 40}, {40, 40}, {70, 40}},
     {{0, 3}, {1, 4}, {2, 5}}},
    {{"hidden"}, {{10, 10}, {40, 10}, {70, 10}}, {{0, 1}, {2, 1}}},
    {{"hidden", "--spacing", "40", "--interference-range", "60"},
     {{10, 10}, {50, 10}, {90, 10}},
     {{0, 1}, {2, 1}}},
    {{"exposed", "--spacing", "25"}, {{35, 10}, {10, 10}, {60, 10}, {85, 10}}, {{0, 1}, {2, 3}}},
};

TEST(TopologyGeneratorsTest, EachKindPlacesItsNodesAndFlows) {
  for (const Case& c : kCases) {
    const Written w = Write(c.args);
    SCOPED_TRACE(w.text);
    // Coordinates are compared without tolerance. The order of the flows counts as well: with
    // "both", the forward flows come first and the reverse ones after them.
    EXPECT_EQ(w.made.topology.nodes, c.nodes);
    EXPECT_EQ(w.made.topology.flows, c.flows);
    EXPECT_EQ(w.read.nodes, c.nodes);  // the file reads back as the network made
    EXPECT_EQ(w.read.flows, c.flows);
  }
}

// A grid of 64, a chain of 64 at the largest spacing that fits the file's
// coordinates: the limits of a file are reached, not passed.
TEST(TopologyGeneratorsTest, TheLargestNetworksFitAFile) {
  // Column 7 runs from node 7 in the first row to node 7 * 8 + 7 = 63 in the last, which makes it
  // the last flow.
  const Written grid = Write({"grid", "--rows", "8", "--cols", "8", "--flows", "column-ends"});
  EXPECT_EQ(grid.read.nodes.size(), 64u);
  EXPECT_EQ(grid.read.flows.back(), (TopologyFlow{7, 63}));
  // The last node stands at 10 + 63 * 1587 = 99991, inside the bound of 100000; a spacing of 1588
  // would put it at 100054. The range is raised along with the spacing, because otherwise
  // neighbours would have no link and the flow no route.
  const Written chain = Write({"chain", "--nodes", "64", "--spacing", "1587", "--range", "1587"});
  EXPECT_EQ(chain.read.nodes.back().x, 10.0 + 63 * 1587);
  // 32 pairs with flows both ways reach the limit of 64 for nodes and for flows at once. The last
  // flow is the reverse of 62 to 63.
  const Written line = Write({"line", "--pairs", "32", "--flows", "both"});
  EXPECT_EQ(line.read.nodes.size(), 64u);
  EXPECT_EQ(line.read.flows.size(), 64u);
  EXPECT_EQ(line.read.flows.back(), (TopologyFlow{63, 62}));
}

TEST(TopologyGeneratorsTest, TheFileNamesItsCommandWithEveryOption) {
  const Written w = Write({"chain", "--flows=neighbours", "--nodes", "3"});
  // The header line spells out options that were not given, here the spacing and the range, in a
  // fixed order, so the file can be made again even if a default changes.
  EXPECT_EQ(w.text.substr(0, w.text.find('\n')),
            "# quorlen topology chain --nodes 3 --spacing 30 --flows neighbours --range 40");
  // The same network however the options are spelt and ordered.
  EXPECT_EQ(Write({"chain", "--nodes=3", "--flows", "neighbours", "--spacing", "30"}).text, w.text);
  // The interference range is not given and comes out as 50, so it follows the range that was
  // chosen.
  const Written hidden = Write({"hidden", "--range", "50"});
  EXPECT_EQ(hidden.text.substr(0, hidden.text.find('\n')),
            "# quorlen topology hidden --spacing 30 --range 50 --interference-range 50");
}

TEST(TopologyGeneratorsTest, CoordinatesReadBackExactly) {
  // A third has no short decimal form and needs its full digits, while 0.001 and 99999.999 lie
  // near the ends of the scale. The text must also stay free of exponents, which the parser
  // refuses.
  for (const double v : {10.0, 0.001, 99999.999, 37.482, 0.1, 1.0 / 3.0, 65.61, 1587.0 * 63}) {
    // The second node and the flow are there to make the smallest file that the parser accepts.
    const std::string text = "node " + CoordinateText(v) + " 0\nnode 0 0\nflow 0 1\n";
    TopologyFile file;
    std::string error;
    ASSERT_TRUE(ParseTopologyText("c.txt", text, file, error)) << error;
    EXPECT_EQ(file.topology.nodes[0].x, v) << text;
  }
  EXPECT_EQ(CoordinateText(40.0), "40");
  EXPECT_EQ(CoordinateText(65.61), "65.61");
}

TEST(TopologyGeneratorsTest, RandomPlacementsAreConnectedMillimetresWithDistinctFlows) {
  // The first and last seeds are the ends of the accepted range.
  for (const char* seed : {"1", "2", "77", "2147483646"}) {
    const Written w = Write({"random", "--nodes", "30", "--width", "150", "--height", "120",
                             "--seed", seed, "--flows", "20"});
    SCOPED_TRACE(w.text);
    ASSERT_EQ(w.read.nodes.size(), 30u);
    // 40 m is the default range, as none is passed.
    EXPECT_TRUE(IsConnected(w.read.nodes, 40));
    for (const TopologyNode& n : w.read.nodes) {
      EXPECT_GE(n.x, 0.0);
      // The draws are rounded down to the millimetre, so a coordinate can be 0 but never the full
      // width or height.
      EXPECT_LT(n.x, 150.0);
      EXPECT_GE(n.y, 0.0);
      EXPECT_LT(n.y, 120.0);
      // Holds only if the coordinate is the double nearest to a whole number of millimetres, which
      // is what lets it be written with three decimals.
      EXPECT_EQ(std::round(n.x * 1000.0) / 1000.0, n.x);
    }
    ASSERT_EQ(w.read.flows.size(), 20u);  // the parser refuses a pair given twice
    // The file records which draw succeeded, so the number has to agree with the one the generator
    // returned.
    EXPECT_NE(w.text.find("# connected within 40 m at draw " + std::to_string(w.made.draws) +
                          " of the placement\n"),
              std::string::npos);
  }
}

// The stream is Philox keyed by the seed and the placement's own key: a
// pinned placement shows a change of the draws' order or of their mapping.
TEST(TopologyGeneratorsTest, RandomPlacementIsPinnedToItsSeed) {
  // No seed is given, so these values also pin the default seed, width and height. If they change,
  // the same command no longer gives the same file.
  const Written w = Write({"random", "--nodes", "6", "--flows", "3"});
  EXPECT_EQ(w.made.draws, 1);
  EXPECT_EQ(w.read.nodes[0], (TopologyNode{89.025, 89.468}));
  EXPECT_EQ(w.read.nodes[5], (TopologyNode{71.312, 92.158}));
  // Nodes may serve in several flows, and only a repeated ordered pair is ruled out: node 0
  // receives in the first flow and sends in the second.
  EXPECT_EQ(w.read.flows, (std::vector<TopologyFlow>{{4, 0}, {0, 1}, {1, 4}}));
  EXPECT_NE(Write({"random", "--nodes", "6", "--flows", "3", "--seed", "2"}).text, w.text);
  // Every ordered pair of three nodes: the flows draw until all are taken.
  const Written all =
      Write({"random", "--nodes", "3", "--width", "10", "--height", "10", "--flows", "6"});
  // Three nodes have 3 * 2 = 6 ordered pairs, so the generator has to keep drawing past repeats
  // until the last free pair turns up.
  EXPECT_EQ(all.read.flows.size(), 6u);
}

// Sparse placements: each draw is the next 2N words of the one stream, and
// the first connected one is taken.
TEST(TopologyGeneratorsTest, RandomTakesTheFirstConnectedDraw) {
  const Written w =
      Write({"random", "--nodes", "8", "--width", "150", "--height", "150", "--seed", "5"});
  // If the first draw were already connected, the loop below would check no rejected placement, so
  // the seed and the area must be ones that need several draws.
  ASSERT_GT(w.made.draws, 1);
  // A second stream with the same seed and key replays the numbers the generator used. It is
  // created once, outside the loop, because a new draw continues the stream and does not restart
  // it.
  PhiloxStream stream(5, PLACEMENT_STREAM_KEY);
  for (int64_t draw = 1; draw <= w.made.draws; ++draw) {
    std::vector<TopologyNode> nodes;
    for (int i = 0; i < 8; ++i) {
      // x takes the first number and y the next, and each is rounded down to a millimetre: 0.5
      // becomes 75000 mm, or 75 m. Swapping the two or rounding otherwise would give different
      // placements.
      const double x = std::floor(stream.Uniform01() * 150000.0) / 1000.0;
      nodes.push_back({x, std::floor(stream.Uniform01() * 150000.0) / 1000.0});
    }
    // Checks both directions: the draws before the last must be disconnected, and the last one
    // connected.
    EXPECT_EQ(IsConnected(nodes, 40), draw == w.made.draws) << "draw " << draw;
    if (draw == w.made.draws) {
      // Equality is exact even though one side went through the file's text.
      EXPECT_EQ(nodes, w.read.nodes);
    }
  }
}

TEST(TopologyGeneratorsTest, ConnectedMeansEveryNodeReachesEveryOther) {
  EXPECT_TRUE(IsConnected({{0, 0}, {40, 0}, {80, 0}}, 40));  // a node exactly R away is reached
  // One millimetre beyond the range breaks the last link.
  EXPECT_FALSE(IsConnected({{0, 0}, {40, 0}, {80.001, 0}}, 40));
  // Every node has a neighbour 1 m away here, so looking for isolated nodes would not be enough;
  // the search has to start at one node and reach the rest.
  EXPECT_FALSE(IsConnected({{0, 0}, {1, 0}, {100, 0}, {101, 0}}, 40));  // two islands
  // The route visits nodes 0, 2, 3 and 1, so node 1 is found only if the search returns to lower
  // ids.
  EXPECT_TRUE(IsConnected({{0, 0}, {100, 0}, {30, 0}, {60, 0}}, 40));   // out of id order
}

// Options that give no valid file: one line naming the option and the problem.
TEST(TopologyGeneratorsTest, BadOptionsNameTheOptionAndTheProblem) {
  struct Bad {
    std::vector<std::string> args;
    std::string starts;    // the message's start
    std::string contains;  // and what it says is wrong
  };
  // Some limits are exact. Hidden senders 2 x 30 = 60 m apart are refused at an interference range
  // of 60 m, since they must stand further apart than it. For the line, node 62 is in pair 31, at
  // 10 + 31 * 3226 = 100016. The message names the option to change, even when the problem, such
  // as a missing route, only shows in the finished network.
  const std::vector<Bad> bad = {
      {{}, "the kind of topology is missing", "line, chain, grid, hidden, exposed or random"},
      {{"ring"}, "'ring': no kind of topology", "random"},
      {{"--nodes", "3"}, "--nodes: the kind comes first", ""},
      {{"chain", "extra"}, "'extra': unexpected argument", ""},
      {{"chain", "-n"}, "-n: unknown option", ""},
      {{"chain", "--pairs", "3"}, "--pairs: not an option of chain", "--nodes, --spacing"},
      {{"chain", "--nodes"}, "--nodes: missing value", ""},
      {{"chain", "--nodes", "1"}, "--nodes: 1 is out of range (2 to 64)", ""},
      {{"chain", "--nodes", "65"}, "--nodes: 65 is out of range", ""},
      {{"chain", "--spacing", "2.5"}, "--spacing: '2.5' is not a whole number", ""},
      {{"chain", "--flows", "pairs"}, "--flows: 'pairs' is not end-to-end, both-ways or", ""},
      {{"chain", "--spacing", "41"}, "--spacing: flow 0 (0 -> 3) has no route", "(40 m)"},
      {{"chain", "--nodes", "64", "--spacing", "1588", "--range", "1588"},
       "--spacing: node 63 would stand at (100054, 10)",
       "beyond the 100000 m"},
      {{"chain", "--out"}, "--out: missing value", ""},
      {{"chain", "--out="}, "--out: the file path is empty", ""},
      {{"chain", "--help=1"}, "--help: takes no value", ""},
      {{"line", "--pairs", "33"}, "--pairs: 33 is out of range (1 to 32)", ""},
      {{"line", "--flows", "all"}, "--flows: 'all' is not pairs or both", ""},
      {{"line", "--partner-distance", "41"}, "--partner-distance: 41 is above the range (40)", ""},
      {{"line", "--pairs", "32", "--pair-distance", "3226"},
       "--pair-distance: node 62 would stand at (100016, 10)",
       ""},
      {{"grid", "--rows", "1"}, "--rows: 1 is out of range (2 to 32)", ""},
      {{"grid", "--rows", "8", "--cols", "9"}, "--rows: 8 x 9 = 72 nodes", "64"},
      {{"grid", "--spacing", "41"}, "--spacing: flow 0 (0 -> 8) has no route", ""},
      {{"hidden", "--spacing", "20"},
       "--spacing: the two senders would stand 2 x 20 m apart",
       "interference range (40 m)"},
      {{"hidden", "--interference-range", "30"},
       "--interference-range: 30 is below the range (40)",
       ""},
      {{"hidden", "--spacing", "30", "--interference-range", "60"},
       "--spacing: the two senders",
       "(60 m)"},
      {{"hidden", "--spacing", "41"}, "--spacing: flow 0 (0 -> 1) has no route", ""},
      {{"exposed", "--spacing", "15"}, "--spacing: each receiver and the other sender", ""},
      {{"random", "--seed", "0"}, "--seed: 0 is out of range (1 to 2147483646)", ""},
      {{"random", "--width", "100001"}, "--width: 100001 is out of range (1 to 100000)", ""},
      {{"random", "--nodes", "3", "--flows", "7"}, "--flows: 7 flows, but 3 nodes have only 6", ""},
      {{"random", "--nodes", "2", "--flows", "1", "--width", "100000", "--height", "100000",
        "--range", "1"},
       "--range: no placement of 2 nodes in 100000 x 100000 m was connected within 1 m in 10000 "
       "draws",
       ""},
  };
  for (const Bad& b : bad) {
    const TopologyCommand command = Parse(b.args);
    std::string error = command.error;
    // Mistakes are caught at two stages. Those visible in the arguments end in ERROR with the
    // message in the command; the others parse as WRITE and must be refused by GenerateTopology,
    // which then supplies the message.
    if (command.action == TopologyCommand::WRITE) {
      GeneratedTopology made;
      EXPECT_FALSE(GenerateTopology(command.kind, command.parameters, made, error));
    } else {
      EXPECT_EQ(command.action, TopologyCommand::ERROR);
    }
    // Only the start is compared, so a table entry can stop before the tail of a long message;
    // contains then looks for a telling part anywhere in it.
    EXPECT_EQ(error.substr(0, b.starts.size()), b.starts) << error;
    EXPECT_NE(error.find(b.contains), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(TopologyGeneratorsTest, HelpAnswersAGoodCommandLineOnly) {
  EXPECT_EQ(Parse({"--help"}).action, TopologyCommand::HELP);
  EXPECT_EQ(Parse({"grid", "--rows", "4", "--help"}).action, TopologyCommand::HELP);
  // 40 rows are above the limit of 32, and that error wins over the request for help.
  EXPECT_EQ(Parse({"grid", "--rows", "40", "--help"}).action, TopologyCommand::ERROR);
  const std::string usage = TopologyUsageText();
  for (const char* kind : {"line", "chain", "grid", "hidden", "exposed", "random"}) {
    // The newline before the kind and the space after it demand a line of its own in the usage
    // text; a mention inside a sentence does not count.
    EXPECT_NE(usage.find(std::string("\n") + kind + " "), std::string::npos) << kind;
  }
}

}  // namespace
}  // namespace quorlen
