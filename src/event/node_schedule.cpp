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
    if (IsNodeId(ids[k])) mask |= NodeBit(ids[k]);
  }
  return mask;
}

constexpr int32_t kGroupNodes = NodeSchedule::kGroupNodes;
constexpr NodeMask kGroupMask = (NodeMask{1} << kGroupNodes) - 1;

// Bit g set for every group g that holds a node of `nodes`.
uint32_t GroupsOf(NodeMask nodes) {
  uint32_t groups = 0;
  for (int32_t g = 0; nodes != 0; ++g, nodes >>= kGroupNodes) {
    if ((nodes & kGroupMask) != 0) groups |= 1u << g;
  }
  return groups;
}

uint64_t EarliestInGroup(const NodeSchedule& s, int32_t g) {
  const int32_t end = std::min(s.num_node, (g + 1) * kGroupNodes);
  uint64_t earliest = kNeverDue;
  for (int32_t i = g * kGroupNodes; i < end; ++i) earliest = std::min(earliest, s.due_at[i]);
  return earliest;
}

NodeMask DueInGroup(const NodeSchedule& s, int32_t g, uint64_t t) {
  const int32_t end = std::min(s.num_node, (g + 1) * kGroupNodes);
  NodeMask due = 0;
  for (int32_t i = g * kGroupNodes; i < end; ++i) {
    if (s.due_at[i] == t) due |= NodeBit(i);
  }
  return due;
}

uint64_t EarliestDueByGroups(NodeSchedule& s) {
  const int32_t groups = (s.num_node + kGroupNodes - 1) / kGroupNodes;
  for (uint32_t stale = s.stale_groups; stale != 0; stale &= stale - 1) {
    const int32_t g = __builtin_ctz(stale);
    if (g < groups) s.group_earliest[g] = EarliestInGroup(s, g);
  }
  s.stale_groups = 0;
  uint64_t earliest = kNeverDue;
  for (int32_t g = 0; g < groups; ++g) earliest = std::min(earliest, s.group_earliest[g]);
  NodeMask nodes = 0;
  for (int32_t g = 0; g < groups; ++g) {
    if (s.group_earliest[g] == earliest) nodes |= DueInGroup(s, g, earliest);
  }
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
  s.idle_counting = 0;
  MarkMoved(s, sim, sim.AllNodeMask());
  s.carrier_sources = CarrierSourceMask(sim, sim.AllNodeMask());
  Reschedule(s, sim, sim.AllNodeMask());
}

void Reschedule(NodeSchedule& s, const ChannelNetwork& sim, NodeMask nodes, NodeMask settled) {
  const NodeMask carrier_sources = s.carrier_sources;
  const uint64_t now = sim.g_sim_time;
  s.earliest_known = false;
  if (s.num_node > 2 * kGroupNodes) s.stale_groups |= GroupsOf(nodes);
  NodeMask idle_counting = s.idle_counting & ~nodes;
  ForEachNode(nodes, [&](int32_t i) {
    const bool node_settled = ((settled >> i) & 1u) != 0;
    const uint64_t quiet = NodeQuietTicks(sim, i, carrier_sources, s.motion[i], node_settled);
    if (s.motion[i].idle_counts) idle_counting |= NodeBit(i);
    s.due_at[i] = quiet >= kNeverDue - now ? kNeverDue : now + quiet;
  });
  s.idle_counting = idle_counting;
}

uint64_t EarliestDue(NodeSchedule& s) {
  if (s.earliest_known) return s.earliest;
  if (s.num_node > 2 * kGroupNodes) return EarliestDueByGroups(s);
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
