/*
 * Places the nodes in pairs along a line, derives from their distances which nodes are connected
 * and which interfere, and gives the two nodes of each pair a route to one another. Positions must
 * be set before CheckConnection, which measures them. The two lookups then search the routing rows
 * of a single node.
 */
#include "model/topology.h"

#include <cmath>

#include "model/network.h"

namespace quorlen {

namespace {

void AppendNeighbour(int32_t* list, int32_t& count, int32_t id) { list[count++] = id; }

}  // namespace

void PositionAllNode(Network& sim) {
  DesignPositionAllNode(sim);
  CheckConnection(sim);
}

// Pair k stands at x = 10 + D k: its sender on the line y = 10, its
// receiver Q metres off it.
void DesignPositionAllNode(Network& sim) {
  // With the default 30 m and 1 m, node 3 is the odd node of pair 1 and stands at (40, 11).
  const double spacing = static_cast<double>(sim.config.pair_distance);
  const double partner = static_cast<double>(sim.config.partner_distance);
  for (int32_t i = 0; i < sim.num_node; ++i) {
    const int32_t k = i / 2;
    sim.node[i].pos_x = 10.0 + spacing * k;
    sim.node[i].pos_y = i % 2 == 0 ? 10.0 : 10.0 + partner;
  }
}

double CalcDistance(const Network& sim, int32_t i, int32_t j) {
  const double dx = std::fabs(sim.node[i].pos_x - sim.node[j].pos_x);
  const double dy = std::fabs(sim.node[i].pos_y - sim.node[j].pos_y);
  return std::sqrt(dy * dy + dx * dx);
}

// The limit is inclusive. With the default geometry, nodes of neighbouring pairs are at most
// sqrt(901), about 30.02 m, apart and connect at 40 m; pairs two places apart are 60 m away and do
// not.
int32_t CalcConnectOrNot(const Network& sim, int32_t i, int32_t j) {
  return CalcDistance(sim, i, j) <= static_cast<double>(sim.config.range) ? 1 : 0;
}

int32_t CalcInterferenceOrNot(const Network& sim, int32_t i, int32_t j) {
  return CalcDistance(sim, i, j) <= static_cast<double>(sim.config.interference_range) ? 1 : 0;
}

void CheckConnection(Network& sim) {
  // The lists are appended to below, so a repeated call would add duplicates without these zeros.
  for (int32_t i = 0; i < sim.num_node; ++i) {
    sim.node[i].num_connect = 0;
    sim.node[i].num_interfere = 0;
    sim.node[i].interfere_mask = 0;
  }
  for (int32_t i = 0; i < sim.num_node; ++i) {
    // Each pair of nodes is tested once and entered on both sides. Since i and j only rise, every
    // list ends up in ascending id order, and no node lists itself.
    for (int32_t j = i + 1; j < sim.num_node; ++j) {
      NODE& a = sim.node[i];
      NODE& b = sim.node[j];
      if (CalcConnectOrNot(sim, i, j) == 1) {
        AppendNeighbour(a.connect, a.num_connect, j);
        AppendNeighbour(b.connect, b.num_connect, i);
      }
      if (CalcInterferenceOrNot(sim, i, j) == 1) {
        AppendNeighbour(a.interfere, a.num_interfere, j);
        AppendNeighbour(b.interfere, b.num_interfere, i);
        a.interfere_mask |= NodeBit(j);
        b.interfere_mask |= NodeBit(i);
      }
    }
  }
}

void MakeTable(Network& sim) { MakeTable_Design(sim); }

void MakeTable_Design(Network& sim) {
  // Row index and destination id coincide. Only the partner's row is written; the others keep the
  // NO_NODE of the reset.
  for (int32_t k = 0; k < sim.num_node / 2; ++k) {
    const int32_t even = 2 * k;
    const int32_t odd = 2 * k + 1;
    sim.node[even].table[odd][DST] = odd;
    sim.node[even].table[odd][NEXT] = odd;
    sim.node[odd].table[even][DST] = even;
    sim.node[odd].table[even][NEXT] = even;
  }
}

int32_t LookupNextHop(const NODE& n, int32_t dst, int32_t fallback, int32_t rows) {
  int32_t next = fallback;
  // Unfilled rows have NO_NODE as DST, so a search for NO_NODE matches them and returns their
  // NEXT, not the fallback.
  for (int32_t j = 0; j < rows; ++j) {
    if (n.table[j][DST] == dst) next = n.table[j][NEXT];
  }
  return next;
}

int32_t LookupNeighbour(const NODE& n, int32_t peer, int32_t rows) {
  int32_t found = NO_NODE;
  for (int32_t j = 0; j < rows; ++j) {
    if (n.table[j][NEXT] == peer) found = n.table[j][NEXT];
  }
  return found;
}

}  // namespace quorlen
