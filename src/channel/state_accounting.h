// The two passes that close every tick: same-start DATA pairs, and the time
// categories X, Y and Z with the queueing time.
#pragma once

#include <array>
#include <cstdint>

#include "model/node.h"

namespace quorlen {

struct ChannelNetwork;

// The counters a window tick of a node adds to, one bit each: the node's own
// first, then those kept per receiver of its head packet.
enum : uint32_t {
  COUNT_Q = 1u << 0,      // q_time
  COUNT_X = 1u << 1,      // x_time
  COUNT_Y = 1u << 2,      // y_time
  COUNT_QY = 1u << 3,     // qy_time
  COUNT_Z = 1u << 4,      // z_time
  COUNT_QZ = 1u << 5,     // qz_time
  COUNT_X_TO = 1u << 6,   // x_time_to[receiver]
  COUNT_QY_TO = 1u << 7,  // qy_time_to[receiver]
  COUNT_QZ_TO = 1u << 8,  // qz_time_to[receiver]
};
constexpr uint32_t kPerReceiverCounters = COUNT_X_TO | COUNT_QY_TO | COUNT_QZ_TO;

// Everything the counters of a node's window tick follow from, as one small
// number: the MAC state in the low four bits and four flags above it. The
// counters per key are a table made once, so that finding them takes no
// branch on the state.
static_assert(static_cast<int32_t>(STATE_WAIT_RX_ACK) < 16, "every state fits the key's four bits");
constexpr uint32_t kKeyState = 0xfu;           // the MAC state
constexpr uint32_t kKeyBusy = 1u << 4;         // flag_busy
constexpr uint32_t kKeyQueued = 1u << 5;       // num_buffer > 0
constexpr uint32_t kKeyInsideDifs = 1u << 6;   // contending inside DIFS (IsContendingInsideDifs)
constexpr uint32_t kKeyHasReceiver = 1u << 7;  // the head packet has a next hop
constexpr uint32_t kCountingKeys = 1u << 8;

namespace counting_detail {

enum TimeCategory { CATEGORY_NONE, CATEGORY_X, CATEGORY_Y, CATEGORY_Z };

constexpr TimeCategory Categorize(MacState state, uint32_t key) {
  switch (state) {
    case STATE_IDLE:
      return (key & kKeyBusy) != 0 ? CATEGORY_Y : CATEGORY_Z;
    case STATE_WAIT_DIFS_AND_CW:
      if ((key & kKeyBusy) != 0) return CATEGORY_Y;
      if ((key & kKeyInsideDifs) != 0) return CATEGORY_X;
      return CATEGORY_Z;
    case STATE_TX_DAT:
    case STATE_WAIT_RX_ACK:
      return CATEGORY_X;
    case STATE_WAIT_TX_ACK:
    case STATE_TX_ACK:
    case STATE_WAIT_RX_DAT:
    case STATE_RX_DAT:
      return CATEGORY_Y;
    case STATE_TX_RTS:
    case STATE_WAIT_TX_CTS:
    case STATE_TX_CTS:
    case STATE_WAIT_TX_DAT:
    case STATE_WAIT_RX_CTS:
      return CATEGORY_NONE;  // the RTS/CTS exchange states
  }
  return CATEGORY_NONE;  // not a state: no node is in one
}

}  // namespace counting_detail

// The MAC state of a CountingKey.
constexpr MacState StateOfKey(uint32_t key) { return static_cast<MacState>(key & kKeyState); }

// The counters of a window tick of a node with the CountingKey `key`.
constexpr uint32_t CountersOfKey(uint32_t key) {
  const MacState state = StateOfKey(key);
  const uint32_t queued = (key & kKeyQueued) != 0 ? uint32_t{COUNT_Q} : 0;
  // A per-receiver counter needs a head packet with a next hop.
  const uint32_t to = (key & kKeyHasReceiver) != 0 ? kPerReceiverCounters : 0;
  switch (counting_detail::Categorize(state, key)) {
    case counting_detail::CATEGORY_X:
      if (state == STATE_TX_DAT || state == STATE_WAIT_RX_ACK) {
        return queued | COUNT_X | (to & COUNT_X_TO);
      }
      return queued | COUNT_X;
    case counting_detail::CATEGORY_Y:
      if (queued != 0) return queued | COUNT_Y | COUNT_QY | (to & COUNT_QY_TO);
      return COUNT_Y;
    case counting_detail::CATEGORY_Z:
      if (state == STATE_WAIT_DIFS_AND_CW) return queued | COUNT_Z | COUNT_QZ | (to & COUNT_QZ_TO);
      return queued | COUNT_Z;
    case counting_detail::CATEGORY_NONE:
      break;
  }
  return queued;
}

namespace counting_detail {

constexpr std::array<uint16_t, kCountingKeys> MakeCountersTable() {
  std::array<uint16_t, kCountingKeys> table{};
  for (uint32_t key = 0; key < kCountingKeys; ++key) {
    table[key] = static_cast<uint16_t>(CountersOfKey(key));
  }
  return table;
}

inline constexpr std::array<uint16_t, kCountingKeys> kCounters = MakeCountersTable();

}  // namespace counting_detail

// The key of node n without kKeyInsideDifs and kKeyHasReceiver: its state,
// carrier and queue, which do not depend on its idle time.
inline uint32_t CountingKeyOutsideDifs(const NODE& n) {
  const uint32_t state = static_cast<uint32_t>(n.state);
  return state | (n.flag_busy == 1 ? kKeyBusy : 0) | (n.num_buffer > 0 ? kKeyQueued : 0);
}

// The key of node n, all but kKeyHasReceiver, in a window tick in which its
// idle_time reads `idle_time`.
inline uint32_t CountingKeyOfState(const NODE& n, uint64_t idle_time) {
  return CountingKeyOutsideDifs(n) | (IsContendingInsideDifs(n, idle_time) ? kKeyInsideDifs : 0);
}

// The whole key, with `head` the node's head packet.
inline uint32_t CountingKey(const NODE& n, const PACKET& head, uint64_t idle_time) {
  return CountingKeyOfState(n, idle_time) | (IsNodeId(head.receiver) ? kKeyHasReceiver : 0);
}

// The counters of a key.
inline uint32_t CountersOf(uint32_t key) { return counting_detail::kCounters[key]; }

// The next hops j != i that packets of node i wait for: q_time_to[j] counts
// for each of them, whatever the placement of j.
inline NodeMask QueuedNextHops(const NODE& n, int32_t i) {
  return n.num_buffer > 0 ? n.queued_next & ~NodeBit(i) : 0;
}

// The counters one window tick of a node adds to: the queue time, its
// category and the category's extra counters, with the receiver of the head
// packet for the per-receiver ones.
struct StateCounts {
  uint32_t counters;  // bit set of the counters
  int32_t receiver;
  NodeMask queued_to;  // the q_time_to entries counted, a subset of those of COUNT_Q

