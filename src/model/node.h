// The records of one station: its hot MAC state, timers, backoff and channel
// flags; the frames it hears and receives; its placement, neighbour lists and
// routing table; its queues; its statistics.
#pragma once

#include <cstdint>

#include "model/duplicate_log.h"
#include "model/packet.h"
#include "model/packet_ring.h"
#include "timing/frame_timing.h"

namespace quorlen {

// MAC states. Value 9 is not used. A scoped enumeration, so that a switch
// over a node's state is checked for every state and no integer passes for
// one; the names are brought into the namespace as they read.
enum class MacState : int32_t {
  STATE_IDLE = 0,
  STATE_WAIT_DIFS_AND_CW = 1,
  STATE_TX_RTS = 2,
  STATE_WAIT_TX_CTS = 3,
  STATE_TX_CTS = 4,
  STATE_WAIT_TX_DAT = 5,
  STATE_TX_DAT = 6,
  STATE_WAIT_TX_ACK = 7,
  STATE_TX_ACK = 8,
  STATE_WAIT_RX_CTS = 10,
  STATE_WAIT_RX_DAT = 11,
  STATE_RX_DAT = 12,
  STATE_WAIT_RX_ACK = 13,
};
using enum MacState;

// Bit `state` of a set of states.
constexpr uint32_t StateBit(MacState state) { return 1u << static_cast<int32_t>(state); }

// One frame on the air as heard at one node. The kind and the node ids are
// those of the frame's PACKET; an empty entry (every byte 0xff) reads -1, all
// ones, in every field.
struct ONAIR {
  int32_t type;
  int32_t receiver;
  int32_t sender;
  int32_t collided;
  uint64_t frame_no;
  uint64_t start_time;
};

constexpr int32_t ONAIR_CAPACITY = MAX_NODES;  // one frame per interferer at most

// Routing table columns.
constexpr int32_t DST = 0;
constexpr int32_t NEXT = 1;

// The hot record of a station: what the tick reads and writes for every node
// it touches, two cache lines. The rest of a station lives in the records
// below, one array of each per network beside `node`, reached by the node's
// index, so that the hot records of every node stay in the first level cache.
// Aligned to a cache line, a record never spans a third line, and its index
// is a shift.
struct alignas(64) NODE {
  // MAC state and the counters that move by one per tick.
  MacState state;
  int32_t timer;
  int32_t nav;
  int32_t cw;
  int32_t retry;
  int32_t backoff;
  uint64_t backoff_timer;
  uint64_t idle_time;
  uint64_t rx_time;

  // Channel flags.
  int32_t flag_rx;
  int32_t flag_busy;
  int32_t flag_collision;
  int32_t flag_freeze;
  int32_t flag_eifs;
  int32_t flag_dup;
  int32_t flag_concurrent;

  int32_t num_onair;  // entries of the node's NodeAir::onair
  uint64_t tx_frame_no;

  // Transmit buffer (its packets in NodeQueue) and receive side.
  int32_t num_buffer;
  int32_t num_rx_log;
  NodeMask queued_next;  // bit j set while NodeQueue::num_buffer_next[j] > 0
  int32_t head_receiver;  // HeadPacket(NodeQueue)::receiver, read by the ledger without the ring
  uint64_t seq_counter;

  NodeMask interfere_mask;  // bit k set when node k is in NodeLinks::interfere
};
static_assert(sizeof(NODE) == 128, "the hot record of a node is two cache lines");

// The frames at one station: those on the air in its range and the frames of
// its receive slot.
struct NodeAir {
  ONAIR onair[ONAIR_CAPACITY];
  PACKET rx_frame;
  PACKET rx_dat_frame;  // the DATA frame a reception in STATE_RX_DAT completes with
};

// The place of a station, its neighbours and its routes, fixed during a point.
struct NodeLinks {
  double pos_x;
  double pos_y;
  int32_t num_connect;
  int32_t connect[MAX_NODES];
  int32_t num_interfere;
  int32_t interfere[MAX_NODES];
  int32_t table[MAX_NODES][2];
};

// The queues of a station: its transmit buffer (FIFO, entry 0 is the head),
// counted per next hop, and the log of the packets it has accepted.
struct NodeQueue {
  int32_t num_buffer_next[MAX_NODES];
  // Out-of-line storage, allocated once per run.
  PacketRing buffer;
  DuplicateLog rx_log;
};

// The statistics of a station, scalar and per next hop.
struct NodeStatistics {
  int32_t backoff_count;  // draws, the first one included
  int32_t backoff_sum;    // of the draws after the first
  uint64_t gene_count;
  uint64_t tx_count;
  uint64_t tx_count_to[MAX_NODES];
  // Frames of every type started towards each node in the window, and those
  // of them that collided there, each counted once however often it was hit.
  uint64_t air_count_to[MAX_NODES];
  uint64_t air_collided_to[MAX_NODES];
  uint64_t rxsu_count;
  uint64_t rx_count;
  uint64_t rx_count_from[MAX_NODES];
  int32_t retx_count;
  int32_t retx_count_to[MAX_NODES];
  int32_t drop_count;
  int32_t drop_count_to[MAX_NODES];
  int32_t over_count;
  int32_t dis_count;
  double ave_buffer;
  uint64_t delay_sum_to[MAX_NODES];
  uint64_t q_time;
  uint64_t q_time_to[MAX_NODES];
  uint64_t x_time;
  uint64_t x_time_to[MAX_NODES];
  uint64_t y_time;
  uint64_t z_time;
  uint64_t qy_time;
  uint64_t qy_time_to[MAX_NODES];
  uint64_t qz_time;
  uint64_t qz_time_to[MAX_NODES];
};

// Entry 0 of the transmit buffer (the head packet, or what entry 0 still
// shows when the buffer is empty).
inline PACKET& HeadPacket(NodeQueue& q) { return q.buffer.head(); }
inline const PACKET& HeadPacket(const NodeQueue& q) { return q.buffer.head(); }

// A contender on a free medium without NAV whose idle time, read as
// `idle_time`, has not passed DIFS yet: the deferral before its own frame,
// which the time categories, the concurrency counts and the snapshots all
// count as part of the node's exchange.
inline bool IsContendingInsideDifs(const NODE& n, uint64_t idle_time) {
  return n.state == STATE_WAIT_DIFS_AND_CW && n.nav == 0 &&
         idle_time <= static_cast<uint64_t>(DIFS) && n.flag_busy == 0;
}
inline bool IsContendingInsideDifs(const NODE& n) { return IsContendingInsideDifs(n, n.idle_time); }

}  // namespace quorlen
