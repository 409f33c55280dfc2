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

#include "event/buffer_sums.h"
#include "event/node_schedule.h"
#include "event/state_ledger.h"

namespace quorlen {

struct ChannelNetwork;

// The bookkeeping of the fast tick loop: who acts when, the counts kept as
// durations, and the buffer-occupancy sums.
struct EventBook {
  NodeSchedule schedule;
  StateLedger ledger;
  BufferSums sums;
};

// Sets up the schedule, opens the ledger and takes the buffer sums at
// g_sim_time 0.
void OpenEventBook(EventBook& book, ChannelNetwork& sim);

// Adds the open durations of the ledger to the counters and hands the
// buffer sums back to the nodes; the end of the load point's ticks.
void CloseEventBook(EventBook& book, ChannelNetwork& sim);

// Moves every node's idle, reception, timer and NAV counters up to
// g_sim_time. The event ticks move a node's counters only when they read or
// change the node; whoever reads the nodes between ticks calls this first.
void CatchUpCounters(EventBook& book, ChannelNetwork& sim);

// One tick from g_sim_time, arrival trial included; advances g_sim_time and
// reschedules the nodes the tick changed.
void RunEventTick(ChannelNetwork& sim, EventBook& book);

// The same tick when its arrival has already been drawn: a packet on `flow`,
// or none for kNoArrival.
void RunEventTickWithArrival(ChannelNetwork& sim, EventBook& book, int32_t flow);

}  // namespace quorlen
