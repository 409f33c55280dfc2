#include "model/topology.h"

#include <algorithm>

#include "model/network.h"

namespace quorlen {

namespace {

void AppendNeighbour(int32_t* list, int32_t& count, int32_t id) { list[count++] = id; }

}  // namespace

void PositionAllNode(Network& sim) {
  DesignPositionAllNode(sim);
  CheckConnection(sim);
}

// The positions of the plan: the line's pairs or a topology's nodes.
void DesignPositionAllNode(Network& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    sim.node_links[i].pos_x = sim.plan.x[i];
    sim.node_links[i].pos_y = sim.plan.y[i];
  }
}

double CalcDistance(const Network& sim, int32_t i, int32_t j) {
  return PositionDistance(sim.node_links[i].pos_x, sim.node_links[i].pos_y, sim.node_links[j].pos_x,
                          sim.node_links[j].pos_y);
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
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    sim.node_links[i].num_connect = 0;
    sim.node_links[i].num_interfere = 0;
    sim.node[i].interfere_mask = 0;
  }
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    for (int32_t j = i + 1; j < sim.plan.num_node; ++j) {
      NodeLinks& a = sim.node_links[i];
      NodeLinks& b = sim.node_links[j];
      if (CalcConnectOrNot(sim, i, j) == 1) {
        AppendNeighbour(a.connect, a.num_connect, j);
        AppendNeighbour(b.connect, b.num_connect, i);
      }
      if (CalcInterferenceOrNot(sim, i, j) == 1) {
        AppendNeighbour(a.interfere, a.num_interfere, j);
        AppendNeighbour(b.interfere, b.num_interfere, i);
        sim.node[i].interfere_mask |= NodeBit(j);
        sim.node[j].interfere_mask |= NodeBit(i);
      }
    }
  }
}

// Row d of node i's table holds the route to d, where the plan has one: on
// the line a pair's two nodes route to each other only.
void MakeTable(Network& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    for (int32_t d = 0; d < sim.plan.num_node; ++d) {
      const int32_t next = sim.plan.next_hop[i][d];
      if (next == kNoRoute) continue;
      sim.node_links[i].table[d][DST] = d;
      sim.node_links[i].table[d][NEXT] = next;
    }
  }
  MakeNextHops(sim);
}

void MakeNextHops(Network& sim) {
  // One forward walk of each node's rows, a later row for the same
  // destination overwriting an earlier one: the last match, as LookupNextHop
  // finds it from the end.
  const int32_t nodes = sim.plan.num_node;
  for (int32_t i = 0; i < nodes; ++i) {
    int32_t* next_hop = &sim.next_hop_to[i * nodes];
    std::fill(next_hop, next_hop + nodes, kNoMatchingRow);
    for (int32_t j = 0; j < nodes; ++j) {
      const int32_t dst = sim.node_links[i].table[j][DST];
      if (dst >= 0 && dst < nodes) next_hop[dst] = sim.node_links[i].table[j][NEXT];
    }
  }
}

int32_t LookupNextHop(const NodeLinks& n, int32_t dst, int32_t fallback, int32_t rows) {
  // The last matching row counts, so the search runs from the end.
  for (int32_t j = rows - 1; j >= 0; --j) {
    if (n.table[j][DST] == dst) return n.table[j][NEXT];
  }
  return fallback;
}

int32_t LookupNeighbour(const NodeLinks& n, int32_t peer, int32_t rows) {
  // Row `peer` holds the route to the peer itself, whose next hop is the peer
  // wherever it is a neighbour: looked at first, it mostly spares the search.
  if (peer >= 0 && peer < rows && n.table[peer][NEXT] == peer) return peer;
  for (int32_t j = 0; j < rows; ++j) {
    if (n.table[j][NEXT] == peer) return peer;
  }
  return NO_NODE;
}

}  // namespace quorlen
