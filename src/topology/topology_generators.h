// Networks made from a few numbers, written out as topology files so that a
// placement of 25 or 40 stations needs no hand-written coordinates: the line
// of pairs, a chain, a grid, the hidden and the exposed senders, and a random
// placement that is connected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/topology_file.h"

namespace quorlen {

enum class TopologyKind { LINE, CHAIN, GRID, HIDDEN, EXPOSED, RANDOM };

// The flows of a chain and of a grid, in the order the command line lists them.
enum class ChainFlows { END_TO_END, BOTH_WAYS, NEIGHBOURS };
enum class GridFlows { CORNERS, ROW_ENDS, COLUMN_ENDS };

// The values of the generators' options; a kind reads only its own. Every
// value has been checked against its option's range.
struct GeneratorParameters {
  int64_t pairs = 0;  // line
  int64_t pair_distance = 0;
  int64_t partner_distance = 0;
  int64_t line_flows = 0;   // a FlowPattern
  int64_t nodes = 0;        // chain, random
  int64_t spacing = 0;      // chain, grid, hidden, exposed: metres between neighbours
  int64_t chain_flows = 0;  // a ChainFlows
  int64_t rows = 0;         // grid
  int64_t cols = 0;
  int64_t grid_flows = 0;  // a GridFlows
  int64_t width = 0;       // random: the rectangle, metres
  int64_t height = 0;
  int64_t seed = 0;
  int64_t flow_count = 0;
  int64_t range = 0;               // every kind: the flows must have a route within it
  int64_t interference_range = 0;  // hidden, exposed; 0 = the range
};

struct GeneratedTopology {
  TopologyDescription topology;    // without a name: the file's name gives it
  std::vector<std::string> notes;  // comment lines that say what the file holds
  int64_t draws = 0;               // random: placements drawn until one was connected
};

// A random placement is redrawn at most this often before the options are
// judged unable to give a connected one.
constexpr int64_t MAX_PLACEMENT_DRAWS = 10000;

// Key word 1 of the placement's Philox stream. Every load point's key holds a
// payload of at least 29 bytes in its top bits, so 0 is no point's key and
// the placement never shares a stream with a run of the same seed.
constexpr uint32_t PLACEMENT_STREAM_KEY = 0;

// Random coordinates are whole millimetres, so that the file shows them with
// three decimals at most and reads back as exactly the double drawn.
constexpr double MILLIMETRES_PER_METRE = 1000.0;

// Makes the network of `kind`. On options that give no valid topology file
// (a flow without a route within the range, a node beyond the coordinates a
// file allows, senders that would not be hidden, no connected random
// placement) returns false with `error` one line naming the option and the
// problem.
bool GenerateTopology(TopologyKind kind, const GeneratorParameters& p, GeneratedTopology& out,
                      std::string& error);

// Whether every node reaches every other over hops of at most `range` metres.
bool IsConnected(const std::vector<TopologyNode>& nodes, int64_t range);

}  // namespace quorlen
