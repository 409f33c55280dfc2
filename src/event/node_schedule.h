// The tick at which each node may next act.
//
// A node whose state nothing changes only counts: its idle, reception, timer
// and NAV counters move by one per tick until the tick its own horizon ends.
// The schedule keeps that tick per node, so that a tick that changes state
// runs the passes for the nodes it concerns and the quiet stretches need no
// planning over all nodes. Nor do they move the counters: the schedule keeps
// the tick up to which each node's counters have moved and moves them the
// rest of the way, all at once, only when something reads or changes the
// node. A node's entry stays right until the node
// acts, another node acts on it (a frame starts or ends in its range, or an
// interferer becomes or stops being a carrier source), or a packet reaches
// its buffer; the event tick reschedules exactly those nodes.
#pragma once

#include <cstdint>

#include "channel/channel_network.h"
#include "model/packet.h"
#include "model/wake_up.h"

namespace quorlen {

struct NodeSchedule {
  int32_t num_node = 0;
  uint64_t due_at[MAX_NODES];       // first tick in which the node may do more than count
  CounterMotion motion[MAX_NODES];  // how its counters move until then
  uint64_t moved_to[MAX_NODES];     // the tick up to which its counters have moved
  NodeMask reach[MAX_NODES];        // the node and every node its frames reach or disturb
  NodeMask interferers[MAX_NODES];  // the nodes that sense it as carrier
  NodeMask carrier_sources;         // the nodes in a carrier source state
  // On a network of more than kSearchAllNodes nodes the search for the
  // earliest due tick looks only at the nodes due before `near_until`: every
  // other node is due at that tick or later. When none is left, all due ticks
  // are read once to set a new bound a span past the least of them; the span
  // follows how many nodes it takes in. A smaller network reads all its due
  // ticks at each search, which costs less than keeping the near ones.
  static constexpr int32_t kSearchAllNodes = 16;
  NodeMask near = 0;            // the nodes due before near_until
  uint64_t near_until = 0;
  static constexpr uint64_t kFirstNearSpan = 64;  // ticks
  uint64_t near_span = kFirstNearSpan;
  uint64_t earliest = 0;        // the least due_at, while earliest_known
  NodeMask earliest_nodes = 0;  // the nodes due at that tick
  bool earliest_known = false;  // until a node is rescheduled
  uint64_t event_ticks = 0;     // ticks run through the event-local passes
};

// The number of ticks from g_sim_time on in which node i does nothing but
// count, as long as no packet arrives and no other node acts on it: the least
// of the wake-ups of every step of the tick. Fills `motion` with how its
// counters move meanwhile. `carrier_sources` has bit k set for every node k
// in a carrier source state. `settled` says that the node has taken its
// channel step in this tick and its NAV did not run out after it.
uint64_t NodeQuietTicks(const ChannelNetwork& sim, int32_t i, NodeMask carrier_sources,
                        CounterMotion& motion, bool settled = false);

// The same for a node that has just taken the last step of its tick, its
// channel step under `carrier_sources` included; `nav_ran_out` says that its
// NAV ran out after that step. Its same-start flag is counted, and a step it
// took under that mask leaves nothing for the next channel step unless the
// NAV's reset does.
uint64_t QuietTicksAfterSteps(const ChannelNetwork& sim, int32_t i, NodeMask carrier_sources,
                              bool nav_ran_out, CounterMotion& motion);

// Marks the schedule's earliest tick as unknown, before due ticks are
// written.
inline void StartRescheduling(NodeSchedule& s) { s.earliest_known = false; }

// Writes node i's due tick, `quiet` ticks after `from`, and its motion.
inline void SetDue(NodeSchedule& s, int32_t i, uint64_t from, uint64_t quiet,
                   CounterMotion motion) {
  s.motion[i] = motion;
  // A wake-up past the end of the counter never comes.
  uint64_t due = from + quiet;
  if (due < from) due = kNeverDue;
  s.due_at[i] = due;
  if (s.num_node > NodeSchedule::kSearchAllNodes) {
    s.near = (s.near & ~NodeBit(i)) | (NodeMask{due < s.near_until} << i);
  }
}

// Sets up the reach of every node from its neighbour lists and schedules all
// nodes from the state at g_sim_time.
void InitSchedule(NodeSchedule& s, const ChannelNetwork& sim);

// Schedules the nodes of the mask `nodes` anew from the state at g_sim_time;
// s.carrier_sources must be those of that state. The nodes of `settled`
// took their channel step in the tick just run and their NAV did not run out
// after it.
void Reschedule(NodeSchedule& s, const ChannelNetwork& sim, NodeMask nodes,
                NodeMask settled = 0);

// Moves node i's counters up to g_sim_time, as its quiet motion moves them.
inline void CatchUpNode(NodeSchedule& s, ChannelNetwork& sim, int32_t i) {
  const uint64_t now = sim.g_sim_time;
  const uint64_t ticks = now - s.moved_to[i];
  if (ticks == 0) return;
  s.moved_to[i] = now;
  NODE& n = sim.node[i];
  if (s.motion[i].idle_counts) n.idle_time += ticks;
  if (s.motion[i].rx_counts) n.rx_time += ticks;
  if (n.timer > 0) {
    n.timer = static_cast<uint64_t>(n.timer) > ticks ? n.timer - static_cast<int32_t>(ticks) : 0;
  }
  // The horizon ends the tick before a NAV would run out.
  if (n.nav > 0) n.nav -= static_cast<int32_t>(ticks);
}

// The same for the nodes of `nodes`.
inline void CatchUp(NodeSchedule& s, ChannelNetwork& sim, NodeMask nodes) {
  ForEachNode(nodes, [&](int32_t i) { CatchUpNode(s, sim, i); });
}

// The nodes whose motion counts idle time. Only a DATA start's snapshot asks,
// in few event ticks, so the schedule keeps no mask of them.
inline NodeMask IdleCountingNodes(const NodeSchedule& s) {
  NodeMask nodes = 0;
  ForEachIndex(s.num_node, [&](int32_t i) { nodes |= NodeMask{s.motion[i].idle_counts} << i; });
  return nodes;
}

// Marks the counters of `nodes` as moved up to g_sim_time by the full steps.
inline void MarkMoved(NodeSchedule& s, const ChannelNetwork& sim, NodeMask nodes) {
  ForEachNode(nodes, [&](int32_t i) { s.moved_to[i] = sim.g_sim_time; });
}

// The earliest tick at which some node may act. Keeps it with the nodes due
// then until the next rescheduling.
uint64_t EarliestDue(NodeSchedule& s);

// The nodes that may act at tick t.
NodeMask NodesDueAt(const NodeSchedule& s, uint64_t t);

// Every node that senses one of `nodes` as carrier.
NodeMask InterferersOf(const NodeSchedule& s, NodeMask nodes);

}  // namespace quorlen
