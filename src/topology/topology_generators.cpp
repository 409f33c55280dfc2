/*
 * Builds the nodes and flows of a network from a few checked numbers, or explains in one line why
 * they cannot work. GenerateTopology empties the result, checks the interference range, hands over
 * to the one maker for the kind, and then puts what was made through limits shared by all kinds:
 * coordinates within bounds and a route for every flow. The makers append to the result, so they
 * depend on it being empty, and they test only what is peculiar to their kind. The random maker
 * draws everything from one stream, so the order of its draws decides what a seed gives.
 */
#include "topology/topology_generators.h"

#include <cmath>
#include <cstdio>

#include "model/sweep_settings.h"
#include "stream/philox_stream.h"

namespace quorlen {

namespace {

// The line starts 10 m from the origin on both axes, as the options' line of
// pairs does; the chain, the grid and the hidden and exposed senders follow it.
constexpr double ORIGIN = 10.0;

std::string Metres(int64_t m) { return std::to_string(m) + " m"; }

std::string Flow(const TopologyFlow& f) {
  return std::to_string(f.src) + " -> " + std::to_string(f.dst);
}

void AddNode(TopologyDescription& t, double x, double y) { t.nodes.push_back({x, y}); }

// The arguments are node indices, far below the limit of 32 bits, so the narrowing loses nothing.
void AddFlow(TopologyDescription& t, int64_t src, int64_t dst) {
  t.flows.push_back({static_cast<int32_t>(src), static_cast<int32_t>(dst)});
}

// Resolves the 0 that means "not given"; read the interference range through this wherever it is
// compared.
int64_t InterferenceRange(const GeneratorParameters& p) {
  return p.interference_range == 0 ? p.range : p.interference_range;
}

// Node 2k at (10 + D k, 10), node 2k + 1 at (10 + D k, 10 + Q): the options'
// line of pairs, flows numbered as the run numbers them.
bool MakeLine(const GeneratorParameters& p, GeneratedTopology& out, std::string& error) {
  // Caught here so that the message names the option at fault; the later route check would blame
  // --pair-distance. A distance equal to the range is allowed.
  if (p.partner_distance > p.range) {
    error = "--partner-distance: " + std::to_string(p.partner_distance) + " is above the range (" +
            std::to_string(p.range) + "), so that no flow could deliver";
    return false;
  }
  // Filled in only to ask FlowCount, FlowSource and FlowDestination for the flows, so that the
  // numbering comes from the run's own code.
  SweepSettings line;
  line.pairs = static_cast<int32_t>(p.pairs);
  line.flows = static_cast<FlowPattern>(p.line_flows);
  for (int64_t i = 0; i < 2 * p.pairs; ++i) {
    // The integer division gives both nodes of a pair the same x: with D = 30, nodes 2 and 3 both
    // have i / 2 = 1 and stand at x = 40, node 2 at y = 10 and node 3 at 10 + Q.
    const double x = ORIGIN + static_cast<double>(p.pair_distance) * static_cast<double>(i / 2);
    AddNode(out.topology, x,
            i % 2 == 0 ? ORIGIN : ORIGIN + static_cast<double>(p.partner_distance));
  }
  for (int32_t k = 0; k < line.FlowCount(); ++k) {
    AddFlow(out.topology, line.FlowSource(k), line.FlowDestination(k));
  }
  out.notes.push_back(std::to_string(p.pairs) + " pairs " + Metres(p.pair_distance) +
                      " apart, each receiver " + Metres(p.partner_distance) +
                      " from its sender; flows " + FlowPatternName(line.flows));
  return true;
}

// Has no failure of its own: a spacing above the range is found by CheckFileLimits, because flow 0
// then has no route.
bool MakeChain(const GeneratorParameters& p, GeneratedTopology& out, std::string&) {
  for (int64_t i = 0; i < p.nodes; ++i) {
    AddNode(out.topology, ORIGIN + static_cast<double>(p.spacing * i), ORIGIN);
  }
  const int64_t last = p.nodes - 1;
  switch (static_cast<ChainFlows>(p.chain_flows)) {
    case ChainFlows::END_TO_END:
      AddFlow(out.topology, 0, last);
      break;
    case ChainFlows::BOTH_WAYS:
      AddFlow(out.topology, 0, last);
      AddFlow(out.topology, last, 0);
      break;
    case ChainFlows::NEIGHBOURS:
      // Stops before the last node, which has no next one: 4 nodes give the 3 flows 0 -> 1, 1 -> 2
      // and 2 -> 3.
      for (int64_t i = 0; i < last; ++i) AddFlow(out.topology, i, i + 1);
      break;
  }
  out.notes.push_back("a chain of " + std::to_string(p.nodes) + " nodes " + Metres(p.spacing) +
                      " apart along x");
  return true;
}

// Node r C + c at (10 + D c, 10 + D r).
bool MakeGrid(const GeneratorParameters& p, GeneratedTopology& out, std::string& error) {
  // Each side is within its own range by now, but the product may still be too large, so it is
  // checked before any node is added.
  if (p.rows * p.cols > MAX_TOPOLOGY_NODES) {
    error = "--rows: " + std::to_string(p.rows) + " x " + std::to_string(p.cols) + " = " +
            std::to_string(p.rows * p.cols) + " nodes, more than a topology's " +
            std::to_string(MAX_TOPOLOGY_NODES);
    return false;
  }
  for (int64_t r = 0; r < p.rows; ++r) {
    for (int64_t c = 0; c < p.cols; ++c) {
      AddNode(out.topology, ORIGIN + static_cast<double>(p.spacing * c),
              ORIGIN + static_cast<double>(p.spacing * r));
    }
  }
  const int64_t cols = p.cols;
  // The first node of the bottom row. For 3 x 3 it is 6, so the corners give 0 -> 8 and 2 -> 6,
  // the row ends 0 -> 2, 3 -> 5 and 6 -> 8, and the column ends 0 -> 6, 1 -> 7 and 2 -> 8.
  const int64_t last_row = (p.rows - 1) * cols;
  switch (static_cast<GridFlows>(p.grid_flows)) {
    case GridFlows::CORNERS:  // both diagonals
      AddFlow(out.topology, 0, last_row + cols - 1);
      AddFlow(out.topology, cols - 1, last_row);
      break;
    case GridFlows::ROW_ENDS:
      for (int64_t r = 0; r < p.rows; ++r) AddFlow(out.topology, r * cols, r * cols + cols - 1);
      break;
    case GridFlows::COLUMN_ENDS:
      for (int64_t c = 0; c < cols; ++c) AddFlow(out.topology, c, last_row + c);
      break;
  }
  out.notes.push_back("a grid of " + std::to_string(p.rows) + " rows and " +
                      std::to_string(p.cols) + " columns " + Metres(p.spacing) +
                      " apart; node r x " + std::to_string(p.cols) + " + c in row r, column c");
  return true;
}

// Senders 2D apart on either side of the receiver (hidden), or each beside
// its receiver and D from the other sender (exposed): either way two nodes
// 2D apart must not sense each other.
bool CheckTwoSpacingsBeyondSensing(const GeneratorParameters& p, const char* what,
                                   std::string& error) {
  const int64_t sensing = InterferenceRange(p);
  // Strictly greater, as nodes exactly at the interference range count as sensing each other: with
  // 60 m, a spacing of 30 is refused and 31 passes.
  if (2 * p.spacing > sensing) return true;
  error = "--spacing: " + std::string(what) + " 2 x " + Metres(p.spacing) +
          " apart, within the interference range (" + Metres(sensing) +
          "); it must be above half of it";
  return false;
}

// Senders 0 and 2 on either side of receiver 1.
bool MakeHidden(const GeneratorParameters& p, GeneratedTopology& out, std::string& error) {
  // Sets the lower limit of the spacing. The upper one comes from CheckFileLimits, where a spacing
  // above the range leaves the flows to node 1 without a route.
  if (!CheckTwoSpacingsBeyondSensing(p, "the two senders would stand", error)) return false;
  for (int64_t i = 0; i < 3; ++i) {
    AddNode(out.topology, ORIGIN + static_cast<double>(p.spacing * i), ORIGIN);
  }
  AddFlow(out.topology, 0, 1);
  AddFlow(out.topology, 2, 1);
  out.notes.push_back("hidden senders: 0 and 2, " + Metres(2 * p.spacing) +
                      " apart, cannot sense each other; both send to 1 between them");
  return true;
}

// Receiver 1, sender 0, sender 2, receiver 3 along x: the senders hear each
// other, each receiver only its own sender.
bool MakeExposed(const GeneratorParameters& p, GeneratedTopology& out, std::string& error) {
  // That the senders do sense each other needs no test here: flow 0 -> 1 has a route only if D is
  // at most the range, and GenerateTopology has refused an interference range below the range.
  // With both at 50 m, D can be 26 to 50.
  if (!CheckTwoSpacingsBeyondSensing(p, "each receiver and the other sender would stand", error)) {
    return false;
  }
  // The nodes are added in index order but do not stand in that order. With D = 30, nodes 0 to 3
  // are at x = 40, 10, 70 and 100, so receiver 1 is 60 m from sender 2, and receiver 3 is 60 m
  // from sender 0.
  const int64_t slot[] = {1, 0, 2, 3};  // node i at 10 + D slot[i]
  for (const int64_t s : slot)
    AddNode(out.topology, ORIGIN + static_cast<double>(p.spacing * s), ORIGIN);
  AddFlow(out.topology, 0, 1);
  AddFlow(out.topology, 2, 3);
  out.notes.push_back("exposed senders: 0 and 2, " + Metres(p.spacing) +
                      " apart, sense each other; each sends away from the other, to 1 and 3");
  return true;
}

// A coordinate in [0, extent) metres in whole millimetres.
double DrawCoordinate(PhiloxStream& stream, int64_t extent) {
  // Rounds down to stay below `extent`: with 100 m, a draw of 0.123456 gives 12345 mm, so 12.345.
  // Dividing at the end yields the double nearest to that decimal, which is what keeps its text
  // short.
  const double millimetres =
      std::floor(stream.Uniform01() * (static_cast<double>(extent) * MILLIMETRES_PER_METRE));
  return millimetres / MILLIMETRES_PER_METRE;
}

// Cuts off the fraction, so 0.7 of 5 gives index 3. The result stays below `count` only because
// the draw is below 1.
int64_t DrawIndex(PhiloxStream& stream, int64_t count) {
  return static_cast<int64_t>(stream.Uniform01() * static_cast<double>(count));
}

// Placements drawn one after the other from one stream until one is
// connected; then the flows, a source and a different destination each, a
// pair drawn again while it is already a flow.
bool MakeRandom(const GeneratorParameters& p, GeneratedTopology& out, std::string& error) {
  // A -> B and B -> A are two flows, so 3 nodes allow 6. Asking for more would keep the flow loop
  // below running forever.
  const int64_t ordered_pairs = p.nodes * (p.nodes - 1);
  if (p.flow_count > ordered_pairs) {
    error = "--flows: " + std::to_string(p.flow_count) + " flows, but " + std::to_string(p.nodes) +
            " nodes have only " + std::to_string(ordered_pairs) + " ordered pairs";
    return false;
  }
  PhiloxStream stream(static_cast<uint32_t>(p.seed), PLACEMENT_STREAM_KEY);
  std::vector<TopologyNode>& nodes = out.topology.nodes;
  for (out.draws = 1;; ++out.draws) {
    // Drops the rejected placement. The stream is not restarted, so the next attempt gets fresh
    // numbers.
    nodes.clear();
    for (int64_t i = 0; i < p.nodes; ++i) {
      // x is drawn before y, node by node. Any change to the order or number of draws gives
      // another network for the same seed.
      const double x = DrawCoordinate(stream, p.width);
      nodes.push_back({x, DrawCoordinate(stream, p.height)});
    }
    if (IsConnected(nodes, p.range)) break;
    // Tested after the connection check, so the last permitted placement can still be accepted.
    if (out.draws == MAX_PLACEMENT_DRAWS) {
      error = "--range: no placement of " + std::to_string(p.nodes) + " nodes in " +
              std::to_string(p.width) + " x " + std::to_string(p.height) +
              " m was connected within " + Metres(p.range) + " in " +
              std::to_string(MAX_PLACEMENT_DRAWS) + " draws";
      return false;
    }
  }
  std::vector<TopologyFlow>& flows = out.topology.flows;
  while (static_cast<int64_t>(flows.size()) < p.flow_count) {
    const int64_t src = DrawIndex(stream, p.nodes);
    int64_t dst = DrawIndex(stream, p.nodes - 1);
    // Steps over the source, which leaves every other node equally likely without a redraw: with 5
    // nodes and source 2, the draws 0, 1, 2, 3 become 0, 1, 3, 4.
    if (dst >= src) ++dst;
    const TopologyFlow flow{static_cast<int32_t>(src), static_cast<int32_t>(dst)};
    bool taken = false;
    for (const TopologyFlow& f : flows) taken = taken || f == flow;
    if (!taken) flows.push_back(flow);
  }
  out.notes.push_back(std::to_string(p.nodes) + " nodes uniform in " + std::to_string(p.width) +
                      " x " + std::to_string(p.height) + " m (whole millimetres), seed " +
                      std::to_string(p.seed));
  out.notes.push_back("connected within " + Metres(p.range) + " at draw " +
                      std::to_string(out.draws) + " of the placement");
  return true;
}

// The option whose value sets the network's extent, named when a node falls
// beyond the coordinates of a file or a flow has no route.
const char* ExtentOption(TopologyKind kind) {
  // The default covers the chain, the grid and the hidden and exposed senders, which are all laid
  // out by --spacing.
  switch (kind) {
    case TopologyKind::LINE:
      return "--pair-distance";
    case TopologyKind::RANDOM:
      return "--range";
    default:
      return "--spacing";
  }
}

// What every file must hold, whatever made it.
bool CheckFileLimits(TopologyKind kind, const GeneratorParameters& p, const TopologyDescription& t,
                     std::string& error) {
  const std::string option = ExtentOption(kind);
  // A random placement passes both checks by construction, as its coordinates stay below a width
  // and height capped at the same limit and it is connected; they matter for the kinds whose
  // extent grows with the node count.
  for (size_t i = 0; i < t.nodes.size(); ++i) {
    const TopologyNode& n = t.nodes[i];
    if (std::fabs(n.x) > MAX_TOPOLOGY_COORDINATE || std::fabs(n.y) > MAX_TOPOLOGY_COORDINATE) {
      char where[80];
      // Whole metres are exact here, because the kinds laid out by a distance have whole
      // coordinates.
      std::snprintf(where, sizeof where, "(%.0f, %.0f)", n.x, n.y);
      error = option + ": node " + std::to_string(i) + " would stand at " + where +
              ", beyond the " + std::to_string(MAX_TOPOLOGY_COORDINATE) +
              " m a topology file allows";
      return false;
    }
  }
  const int32_t unreachable = FindUnreachableFlow(t, static_cast<int32_t>(p.range));
  // A negative index means that every flow has a route.
  if (unreachable >= 0) {
    error = option + ": flow " + std::to_string(unreachable) + " (" +
            Flow(t.flows[static_cast<size_t>(unreachable)]) +
            ") has no route over hops within the range (" + Metres(p.range) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool IsConnected(const std::vector<TopologyNode>& nodes, int64_t range) {
  // An empty placement has no node 0 to start from and counts as connected.
  if (nodes.empty()) return true;
  const auto count = static_cast<int32_t>(nodes.size());
  // One start is enough: a hop works in both directions, so if node 0 reaches all nodes, any two
  // reach each other through it.
  return ReachableFrom(nodes, static_cast<int32_t>(range), 0) == AllNodes(count);
}

bool GenerateTopology(TopologyKind kind, const GeneratorParameters& p, GeneratedTopology& out,
                      std::string& error) {
  // Clears what an earlier call left, since the makers only append. After a failure `out` may hold
  // part of a network and should not be used.
  out = GeneratedTopology{};
  // For kinds without the option the value is 0, which resolves to the range and passes.
  if (InterferenceRange(p) < p.range) {
    error = "--interference-range: " + std::to_string(p.interference_range) +
            " is below the range (" + std::to_string(p.range) + ")";
    return false;
  }
  bool made = false;
  switch (kind) {
    case TopologyKind::LINE:
      made = MakeLine(p, out, error);
      break;
    case TopologyKind::CHAIN:
      made = MakeChain(p, out, error);
      break;
    case TopologyKind::GRID:
      made = MakeGrid(p, out, error);
      break;
    case TopologyKind::HIDDEN:
      made = MakeHidden(p, out, error);
      break;
    case TopologyKind::EXPOSED:
      made = MakeExposed(p, out, error);
      break;
    case TopologyKind::RANDOM:
      made = MakeRandom(p, out, error);
      break;
  }
  // The limits are checked only on a finished network, so that a maker's own message is not
  // overwritten.
  return made && CheckFileLimits(kind, p, out.topology, error);
}

}  // namespace quorlen
