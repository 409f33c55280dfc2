// Placement of the nodes, neighbour lists and routing tables, written into
// the node records from the point's plan (the line of pairs or a topology)
// and the ranges of the settings; the defaults are five pairs 30 m apart,
// partners 1 m apart, and 40 m of range for both transmission and carrier
// sense.
#pragma once

#include "model/network.h"
#include "model/packet.h"

namespace quorlen {

void PositionAllNode(Network& sim);
void DesignPositionAllNode(Network& sim);
void CheckConnection(Network& sim);
double CalcDistance(const Network& sim, int32_t i, int32_t j);
int32_t CalcConnectOrNot(const Network& sim, int32_t i, int32_t j);
int32_t CalcInterferenceOrNot(const Network& sim, int32_t i, int32_t j);
void MakeTable(Network& sim);

// Works out sim.next_hop_to from the routing tables as they stand: MakeTable
// calls it, and whoever edits a table afterwards calls it again.
void MakeNextHops(Network& sim);

// Next hop towards `dst`: the NEXT of the last row whose DST matches, or
// `fallback` when no row does.
// Only the first `rows` rows are searched: those of the nodes of the
// network, since the rest never hold a route.
int32_t LookupNextHop(const NodeLinks& n, int32_t dst, int32_t fallback, int32_t rows = MAX_NODES);

// LookupNextHop(sim.node_links[i], dst, fallback, sim.plan.num_node), read
// from the table MakeNextHops made instead of walking the rows.
inline int32_t NextHopOf(const Network& sim, int32_t i, int32_t dst, int32_t fallback) {
  const int32_t nodes = sim.plan.num_node;
  if (static_cast<uint32_t>(dst) >= static_cast<uint32_t>(nodes)) [[unlikely]]
    return LookupNextHop(sim.node_links[i], dst, fallback, nodes);
  const int32_t next = sim.next_hop_to[i * nodes + dst];
  return next == kNoMatchingRow ? fallback : next;
}

// The reply address of a CTS or ACK: `peer` if it is the next hop of one of
// the node's routes, otherwise NO_NODE.
int32_t LookupNeighbour(const NodeLinks& n, int32_t peer, int32_t rows = MAX_NODES);

}  // namespace quorlen
