// The tick at which each node may next act.
//
// A node whose state nothing changes only counts: its idle, reception, timer
// and NAV counters move by one per tick until the tick its own horizon ends.
// The schedule keeps that tick per node, so that a tick that changes state
// runs the passes for the nodes it concerns and the quiet stretches need no
// planning over all ten nodes. A node's entry stays right until the node
// acts, another node acts on it (a frame starts or ends in its range, or an
// interferer becomes or stops being a carrier source), or a packet reaches
// its buffer; the event tick reschedules exactly those nodes.
#pragma once

#include <cstdint>

#include "event/quiet_horizon.h"
#include "model/packet.h"

namespace quorlen {

struct ChannelNetwork;

struct NodeSchedule {
  uint64_t due_at[NUM_NODE];       // first tick in which the node may do more than count
  QuietMotion motion[NUM_NODE];    // how its counters move until then
  uint32_t reach[NUM_NODE];        // the node and every node its frames reach or disturb
  uint32_t interferers[NUM_NODE];  // the nodes that sense it as carrier
  uint32_t carrier_sources;        // the nodes in a carrier source state
  uint64_t event_ticks = 0;        // ticks run through the event-local passes
};

// Sets up the reach of every node from its neighbour lists and schedules all
// nodes from the state at g_sim_time.
void InitSchedule(NodeSchedule& s, const ChannelNetwork& sim);

// Schedules the nodes of the mask `nodes` anew from the state at g_sim_time;
// s.carrier_sources must be those of that state.
void Reschedule(NodeSchedule& s, const ChannelNetwork& sim, uint32_t nodes);

// The earliest tick at which some node may act.
uint64_t EarliestDue(const NodeSchedule& s);

// The nodes that may act at tick t.
uint32_t NodesDueAt(const NodeSchedule& s, uint64_t t);

// Every node that senses one of `nodes` as carrier.
uint32_t InterferersOf(const NodeSchedule& s, uint32_t nodes);

// Calls visit(i) for every node i of the mask, in index order.
template <typename Visit>
void ForEachNode(uint32_t nodes, Visit visit) {
  for (; nodes != 0; nodes &= nodes - 1) visit(static_cast<int32_t>(__builtin_ctz(nodes)));
}

}  // namespace quorlen
