#include "model/node_init.h"

#include <algorithm>
#include <cstring>

#include "model/backoff.h"
#include "model/network.h"
#include "model/topology.h"
#include "timing/frame_timing.h"

namespace quorlen {

namespace {

template <typename T, size_t N>
void Fill(T (&array)[N], T value) {
  std::fill(array, array + N, value);
}

void ResetMacState(NODE& n, int32_t cw_min) {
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
  std::memset(n.onair, 0xff, sizeof n.onair);
  n.tx_frame_no = 0;
}

void ResetQueues(NODE& n) {
  n.num_buffer = 0;
  Fill(n.num_buffer_next, 0);
  n.queued_next = 0;
  n.buffer.Reset();
  n.seq_counter = 0;
  n.num_rx_log = 0;
  n.rx_log.StartEpoch();
  InitPacket(n.rx_frame);
  InitPacket(n.rx_dat_frame);
}

void ResetPlacement(NODE& n) {
  n.pos_x = 0.0;
  n.pos_y = 0.0;
  n.num_connect = 0;
  Fill(n.connect, NO_NODE);
  n.num_interfere = 0;
  Fill(n.interfere, NO_NODE);
  n.interfere_mask = 0;
  for (auto& row : n.table) Fill(row, NO_NODE);
}

void ResetStatistics(NODE& n) {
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
  ResetPlacement(n);
  ResetMacState(n, sim.config.cw_min);
  ResetQueues(n);
  ResetStatistics(n);
  // The initial draw uses cw, not cw + 1, and is not added to backoff_sum.
  n.backoff = static_cast<int32_t>(sim.Uniform(0.0, n.cw));
  n.backoff_count = 1;
  n.backoff_timer = static_cast<uint64_t>(n.backoff) * SLOTTIME;
}

void InitAllNode(Network& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) InitNode(sim, i);
  PositionAllNode(sim);
  MakeTable(sim);
}

}  // namespace quorlen
