// Placement of the nodes, neighbour lists and routing tables, written into
// the node records from the point's plan (the line of pairs or a topology)
// and the ranges of the settings; the defaults are five pairs 30 m apart,
// partners 1 m apart, and 40 m of range for both transmission and carrier
// sense.
#pragma once

#include "model/packet.h"

namespace quorlen {

struct NodeLinks;
struct Network;

void PositionAllNode(Network& sim);
void DesignPositionAllNode(Network& sim);
void CheckConnection(Network& sim);
double CalcDistance(const Network& sim, int32_t i, int32_t j);
int32_t CalcConnectOrNot(const Network& sim, int32_t i, int32_t j);
int32_t CalcInterferenceOrNot(const Network& sim, int32_t i, int32_t j);
void MakeTable(Network& sim);

// Next hop towards `dst`: the NEXT of the last row whose DST matches, or
// `fallback` when no row does.
// Only the first `rows` rows are searched: those of the nodes of the
// network, since the rest never hold a route.
int32_t LookupNextHop(const NodeLinks& n, int32_t dst, int32_t fallback, int32_t rows = MAX_NODES);

// The reply address of a CTS or ACK: `peer` if it is the next hop of one of
// the node's routes, otherwise NO_NODE.
int32_t LookupNeighbour(const NodeLinks& n, int32_t peer, int32_t rows = MAX_NODES);

}  // namespace quorlen
