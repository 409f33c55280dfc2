/*
 * Sizes a load point's memory from plan.num_node, then resets its counters and sets its load.
 * AllocateNetwork must have succeeded before ClearLoadPointCounters runs, which writes through col
 * and dp. SetOfferedLoad reads PACKET_PAYLOAD_LENGTH, so it must run again after a change of
 * payload.
 */
#include "point/simulation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>

#include "model/traffic.h"

namespace quorlen {

bool Simulation::AllocateNetwork() {
  // Value-initialised, so that padding bytes are zero and records compare bytewise.
  node.reset(new (std::nothrow) NODE[plan.num_node]());
  node_air.reset(new (std::nothrow) NodeAir[plan.num_node]());
  node_links.reset(new (std::nothrow) NodeLinks[plan.num_node]());
  node_queue.reset(new (std::nothrow) NodeQueue[plan.num_node]());
  node_stats.reset(new (std::nothrow) NodeStatistics[plan.num_node]());
  next_hop_to.reset(new (std::nothrow) int32_t[plan.num_node * plan.num_node]());
  if (node == nullptr || node_air == nullptr || node_links == nullptr || node_queue == nullptr ||
      node_stats == nullptr || next_hop_to == nullptr) {
    return false;
  }
  // Runs only after the null check above, since it dereferences node_queue.
  for (int32_t i = 0; i < plan.num_node; ++i) {
    if (!node_queue[i].buffer.Allocate() || !node_queue[i].rx_log.Allocate()) return false;
  }
  // Unlike the arrays above, these have no trailing (); ClearLoadPointCounters zeroes them.
  col.reset(new (std::nothrow) COLBLOCK[plan.num_node][MAX_NODES]);
  dp.reset(new (std::nothrow) COLBLOCK[plan.num_node][MAX_NODES]);
  return col != nullptr && dp != nullptr;
}

void ClearLoadPointCounters(Simulation& sim) {
  std::memset(sim.ave_delay, 0, sizeof sim.ave_delay);
  std::fill(std::begin(sim.flow_counts), std::end(sim.flow_counts), FlowCounters{});
  sim.g_no = 0;
  sim.temp_trans1 = 0;
  sim.temp_trans2 = 0;
  std::memset(sim.trans_con, 0, sizeof sim.trans_con);
  std::memset(sim.X_count, 0, sizeof sim.X_count);
  std::memset(sim.Y_count, 0, sizeof sim.Y_count);
  std::memset(sim.Z_count, 0, sizeof sim.Z_count);
  // col and dp are pointers, so sizeof on them would not give the table's size; it is built from
  // the row count.
  const size_t rows = static_cast<size_t>(sim.plan.num_node);
  std::memset(sim.col.get(), 0, sizeof(COLBLOCK[MAX_NODES]) * rows);
  std::memset(sim.dp.get(), 0, sizeof(COLBLOCK[MAX_NODES]) * rows);
}

void SetOfferedLoad(Network& net, int32_t load_kbps) {
  const double mbps = load_kbps / 1000.0;  // Mbit/s, that is bits per tick
  const double bits = net.PACKET_PAYLOAD_LENGTH * 8.0;
  net.g_ariv_rate = ArrivalProbability(net.PACKET_PAYLOAD_LENGTH, load_kbps);
  // 1000 bytes at 3000 kbit/s give 8000 / 3 = 2666 ticks, the fraction dropped. Zero load is split
  // off because an infinite quotient has no int32_t value.
  net.g_interval = load_kbps == 0 ? INT32_MIN : static_cast<int32_t>(bits / mbps);
}

}  // namespace quorlen
