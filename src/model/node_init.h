// Reset of the node records at the start of every load point.
#pragma once

#include "model/packet.h"

namespace quorlen {

struct Simulation;

// Resets every node, then places the nodes and fills the routing tables.
void InitAllNode(Simulation& sim);

// Returns node i to its initial values; draws its initial backoff.
void InitNode(Simulation& sim, int32_t i);

}  // namespace quorlen
