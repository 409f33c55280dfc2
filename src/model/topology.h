// Placement of the ten nodes, neighbour lists and routing tables.
#pragma once

#include "model/packet.h"

namespace quorlen {

struct NODE;
struct Network;

constexpr double TRANSMISSION_RANGE = 40.0;  // m, inclusive
constexpr double INTERFERENCE_RANGE = 40.0;  // m, inclusive
constexpr int32_t PAIR_DISTANCE = 30;        // m between neighbouring pairs

void PositionAllNode(Network& sim);
void DesignPositionAllNode(Network& sim);
void CheckConnection(Network& sim);
double CalcDistance(const Network& sim, int32_t i, int32_t j);
int32_t CalcConnectOrNot(const Network& sim, int32_t i, int32_t j);
int32_t CalcInterferenceOrNot(const Network& sim, int32_t i, int32_t j);
void MakeTable(Network& sim);
void MakeTable_Design(Network& sim);

// Next hop towards `dst`: the NEXT of the last row whose DST matches, or
// `fallback` when no row does.
int32_t LookupNextHop(const NODE& n, int32_t dst, int32_t fallback);

// The reply address of a CTS or ACK: `peer` if it is the next hop of one of
// the node's routes, otherwise NO_NODE.
int32_t LookupNeighbour(const NODE& n, int32_t peer);

}  // namespace quorlen