  bool operator==(const StateCounts&) const = default;
};

// What node i counts in a window tick in its current state, were its
// idle_time `idle_time`, with `head` its head packet.
StateCounts NodeStateCounts(const NODE& n, const PACKET& head, int32_t i, uint64_t idle_time);

// Adds `ticks` to each time counter of the bit set `counters` of a node, the
// per-receiver ones at `receiver`.
void AddToCounters(NodeStatistics& n, uint32_t counters, int32_t receiver, uint64_t ticks);

// Adds `ticks` to q_time_to[j] for every node j of `next_hops`.
inline void AddToQueuedTo(NodeStatistics& n, NodeMask next_hops, uint64_t ticks) {
  ForEachNode(next_hops, [&](int32_t j) { n.q_time_to[j] += ticks; });
}

// Adds `ticks` window ticks of `counts` to the node's time counters.
void CountNodeState(NodeStatistics& n, const StateCounts& counts, uint64_t ticks);

// Counts, for each sender flagged by a same-tick DATA start, one concurrent
// pair on its own link; counted in every tick, not only in the window.
void check_flag(ChannelNetwork& sim);

// The same for node i alone.
void CountSameStart(ChannelNetwork& sim, int32_t i);

// CountSameStart has a flag of node n to count and clear in this tick.
inline bool HasSameStartToCount(const NODE& n) { return n.flag_concurrent == 1; }

// Inside the window: queue time and the X/Y/Z category of every node.
void WriteNodeStateAll(ChannelNetwork& sim);

// The same counts for `ticks` window ticks in which every node keeps its
// current category.
void WriteNodeStateTicks(ChannelNetwork& sim, uint64_t ticks);

}  // namespace quorlen
