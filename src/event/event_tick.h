// A tick that changes state, run through the passes for the nodes it
// concerns only.
//
// The passes are those of the full tick, in the same order; a node that is
// neither due nor acted on takes the quiet step instead, which leaves it
// exactly where the full passes would: nothing but its idle and reception
// counters move. Nodes are taken in index order in every pass, so that the
// order effects of the full passes (the carrier-source mask of the channel
// pass, the snapshot of a DATA start) stay as they are.
#pragma once

#include <cstdint>

namespace quorlen {

struct ChannelNetwork;
struct NodeSchedule;

// One tick from g_sim_time, arrival trial included; advances g_sim_time and
// reschedules the nodes the tick changed.
void RunEventTick(ChannelNetwork& sim, NodeSchedule& s);

// The same tick when its arrival has already been drawn: a packet on `flow`,
// or none for kNoArrival.
void RunEventTickWithArrival(ChannelNetwork& sim, NodeSchedule& s, int32_t flow);

}  // namespace quorlen
