/*
 * Returns the node records to their starting values and then lays out the network. A node's data
 * is spread over parallel arrays of Network, so InitNode hands each part to its own reset before
 * it draws the first backoff. That draw needs the contention window set by ResetMacState.
 */
#include "model/node_init.h"

#include <algorithm>
#include <cstring>

#include "model/backoff.h"
#include "model/network.h"
#include "model/topology.h"
#include "timing/frame_timing.h"

namespace quorlen {

namespace {

// T is deduced from both arguments, so the value must have the exact element type: uint64_t{0} for
// 64-bit counters.
template <typename T, size_t N>
void Fill(T (&array)[N], T value) {
  std::fill(array, array + N, value);
}

void ResetMacState(NODE& n, NodeAir& air, int32_t cw_min) {
  n.state = STATE_IDLE;
  n.timer = 0;
  n.nav = 0;
  n.cw = cw_min;
  n.retry = 0;
  n.idle_time = 0;
  n.rx_time = 0;
  n.flag_rx = 0;
  n.flag_busy = 0;
  n.flag_collision = 0;
  n.flag_freeze = 0;
  n.flag_eifs = 0;
  n.flag_dup = 0;
  n.flag_concurrent = 0;
  n.num_onair = 0;
  std::memset(air.onair, 0xff, sizeof air.onair);
  n.tx_frame_no = 0;
}

void ResetQueues(NODE& n, NodeAir& air, NodeQueue& q) {
  n.num_buffer = 0;
  Fill(q.num_buffer_next, 0);
  n.queued_next = 0;
  q.buffer.Reset();
  // Must follow buffer.Reset(), which makes entry 0 an empty packet whose receiver is NO_NODE.
  n.head_receiver = HeadPacket(q).receiver;
  n.seq_counter = 0;
  n.num_rx_log = 0;
  q.rx_log.StartEpoch();
  InitPacket(air.rx_frame);
  InitPacket(air.rx_dat_frame);
}

void ResetPlacement(NODE& n, NodeLinks& l) {
  l.pos_x = 0.0;
  l.pos_y = 0.0;
  l.num_connect = 0;
  Fill(l.connect, NO_NODE);
  l.num_interfere = 0;
  Fill(l.interfere, NO_NODE);
  n.interfere_mask = 0;
  for (auto& row : l.table) Fill(row, NO_NODE);
}

void ResetStatistics(NodeStatistics& n) {
  n.gene_count = 0;
  n.tx_count = 0;
  Fill(n.tx_count_to, uint64_t{0});
  Fill(n.air_count_to, uint64_t{0});
  Fill(n.air_collided_to, uint64_t{0});
  n.rxsu_count = 0;
  n.rx_count = 0;
  Fill(n.rx_count_from, uint64_t{0});
  n.retx_count = 0;
  Fill(n.retx_count_to, 0);
  n.drop_count = 0;
  Fill(n.drop_count_to, 0);
  n.over_count = 0;
  n.dis_count = 0;
  n.ave_buffer = 0.0;
  n.backoff_sum = 0;
  Fill(n.delay_sum_to, uint64_t{0});
  n.q_time = 0;
  Fill(n.q_time_to, uint64_t{0});
  n.x_time = 0;
  Fill(n.x_time_to, uint64_t{0});
  n.y_time = 0;
  n.z_time = 0;
  n.qy_time = 0;
  Fill(n.qy_time_to, uint64_t{0});
  n.qz_time = 0;
  Fill(n.qz_time_to, uint64_t{0});
}

}  // namespace

void InitNode(Network& sim, int32_t i) {
  NODE& n = sim.node[i];
  ResetPlacement(n, sim.node_links[i]);
  ResetMacState(n, sim.node_air[i], sim.config.cw_min);
  ResetQueues(n, sim.node_air[i], sim.node_queue[i]);
  ResetStatistics(sim.node_stats[i]);
  // The initial draw uses cw, not cw + 1, and is not added to backoff_sum.
  n.backoff = static_cast<int32_t>(sim.Uniform(0.0, n.cw));
  // ResetStatistics leaves this counter alone; it starts at 1 for the draw above.
  sim.node_stats[i].backoff_count = 1;
  // Widened first, so that the product is formed in 64 bits.
  n.backoff_timer = static_cast<uint64_t>(n.backoff) * SLOTTIME;
}

void InitAllNode(Network& sim) {
  // Nodes draw in index order; another order would give the same random numbers to different
  // nodes.
  for (int32_t i = 0; i < sim.plan.num_node; ++i) InitNode(sim, i);
  // Placement comes after the loop, since ResetPlacement would wipe positions and tables.
  PositionAllNode(sim);
  MakeTable(sim);
}

}  // namespace quorlen
