// The per-tick model of the shared medium: concurrency counts, collisions and
// their classification, carrier sense, backoff freeze, EIFS, and the idle and
// reception times.
#pragma once

#include <cstdint>

#include "channel/channel_network.h"
#include "model/network.h"
#include "model/node.h"
#include "model/wake_up.h"
#include "timing/frame_timing.h"

namespace quorlen {

void CheckChannelStateAll(ChannelNetwork& sim);

// The per-node steps of the pass for node a, after the concurrency count.
// `carrier_sources` follows the resets made at collision ends, which take a
// node out of STATE_WAIT_TX_ACK for the nodes after it.
// Inline (below), so that the walks of the event tick and of the full pass
// take the step without a call.
inline void UpdateNodeChannel(ChannelNetwork& sim, int32_t a, NodeMask& carrier_sources);

// How node n's idle and reception times move in a tick whose channel step
// changes nothing else of it.
inline CounterMotion QuietCounterMotion(const NODE& n);

// The channel step of this tick changes more of node n than its counters'
// motion: a collision starts or ends, the busy flag follows the carrier, a
// busy medium freezes the backoff, sets EIFS or clears idle_time, a free one
// ends a freeze or clears rx_time. `carrier_sources` as for UpdateNodeChannel.
bool ChannelStepChangesNode(const NODE& n, NodeMask carrier_sources);

// The same test for a node that has taken its channel step and whose NAV has
// not run out since: the step leaves no collision to start or end, no freeze
// to start or end, no EIFS to set, idle_time 0 under a busy medium and
// rx_time 0 on a free one, so only a carrier that changed after the step
// moves it again.
inline bool ChannelStepChangesSettledNode(const NODE& n, NodeMask carrier_sources) {
  return (n.flag_busy == 1) != ((n.interfere_mask & carrier_sources) != 0);
}

// The concurrency counts (trans_con and the two group counts) of `ticks`
// ticks in which every node keeps its current activity.
void CountConcurrencyTicks(ChannelNetwork& sim, uint64_t ticks);

// The concurrency counts of `ticks` ticks in which the nodes of the mask
// `active` are the active ones.
void AddConcurrencyTicks(ChannelNetwork& sim, NodeMask active, uint64_t ticks);

// The part of them that counts the two groups, temp_trans1 and temp_trans2.
void AddGroupConcurrencyTicks(ChannelNetwork& sim, NodeMask active, uint64_t ticks);

constexpr uint32_t kTransmittingStates =
    StateBit(STATE_TX_RTS) | StateBit(STATE_TX_CTS) | StateBit(STATE_TX_DAT) | StateBit(STATE_TX_ACK);
constexpr uint32_t kCarrierSourceStates = kTransmittingStates | StateBit(STATE_WAIT_TX_ACK);

// RTS, CTS, DATA or ACK on the air.
constexpr bool IsTransmitting(MacState state) { return (StateBit(state) & kTransmittingStates) != 0; }

// Transmitting, or about to answer after SIFS: heard as carrier.
constexpr bool IsCarrierSource(MacState state) {
  return (StateBit(state) & kCarrierSourceStates) != 0;
}

// The states in which a free, NAV-less medium counts as idle time: the
// contenders and the nodes waiting SIFS to answer.
constexpr bool CountsIdleTime(MacState state) {
  constexpr uint32_t kIdleCountingStates = StateBit(STATE_WAIT_DIFS_AND_CW) |
                                           StateBit(STATE_WAIT_TX_CTS) | StateBit(STATE_WAIT_TX_DAT) |
                                           StateBit(STATE_WAIT_TX_ACK);
  return (StateBit(state) & kIdleCountingStates) != 0;
}

// The states of a DATA exchange of the node's own, in which it is active.
constexpr uint32_t kAlwaysActiveStates =
    StateBit(STATE_TX_DAT) | StateBit(STATE_WAIT_TX_DAT) | StateBit(STATE_WAIT_RX_ACK);

// A node in a DATA exchange of its own, or a contender still inside DIFS with
// a free medium.
inline bool IsActive(const NODE& n) {
  if (StateBit(n.state) & kAlwaysActiveStates) return true;
  return IsContendingInsideDifs(n);
}

// Calls visit(i) for every node i of `nodes`, in index order: on the
// built-in line by a loop the compiler unrolls, on others over the set bits,
// of which a long line's masks have few.
template <typename Visit>
inline __attribute__((always_inline)) void ForEachNodeOf(const Network& net, NodeMask nodes,
                                                         Visit visit) {
  if (net.plan.num_node == kBuiltInNodes) {
    for (int32_t i = 0; i < kBuiltInNodes; ++i) {
      if ((nodes >> i) & 1u) visit(i);
    }
  } else {
    ForEachNode(nodes, visit);
  }
}

// Bit i set for every active node i of the mask `nodes`.
inline NodeMask ActiveMask(const Network& net, NodeMask nodes) {
  NodeMask mask = 0;
  ForEachNodeOf(net, nodes, [&](int32_t i) {
    if (IsActive(net.node[i])) mask |= NodeBit(i);
  });
  return mask;
}

// Bit i set for every node i of the mask `nodes` in a carrier source state.
inline NodeMask CarrierSourceMask(const Network& net, NodeMask nodes) {
  NodeMask mask = 0;
  ForEachNodeOf(net, nodes, [&](int32_t i) {
    if (IsCarrierSource(net.node[i].state)) mask |= NodeBit(i);
  });
  return mask;
}

// Carrier sense: an interferer of n is a carrier source.
inline bool HearsCarrier(const NODE& n, NodeMask carrier_sources) {
  return (n.interfere_mask & carrier_sources) != 0;
}

// Counts the pair (wanted frame w, interfering frame v) at node a.
void ClassifyCollisionPair(ChannelNetwork& sim, int32_t a, const ONAIR& w, const ONAIR& v,
                           bool repeat);

// Takes the elapsed part of the backoff off at the first busy tick, rounded
// up to a whole slot.
uint64_t FrozenBackoff(uint64_t backoff_timer, uint64_t idle_time, uint64_t deferral);

// The steps of UpdateNodeChannel.

// Two frames or more reach a node that does not send: its reception is lost.
inline bool CollisionStarts(const NODE& n) {
  return n.num_onair >= 2 && n.flag_collision == 0 && !IsTransmitting(n.state);
}

inline bool CollisionEnds(const NODE& n) { return n.flag_collision == 1 && n.num_onair <= 1; }

inline bool FreezesBackoff(const NODE& n) {
  return n.state == STATE_WAIT_DIFS_AND_CW && n.flag_freeze == 0;
}

inline bool SetsEifs(const NODE& n) { return n.flag_rx == 0 && n.nav == 0; }

inline bool FreezeEnds(const NODE& n) { return n.flag_busy == 0 && n.flag_freeze == 1; }

inline void HandleBusyMedium(NODE& n) {
  if (FreezesBackoff(n)) {
    n.flag_freeze = 1;
    const uint64_t deferral = n.flag_eifs == 1 ? EIFS : DIFS;
    n.backoff_timer = FrozenBackoff(n.backoff_timer, n.idle_time, deferral);
  }
  if (SetsEifs(n)) n.flag_eifs = 1;
  n.idle_time = 0;
}

inline CounterMotion QuietCounterMotion(const NODE& n) {
  CounterMotion motion{false, false};
  if (n.flag_collision == 1) return motion;
  if (n.num_onair == 0) {
    motion.idle_counts = n.nav == 0 && n.flag_busy == 0 && CountsIdleTime(n.state);
  } else {
    motion.rx_counts = n.flag_rx == 1;
  }
  return motion;
}

// Without a collision: a free medium clears rx_time, which then stays 0.
inline void AdvanceIdleAndReceptionTime(NODE& n) {
  const CounterMotion motion = QuietCounterMotion(n);
  if (n.num_onair == 0) n.rx_time = 0;
  if (motion.idle_counts) n.idle_time += 1;
  if (motion.rx_counts) n.rx_time += 1;
}

// A collision starts or ends at node a. Out of line, out of the channel
// step's way: the step without one calls nothing.
void ChangeCollision(ChannelNetwork& sim, int32_t a, NodeMask& carrier_sources);

inline void UpdateNodeChannel(ChannelNetwork& sim, int32_t a, NodeMask& carrier_sources) {
  NODE& n = sim.node[a];
  // A collision start and end exclude each other: a start leaves two frames
  // or more on the air, an end needs one at most.
  if (CollisionStarts(n) || CollisionEnds(n)) [[unlikely]] {
    ChangeCollision(sim, a, carrier_sources);
  }
  // The medium is busy exactly while an interferer is a carrier source. A
  // receiver that gives up its ACK leaves the carrier states without a frame
  // leaving the air, so the flag must also fall here, not only when a frame
  // ends; two such receivers would otherwise keep each other busy for ever.
  n.flag_busy = HearsCarrier(n, carrier_sources) ? 1 : 0;
  if (n.flag_busy == 1) HandleBusyMedium(n);
  if (FreezeEnds(n)) n.flag_freeze = 0;
  if (n.flag_collision == 0) AdvanceIdleAndReceptionTime(n);
}

}  // namespace quorlen
