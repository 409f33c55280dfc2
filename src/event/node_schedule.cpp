#include "event/node_schedule.h"

#include <algorithm>

#include "channel/channel_network.h"
#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "mac/rx_handlers.h"
#include "mac/tx_handlers.h"
#include "model/backoff.h"

namespace quorlen {

namespace {

NodeMask MaskOf(const int32_t* ids, int32_t count) {
  NodeMask mask = 0;
  for (int32_t k = 0; k < count; ++k) {
    // Entries that are not node ids are skipped, as they have no bit to set.
    if (IsNodeId(ids[k])) mask |= NodeBit(ids[k]);
  }
  return mask;
}

// The spans of the near nodes: wide enough that a bound lasts some event
// ticks, narrow enough that few nodes are read at each.
constexpr uint64_t kMaxNearSpan = uint64_t{1} << 24;
constexpr int32_t kFewNearNodes = 4;
constexpr int32_t kManyNearNodes = 24;

// Every node is due at near_until or later: the next bound, a span past the
// least due tick, and the nodes due before it.
void RefillNear(NodeSchedule& s) {
  uint64_t least = kNeverDue;
  for (int32_t i = 0; i < s.num_node; ++i) least = std::min(least, s.due_at[i]);
  // With no node due at all, none is near and the next search looks again.
  const uint64_t until = least + s.near_span;
  s.near_until = least == kNeverDue ? 0 : until < least ? kNeverDue : until;
  // From the last node down, each bit shifted in at the bottom: no shift by
  // a variable count.
  NodeMask near = 0;
  const uint64_t bound = s.near_until;
  for (int32_t i = s.num_node - 1; i >= 0; --i) near = near * 2 + (s.due_at[i] < bound);
  s.near = near;
  const int32_t count = __builtin_popcountll(near);
  if (count > kManyNearNodes && s.near_span > 1) s.near_span /= 2;
  if (count < kFewNearNodes && s.near_span < kMaxNearSpan) s.near_span *= 2;
}

// Every node's due tick read in turn.
uint64_t EarliestDueOfAll(NodeSchedule& s) {
  uint64_t earliest = kNeverDue;
  NodeMask nodes = 0;
  ForEachIndex(s.num_node, [&](int32_t i) {
    const uint64_t due = s.due_at[i];
    if (due < earliest) {
      earliest = due;
      nodes = 0;
    }
    if (due == earliest) nodes |= NodeBit(i);
  });
  s.earliest = earliest;
  s.earliest_nodes = nodes;
  s.earliest_known = true;
  return earliest;
}

}  // namespace

uint64_t NodeQuietTicks(const ChannelNetwork& sim, int32_t i, NodeMask carrier_sources,
                        CounterMotion& motion, bool settled) {
  const NODE& n = sim.node[i];
  motion = QuietCounterMotion(n);
  const bool step_changes = settled ? ChannelStepChangesSettledNode(n, carrier_sources)
                                    : ChannelStepChangesNode(n, carrier_sources);
  if (HasSameStartToCount(n) || step_changes) return 0;
  return std::min(
      {TicksUntilTxEvent(n, motion), TicksUntilRxEvent(sim, n, i, motion), TicksUntilNavEnds(n)});
}

// Flattened: the wake-ups of every step and the tests they share are
// compiled into one body, which the event tick calls for each of its nodes.
[[gnu::flatten]] uint64_t QuietTicksAfterSteps(const ChannelNetwork& sim, int32_t i,
                                               NodeMask carrier_sources, bool nav_ran_out,
                                               CounterMotion& motion) {
  const NODE& n = sim.node[i];
  motion = QuietCounterMotion(n);
  if (nav_ran_out && ChannelStepChangesNode(n, carrier_sources)) return 0;
  return std::min(
      {TicksUntilTxEvent(n, motion), TicksUntilRxEvent(sim, n, i, motion), TicksUntilNavEnds(n)});
}

void InitSchedule(NodeSchedule& s, const ChannelNetwork& sim) {
  s.num_node = sim.plan.num_node;
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    const NodeLinks& n = sim.node_links[i];
    s.reach[i] =
        NodeBit(i) | MaskOf(n.interfere, n.num_interfere) | MaskOf(n.connect, n.num_connect);
    s.interferers[i] = 0;
    for (int32_t j = 0; j < sim.plan.num_node; ++j) {
      if ((sim.node[j].interfere_mask >> i) & 1u) s.interferers[i] |= NodeBit(j);
    }
  }
  s.event_ticks = 0;
  s.near = 0;
  s.near_until = 0;  // no node is near until the first search
  s.near_span = NodeSchedule::kFirstNearSpan;
  MarkMoved(s, sim, sim.AllNodeMask());
  s.carrier_sources = CarrierSourceMask(sim, sim.AllNodeMask());
  Reschedule(s, sim, sim.AllNodeMask());
}

void Reschedule(NodeSchedule& s, const ChannelNetwork& sim, NodeMask nodes, NodeMask settled) {
  const NodeMask carrier_sources = s.carrier_sources;
  const uint64_t now = sim.g_sim_time;
  StartRescheduling(s);
  ForEachNode(nodes, [&](int32_t i) {
    const bool node_settled = ((settled >> i) & 1u) != 0;
    CounterMotion motion;
    const uint64_t quiet = NodeQuietTicks(sim, i, carrier_sources, motion, node_settled);
    SetDue(s, i, now, quiet, motion);
  });
}

uint64_t EarliestDue(NodeSchedule& s) {
  if (s.earliest_known) return s.earliest;
  if (s.num_node <= NodeSchedule::kSearchAllNodes) return EarliestDueOfAll(s);
  if (s.near == 0) RefillNear(s);
  uint64_t earliest = kNeverDue;
  NodeMask nodes = s.near == 0 ? AllNodes(s.num_node) : 0;
  ForEachNode(s.near, [&](int32_t i) {
    const uint64_t due = s.due_at[i];
    if (due < earliest) {
      earliest = due;
      nodes = 0;
    }
    if (due == earliest) nodes |= NodeBit(i);
  });
  s.earliest = earliest;
  s.earliest_nodes = nodes;
  s.earliest_known = true;
  return earliest;
}

// With the cache valid, a tick up to the earliest one needs no scan. Otherwise every node is
// compared, and those with a due tick already past are included too.
NodeMask NodesDueAt(const NodeSchedule& s, uint64_t t) {
  // No node is due before the earliest tick.
  if (s.earliest_known && t <= s.earliest) return t == s.earliest ? s.earliest_nodes : 0;
  NodeMask due = 0;
  ForEachIndex(s.num_node, [&](int32_t i) {
    if (s.due_at[i] <= t) due |= NodeBit(i);
  });
  return due;
}

NodeMask InterferersOf(const NodeSchedule& s, NodeMask nodes) {
  NodeMask mask = 0;
  ForEachNode(nodes, [&](int32_t i) { mask |= s.interferers[i]; });
  return mask;
}

}  // namespace quorlen
