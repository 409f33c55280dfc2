// A network described by a file: nodes at positions in metres and flows
// between them, in place of the line of pairs. The file is text, one record
// per line: "node X Y" and "flow S D", '#' comments and blank lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/packet.h"

namespace quorlen {

constexpr int32_t MIN_TOPOLOGY_NODES = 2;
constexpr int32_t MAX_TOPOLOGY_NODES = MAX_NODES;
constexpr int32_t MIN_TOPOLOGY_FLOWS = 1;
constexpr int32_t MAX_TOPOLOGY_FLOWS = MAX_FLOWS;
// Coordinates in metres, at most this in magnitude: far beyond any range, and
// small enough that squared distances stay exact to well below a metre.
constexpr int32_t MAX_TOPOLOGY_COORDINATE = 100000;

struct TopologyNode {
  double x = 0.0;  // m
  double y = 0.0;  // m
  friend bool operator==(const TopologyNode&, const TopologyNode&) = default;
};

struct TopologyFlow {
  int32_t src = NO_NODE;
  int32_t dst = NO_NODE;
  friend bool operator==(const TopologyFlow&, const TopologyFlow&) = default;
};

struct TopologyDescription {
  std::string name;                 // the file's name without its directory and its last extension
  std::vector<TopologyNode> nodes;  // node i is nodes[i]
  std::vector<TopologyFlow> flows;  // flow k is flows[k]
  friend bool operator==(const TopologyDescription&, const TopologyDescription&) = default;
};

// A topology file read for a run: its description, and where each flow was
// written, for the messages that come only once the range is known.
struct TopologyFile {
  std::string path;  // as given
  TopologyDescription topology;
  std::vector<int32_t> flow_lines;  // line of flow k in the file
};

// The name a result directory and a study case take from `path`: its last
// component without the last extension ("chain" of "dir/chain.topo").
std::string TopologyNameOf(std::string_view path);

// Whether `name` may name a topology: letters, digits, '.', '_' and '-'
// only, not empty and not "design" (the line's own directories).
bool IsTopologyName(std::string_view name);

// Parses the text of the file at `path`. On a bad file returns false and
// sets `error` to one line "PATH:LINE: problem" ("PATH: problem" for what
// belongs to no line), with the file's text as it stands: the caller escapes
// it for a terminal.
bool ParseTopologyText(std::string_view path, std::string_view text, TopologyFile& file,
                       std::string& error);

// Reads and parses the file at `path`, as ParseTopologyText.
bool ReadTopologyFile(const std::string& path, TopologyFile& file, std::string& error);

// Distance between two positions, as the placement measures it.
double PositionDistance(double x1, double y1, double x2, double y2);

// The nodes that node s reaches over hops of at most `range` metres each,
// s among them (at most MAX_TOPOLOGY_NODES nodes).
NodeMask ReachableFrom(const std::vector<TopologyNode>& nodes, int32_t range, int32_t s);

// Whether node d can be reached from node s over hops of at most `range`
// metres each.
bool Reaches(const TopologyDescription& topology, int32_t range, int32_t s, int32_t d);

// The first flow whose destination cannot be reached from its source within
// `range`, or -1 when every flow can deliver.
int32_t FindUnreachableFlow(const TopologyDescription& topology, int32_t range);

// The message for such a flow: "PATH:LINE: flow S D: ...".
std::string UnreachableFlowMessage(const TopologyFile& file, int32_t flow, int32_t range);

}  // namespace quorlen
