/*
 * Copies the counters of a simulated network into a PointResult, which holds no reference to the
 * simulation afterwards. SummarisePoint takes the window, record values, node counters and flow
 * counts for every network, then splits: a topology gets its list of links, a line gets its three
 * formatted text blocks. Node counters are copied through the shared field descriptions, link
 * counters one by one.
 */
#include "output/points/point_result.h"

#include <algorithm>

#include "channel/channel_network.h"
#include "output/points/node_counter_fields.h"
#include "output/tables/collision_report.h"
#include "output/tables/node_stat.h"

namespace quorlen {

namespace {

// The entries of a per-node table of node i for its two neighbours; a
// neighbour beyond either end of the line counts 0.
template <typename T>
NeighbourCounts<T> Neighbours(const T (&by_node)[MAX_NODES], int32_t i) {
  NeighbourCounts<T> c;
  // The bound is the table's size, not the network's node count, so the last node of a shorter
  // network reads the table entry after it.
  c.by_side[kNextNode] = i + 1 < MAX_NODES ? by_node[i + 1] : T{0};
  c.by_side[kPreviousNode] = i - 1 >= 0 ? by_node[i - 1] : T{0};
  return c;
}

// The descriptor's type picks the overload, so one visitor handles both kinds of field; the node
// index is unused here to keep both signatures alike.
template <typename T>
void Capture(const ScalarCounter<T>& field, const NodeStatistics& n, int32_t, NodeCounters& c) {
  c.*field.counter = n.*field.source;
}
template <typename T>
void Capture(const NeighbourCounter<T>& field, const NodeStatistics& n, int32_t i,
             NodeCounters& c) {
  c.*field.counter = Neighbours(n.*field.source, i);
}

NodeCounters CaptureCounters(const NodeStatistics& n, int32_t i) {
  NodeCounters c;
  VisitCounterFields([&](const auto& field) { Capture(field, n, i, c); });
  return c;
}

LinkCounters CaptureLink(const ChannelNetwork& sim, int32_t i, int32_t j) {
  const NodeStatistics& n = sim.node_stats[i];
  LinkCounters l;
  l.src = i;
  l.dst = j;
  l.tx_count = n.tx_count_to[j];
  l.retx_count = n.retx_count_to[j];
  l.drop_count = n.drop_count_to[j];
  // Acceptance is counted at the receiver, so this value comes from j's statistics under i, unlike
  // the sender's counters around it.
  l.rx_count = sim.node_stats[j].rx_count_from[i];
  l.delay_sum_ticks = n.delay_sum_to[j];
  l.x_time = n.x_time_to[j];
  l.qy_time = n.qy_time_to[j];
  l.qz_time = n.qz_time_to[j];
  l.q_time = n.q_time_to[j];
  LinkCollisionCounts(sim, i, j, l.collisions);
  l.air_count = n.air_count_to[j];
  l.air_collided = n.air_collided_to[j];
  return l;
}

// Every ordered pair whose source sent DATA to its destination in the window.
std::vector<LinkCounters> CaptureLinks(const ChannelNetwork& sim) {
  std::vector<LinkCounters> links;
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    for (int32_t j = 0; j < sim.plan.num_node; ++j) {
      if (j != i && sim.node_stats[i].tx_count_to[j] > 0) links.push_back(CaptureLink(sim, i, j));
    }
  }
  return links;
}

}  // namespace

PointResult SummarisePoint(const ChannelNetwork& sim, const PointKey& key) {
  PointResult p;
  p.key = key;
  p.window_ticks = sim.config.WindowLength();
  p.values = MakePointValues(sim);
  // Replaces the ten default entries, and must precede the indexed writes below.
  p.nodes.resize(static_cast<size_t>(sim.plan.num_node));
  for (int32_t i = 0; i < sim.plan.num_node; ++i)
    p.nodes[i] = CaptureCounters(sim.node_stats[i], i);
  p.flows.assign(sim.flow_counts, sim.flow_counts + sim.plan.num_flow);
  // A topology has no per-load files: their layout is that of a line.
  if (sim.config.IsTopology()) {
    p.links = CaptureLinks(sim);
    // The three text blocks stay empty for a topology.
    return p;
  }
  FormatNodeStat(sim, key.trial, key.load_kbps, &p.trans_con_block, &p.node_stat_block);
  p.collision_block = FormatCollision(sim, key.trial, key.load_kbps);
  return p;
}

}  // namespace quorlen
