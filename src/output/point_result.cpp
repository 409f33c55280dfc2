/*
 * Copies what one load point's simulation holds into a PointResult: its key, window length, record
 * values, node counters and three formatted text blocks. SummarisePoint drives this and calls
 * CaptureCounters for each node in use. Scalar counters are taken over as they are, while tables
 * indexed by node are cut down by Neighbours to the two entries next to the node.
 */
#include "output/point_result.h"

#include <algorithm>

#include "channel/channel_network.h"
#include "output/collision_report.h"
#include "output/node_stat.h"

namespace quorlen {

namespace {

// The entries of a per-node table of node i for its two neighbours; a
// neighbour beyond either end of the line counts 0.
template <typename T>
NeighbourCounts<T> Neighbours(const T (&by_node)[MAX_NODES], int32_t i) {
  NeighbourCounts<T> c;
  // Side 0 is the node after i and side 1 the node before it. The limit here is the table size
  // MAX_NODES, not the number of nodes in use.
  c.by_side[0] = i + 1 < MAX_NODES ? by_node[i + 1] : T{0};
  c.by_side[1] = i - 1 >= 0 ? by_node[i - 1] : T{0};
  return c;
}

NodeCounters CaptureCounters(const NODE& n, int32_t i) {
  NodeCounters c;
  c.gene_count = n.gene_count;
  c.tx_count = n.tx_count;
  c.tx_count_to = Neighbours(n.tx_count_to, i);
  c.retx_count = n.retx_count;
  c.retx_count_to = Neighbours(n.retx_count_to, i);
  c.drop_count = n.drop_count;
  c.drop_count_to = Neighbours(n.drop_count_to, i);
  c.over_count = n.over_count;
  c.rxsu_count = n.rxsu_count;
  c.rx_count = n.rx_count;
  c.rx_count_from = Neighbours(n.rx_count_from, i);
  c.dis_count = n.dis_count;
  c.ave_buffer = n.ave_buffer;
  c.backoff_sum = n.backoff_sum;
  c.backoff_count = n.backoff_count;
  c.x_time = n.x_time;
  c.y_time = n.y_time;
  c.z_time = n.z_time;
  c.qy_time = n.qy_time;
  c.qz_time = n.qz_time;
  c.q_time = n.q_time;
  return c;
}

}  // namespace

PointResult SummarisePoint(const ChannelNetwork& sim, const PointKey& key) {
  PointResult p;
  p.key = key;
  p.window_ticks = sim.config.WindowLength();
  p.values = MakePointValues(sim);
  p.nodes.resize(static_cast<size_t>(sim.num_node));
  for (int32_t i = 0; i < sim.num_node; ++i) p.nodes[i] = CaptureCounters(sim.node[i], i);
  FormatNodeStat(sim, key.trial, key.load_kbps, &p.trans_con_block, &p.node_stat_block);
  p.collision_block = FormatCollision(sim, key.trial, key.load_kbps);
  return p;
}

}  // namespace quorlen
