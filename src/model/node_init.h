// Reset of the node records at the start of every load point.
#pragma once

#include "model/packet.h"

namespace quorlen {

struct Network;

// Resets every node, then places the nodes and fills the routing tables.
void InitAllNode(Network& sim);

// Returns node i to its initial values; draws its initial backoff.
void InitNode(Network& sim, int32_t i);

}  // namespace quorlen
