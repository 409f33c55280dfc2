// What one load point hands to the writers: its contribution to the result
// records, the raw counters of every node, and its blocks of the per-load
// files, already formatted. A point result is plain data: it can be kept,
// compared, written to a point file and read back on another machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/flow_counters.h"
#include "model/packet.h"
#include "output/tables/result_record.h"

namespace quorlen {

// Which point of the sweep: payload pass, 0-based trial, offered load.
struct PointKey {
  int32_t payload = 1500;  // bytes, PACKET_PAYLOAD_LENGTH
  int32_t trial = 0;
  int32_t load_kbps = 0;  // offered load per flow, kbit/s (multiple of 1000)

  friend bool operator==(const PointKey&, const PointKey&) = default;
};

// A node's counts towards its two neighbours on the line, by NeighbourSide.
template <typename T>
struct NeighbourCounts {
  T by_side[2] = {};

  // The count of node i towards node j = i + 1 or i - 1.
  T& Towards(int32_t i, int32_t j) { return by_side[SideTowards(i, j)]; }
  const T& Towards(int32_t i, int32_t j) const { return by_side[SideTowards(i, j)]; }
  T* begin() { return by_side; }
  T* end() { return by_side + 2; }
  const T* begin() const { return by_side; }
  const T* end() const { return by_side + 2; }
};

// The per-node counters of a load point, as counted over its window. Each is
// described once, in node_counter_fields.h, which the capture, the point file
// and points.csv read: a new counter is added there too.
struct NodeCounters {
  uint64_t gene_count = 0;  // packets generated (refused ones included)
  uint64_t tx_count = 0;    // DATA frames sent in the window
  NeighbourCounts<uint64_t> tx_count_to;
  int32_t retx_count = 0;
  NeighbourCounts<int32_t> retx_count_to;
  int32_t drop_count = 0;
  NeighbourCounts<int32_t> drop_count_to;
  int32_t over_count = 0;   // packets refused by a full buffer
  uint64_t rxsu_count = 0;  // DATA frames received, duplicates included
  uint64_t rx_count = 0;    // DATA frames accepted
  NeighbourCounts<uint64_t> rx_count_from;
  int32_t dis_count = 0;      // duplicates discarded
  double ave_buffer = 0.0;    // mean buffer occupancy over the window
  int32_t backoff_sum = 0;    // sum of the backoff values drawn
  int32_t backoff_count = 0;  // number of backoff values drawn
  uint64_t x_time = 0;        // ticks of own DATA exchanges
  uint64_t y_time = 0;        // ticks busy or serving another node
  uint64_t z_time = 0;        // ticks idle or counting down
  uint64_t qy_time = 0;       // part of y_time with a packet queued
  uint64_t qz_time = 0;       // part of z_time with a packet queued
  uint64_t q_time = 0;        // ticks with a packet queued
};

// What node i counted towards node j on a link of a topology that carried
// DATA in the window: node i's per-next-hop counters for j, what j accepted
// of i, and the collision counts behind the link's ratios (those of the line's
// links, repeat hits of one frame taken away where the line takes them away).
// Each is described once, in link_counter_fields.h.
struct LinkCounters {
  int32_t src = 0;
  int32_t dst = 0;
  uint64_t tx_count = 0;         // DATA frames i sent to j, retransmissions included
  int32_t retx_count = 0;        // of them retransmissions
  int32_t drop_count = 0;        // packets i dropped at the retry limit towards j
  uint64_t rx_count = 0;         // DATA frames of i that j accepted
  uint64_t delay_sum_ticks = 0;  // i's per-hop delays towards j
  uint64_t x_time = 0;           // ticks of i's own DATA exchanges with j
  uint64_t qy_time = 0;          // i busy with a packet for j queued
  uint64_t qz_time = 0;          // i idle with a packet for j queued
  uint64_t q_time = 0;           // ticks with a packet for j queued
  // All, concurrent, hidden, wanted first, interferer first, same start,
  // hidden on the ACK: the order of the line's collision ratios.
  int64_t collisions[kCollisionRatioCount] = {};
  uint64_t air_count = 0;     // frames of every type i put on the air towards j
  uint64_t air_collided = 0;  // of them, those that collided at j, each once

  friend bool operator==(const LinkCounters&, const LinkCounters&) = default;
};

struct PointResult {
  PointKey key;
  uint64_t window_ticks = 0;  // ticks - warmup: the divisor of every rate and share
  // This point's values alone (every field 0.0 + value): the sweep adds the
  // records of the trials of one load in trial order.
  RESULT values{};
  // One per node of the network, in node order; ten until a point is
  // summarised or read.
  std::vector<NodeCounters> nodes = std::vector<NodeCounters>(10);
  std::vector<FlowCounters> flows;  // one per flow, in flow order; counted in every run
  // A topology's links that carried DATA, by source then destination; kept
  // for topologies only (a line's links are in `values`).
  std::vector<LinkCounters> links;
  // The point's blocks of the per-load files, byte for byte.
  std::string trans_con_block;
  std::string node_stat_block;
  std::string collision_block;
  double wall_seconds = 0.0;  // time the point took to simulate
  // Why the point could not be run to its end, or empty. A point with an
  // error has no results: it is neither kept nor written, and the run fails.
  std::string error;
};

}  // namespace quorlen

namespace quorlen {

struct ChannelNetwork;

// Everything the writers need of a load point that has just run.
PointResult SummarisePoint(const ChannelNetwork& sim, const PointKey& key);

}  // namespace quorlen
