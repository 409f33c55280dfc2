// The per-tick counts of the fast tick loop, kept as durations.
//
// The concurrency count (trans_con and the group counts) and the state
// accounting (queue time and the X/Y/Z categories) add the same values tick
// after tick as long as nothing changes. The ledger keeps what each node
// counts and since when, and the active nodes of the quiet ticks, and adds a
// duration only when it ends: when an event tick changes the node, or at the
// end of the load point. The only change inside a quiet stretch, a contender
// whose idle time passes DIFS, is known in advance and splits the duration.
// The sums are integer sums of the same tick counts, so every counter comes
// out as the full passes leave it.
#pragma once

#include <cstdint>

#include "channel/state_accounting.h"
#include "model/packet.h"

namespace quorlen {

struct ChannelNetwork;
struct NodeSchedule;

struct StateLedger {
  // Concurrency: ticks per mask of active nodes, expanded at the end.
  uint64_t active_ticks[1u << NUM_NODE];
  uint64_t quiet_from;              // first quiet tick not yet in active_ticks
  uint32_t quiet_active;            // the active nodes of those ticks
  uint64_t active_until[NUM_NODE];  // tick from which node i is no longer one of them

  // State accounting, per node: what it counts per window tick and from which
  // tick on it has not been counted yet.
  StateCounts counts[NUM_NODE];
  uint64_t counted_from[NUM_NODE];
  StateCounts counts_past_difs[NUM_NODE];  // what it counts once idle_time passes DIFS
  uint64_t past_difs_from[NUM_NODE];       // the first tick of that
};

// Opens the ledger at g_sim_time 0 for a network whose schedule is set up.
void OpenLedger(StateLedger& ledger, ChannelNetwork& sim, const NodeSchedule& s);

// The concurrency count of the event tick at g_sim_time, made where the full
// channel pass makes it: after the handlers, before the channel steps. The
// handlers have changed the nodes of `changed` at most.
void CountEventTickConcurrency(StateLedger& ledger, ChannelNetwork& sim, uint32_t changed);

// Closes the event tick just run (g_sim_time is the tick after it): the nodes
// of `changed` count from that tick on in their new state, and the quiet
// ticks that follow have the active nodes of the state now. The schedule
// must already hold the nodes' motion.
void CloseEventTick(StateLedger& ledger, ChannelNetwork& sim, const NodeSchedule& s,
                    uint32_t changed);

// Adds every open duration up to g_sim_time and expands the concurrency
// counts into trans_con and the group counts.
void CloseLedger(StateLedger& ledger, ChannelNetwork& sim);

}  // namespace quorlen
