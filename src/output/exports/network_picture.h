// What the figure of the network draws: the nodes at their positions, the
// links within the transmission range and those within carrier sense only,
// and the route of every flow. Written as network.csv beside summary.csv, with
// the places of the labels worked out here, where the geometry is at hand,
// so that the plot script only draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/sweep_settings.h"

namespace quorlen {

struct PictureNode {
  double x = 0.0;  // m
  double y = 0.0;  // m
};

struct NetworkPicture {
  std::vector<PictureNode> nodes;            // node i is nodes[i]
  std::vector<std::vector<int32_t>> routes;  // flow k: its nodes from source to destination
  int32_t range = 0;                         // m, transmission range (inclusive)
  int32_t interference_range = 0;            // m, carrier-sense range (inclusive)

  // Hops of flow k's route.
  int32_t Hops(size_t k) const { return static_cast<int32_t>(routes[k].size()) - 1; }
};

// The network of `settings` as the model's plan places it (the line of
// pairs or a topology), each flow with the route its packets take.
NetworkPicture PictureOf(const SweepSettings& settings);

// "S → D (h hops)", the name of a flow in the figures and on the report.
std::string FlowLabel(const NetworkPicture& picture, size_t k);

// network.csv: one header row, then rows of kind `node` (its id, position and
// the place of its label), `link` (src < dst, both ends, and whether the two
// are within carrier sense only), `flow` (its source, destination and hops)
// and `hop` (flow, hop from 0, its two nodes and the arrow's ends, set off to
// the right of the hop's direction where several flows share a hop, and on
// the flow's middle hop the place of the flow's number). A cell that a row's
// kind has no value for is empty.
std::string FormatNetworkCsv(const NetworkPicture& picture);

}  // namespace quorlen
