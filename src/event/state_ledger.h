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

#include <array>
#include <cstdint>
#include <memory>

#include "channel/state_accounting.h"
#include "model/packet.h"

namespace quorlen {

struct ChannelNetwork;
struct NodeSchedule;

// Ticks per set of active nodes. A short line has a slot for every set and
// expands them into the concurrency counts at the end. On a longer one the
// sets seldom repeat, so the pairs are counted by runs instead: each active
// node keeps the tick it became active, and a pair adds the ticks both were
// active when one of them stops being active. The counts are integer sums of
// the same ticks, so when they are added does not matter.
class ActiveTicks {
 public:
  // Empties the table for a line of `nodes` nodes. Allocates, so it is
  // called at the start of a load point, not in its ticks.
  void Open(int32_t nodes);
  // Adds `ticks` ticks, following those added before, in which the nodes of
  // `active` are the active ones.
  void Add(ChannelNetwork& sim, NodeMask active, uint64_t ticks) {
    if (tabled_) {
      ticks_[active] += ticks;
    } else {
      AddToRuns(sim, active, ticks);
    }
  }
  // Adds the tabled ticks and the open runs to the concurrency counts and
  // empties the table.
  void Expand(ChannelNetwork& sim);

 private:
  static constexpr int32_t kMaxTabledNodes = 12;

  void AddToRuns(ChannelNetwork& sim, NodeMask active, uint64_t ticks);
  // Ends the runs of the nodes that are not in `active` and starts those of
  // the nodes that join it.
  void ChangeRuns(NodeMask active);
  // Adds the pair ticks of the ended runs to the concurrency counts and
  // empties them.
  void AddPairTicks(ChannelNetwork& sim);

  std::unique_ptr<uint64_t[]> ticks_;
  uint32_t size_ = 0;
  bool tabled_ = true;
  // The ticks of the ended runs per pair, in the row of the node whose run
  // ended: row z, entry y, for trans_con[z][y] and trans_con[y][z]. A run
  // that ends writes one row, not a column of trans_con, whose entries lie
  // on a cache line each; the counts are integer sums, added at the end.
  std::unique_ptr<uint64_t[]> pair_ticks_;
  int32_t nodes_ = 0;
  NodeMask run_active_ = 0;         // the active nodes of the open runs
  uint64_t clock_ = 0;              // ticks added so far
  uint64_t run_from_[MAX_NODES]{};  // the clock at which node i's run started
};

struct StateLedger {
  // Concurrency: the runs of equal active sets, added to active_ticks when
  // the set changes.
  ActiveTicks active_ticks;
  NodeMask run_active;  // the active nodes from run_from on
  uint64_t run_from;
  // The contenders among them that stop being active by themselves once
  // their idle time passes DIFS, each at active_until; none of them before
  // the tick `expiry`.
  NodeMask expiring;
  uint64_t expiry;
  uint64_t active_until[MAX_NODES];

  // State accounting. The counters a node's window tick adds to follow from
  // a small key (CountingKey); the few sets of counters the keys have are
  // numbered as classes. Per node, the ledger keeps what the node counts
  // (its classes with the receiver of its head packet, in `counting`) from
  // the window tick `counted_from` on, and adds the run's ticks to the ticks
  // per class when the node's counts change; the counters get them at the
  // end of the point, or when the receiver of the per-receiver ones changes.
  // A contender inside DIFS whose idle time counts changes its counts by
  // itself at past_difs_from. The queued next hops change seldom, and their
  // runs go to q_time_to directly.
  static constexpr int32_t kClasses = 16;
  uint32_t counting[MAX_NODES];
  uint64_t past_difs_from[MAX_NODES];
  uint64_t counted_from[MAX_NODES];
  NodeMask queued_to[MAX_NODES];
  uint64_t queued_from[MAX_NODES];
  uint32_t classes_held[MAX_NODES];  // bit c set while class_ticks[i][c] may be other than 0
  int32_t ticks_receiver[MAX_NODES];  // the receiver of the per-receiver classes' ticks
  std::array<uint64_t, kClasses> class_ticks[MAX_NODES];

  // What node i's counts were last worked out from, so that a node whose
  // inputs stayed the same is known to count as before without working them
  // out again: its key without the DIFS flag, the receiver of its head packet
  // and its queued next hops. A contender on a free medium may pass DIFS with
  // nothing else changed, so its key is kept as one no node has.
  struct CountedInputs {
    uint32_t key;
    int32_t receiver;
    NodeMask queued_next;
  };
  CountedInputs counted_inputs[MAX_NODES];
};

// Opens the ledger at g_sim_time 0 for a network whose schedule is set up.
void OpenLedger(StateLedger& ledger, ChannelNetwork& sim, const NodeSchedule& s);

// The event tick at g_sim_time, in which the nodes of `changed` take their
// steps, before the first of them: the contenders that stopped being active
// in the quiet ticks before it leave the active nodes.
void StartEventTick(StateLedger& ledger, ChannelNetwork& sim, NodeMask changed);

// Node i of `changed` after its steps in the event tick at g_sim_time: it
// counts from this tick on in its state now, its idle time counting in the
// quiet ticks after it as `idle_counts` says. Returns its bit if it is
// active in those quiet ticks.
NodeMask CountAfterSteps(StateLedger& ledger, ChannelNetwork& sim, int32_t i, bool idle_counts);

// The concurrency count of the event tick at g_sim_time and of the quiet
// ticks after it, once its nodes of `changed` took their steps: as the full
// channel pass makes it, after the handlers and before the channel steps,
// with `active_before` the active ones among them as the handlers left them,
// and `active_after` those active after their steps.
void CountEventTickConcurrency(StateLedger& ledger, ChannelNetwork& sim, NodeMask changed,
                               NodeMask active_before, NodeMask active_after);

// Adds every open duration up to g_sim_time and expands the concurrency
// counts into trans_con and the group counts.
void CloseLedger(StateLedger& ledger, ChannelNetwork& sim);

}  // namespace quorlen
