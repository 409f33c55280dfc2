#include "event/state_ledger.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "channel/channel_network.h"
#include "channel/channel_pass.h"
#include "event/node_schedule.h"

namespace quorlen {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The first tick from `tick` on at which a counter that is `idle` then, and
// grows by one per tick, exceeds DIFS.
uint64_t TickPastDifs(uint64_t tick, uint64_t idle) {
  const uint64_t difs = static_cast<uint64_t>(DIFS);
  return idle > difs ? tick : tick + (difs - idle) + 1;
}

// The active nodes among `nodes` in the quiet ticks from g_sim_time on. A
// contender counting idle time stays active while the idle time read before
// the tick's increment is at most DIFS.
// `active` holds the active nodes among them.
void StartQuietTicks(StateLedger& ledger, const ChannelNetwork& sim, const NodeSchedule& s,
                     NodeMask nodes, NodeMask active) {
  const uint64_t now = sim.g_sim_time;
  ledger.quiet_from = now;
  ledger.quiet_active = (ledger.quiet_active & ~nodes) | active;
  ledger.expiring &= ~nodes;
  ForEachNode(active, [&](int32_t i) {
    const NODE& n = sim.node[i];
    const bool contending = n.state == STATE_WAIT_DIFS_AND_CW && s.motion[i].idle_counts;
    ledger.active_until[i] = contending ? TickPastDifs(now, n.idle_time) : kNever;
    if (contending) ledger.expiring |= NodeBit(i);
  });
}

// Adds the quiet ticks before `end` to the concurrency counts, and leaves in
// quiet_active the nodes still active at `end`.
void CountQuietTicks(StateLedger& ledger, ChannelNetwork& sim, uint64_t end) {
  uint64_t from = ledger.quiet_from;
  NodeMask active = ledger.quiet_active;
  // Only the contenders among the active nodes stop being active by
  // themselves.
  for (;;) {
    ForEachNode(active & ledger.expiring, [&](int32_t i) {
      if (ledger.active_until[i] <= from) active &= ~NodeBit(i);
    });
    if (from >= end) break;
    uint64_t until = end;
    ForEachNode(active & ledger.expiring,
                [&](int32_t i) { until = std::min(until, ledger.active_until[i]); });
    ledger.active_ticks.Add(sim, active, until - from);
    from = until;
  }
  ledger.quiet_from = end;
  ledger.quiet_active = active;
}

// Adds node i's window ticks before `end` that are not counted yet.
void CountNodeTicks(StateLedger& ledger, ChannelNetwork& sim, int32_t i, uint64_t end) {
  const uint64_t warmup = sim.config.warmup;
  const uint64_t from = std::max(ledger.counted_from[i], warmup);
  ledger.counted_from[i] = end;
  if (from >= end) return;
  NodeStatistics& n = sim.node_stats[i];
  const uint64_t split = std::clamp(ledger.past_difs_from[i], from, end);
  // Most nodes never pass DIFS while they count (split is end); a part of
  // no ticks adds nothing.
  if (split > from) CountNodeState(n, ledger.counts[i], split - from);
  if (end > split) CountNodeState(n, ledger.counts_past_difs[i], end - split);
}

// What node i counts from `tick` on in its current state, in which its
// idle_time reads `idle` at that tick.
struct NodeCounting {
  StateCounts counts;
  StateCounts counts_past_difs;
  uint64_t past_difs_from;
};

NodeCounting CountingFrom(const ChannelNetwork& sim, const NodeSchedule& s, int32_t i,
                          uint64_t tick, uint64_t idle) {
  const NODE& n = sim.node[i];
  const PACKET& head = HeadPacket(sim.node_queue[i]);
  NodeCounting c{NodeStateCounts(n, head, i, idle), {}, kNever};
  c.counts_past_difs = c.counts;
  // Only a contender's category reads idle_time.
  if (s.motion[i].idle_counts && IsContendingInsideDifs(n, idle)) {
    c.past_difs_from = TickPastDifs(tick, idle);
    c.counts_past_difs = NodeStateCounts(n, head, i, static_cast<uint64_t>(DIFS) + 1);
  }
  return c;
}

void StartCounting(StateLedger& ledger, int32_t i, uint64_t tick, const NodeCounting& c) {
  ledger.counts[i] = c.counts;
  ledger.counted_from[i] = tick;
  ledger.counts_past_difs[i] = c.counts_past_difs;
  ledger.past_difs_from[i] = c.past_difs_from;
}

// True when node i goes on counting as the ledger has it.
bool CountsAsBefore(const StateLedger& ledger, int32_t i, const NodeCounting& c) {
  return c.counts == ledger.counts[i] && c.counts_past_difs == ledger.counts_past_difs[i] &&
         c.past_difs_from == ledger.past_difs_from[i];
}

}  // namespace

void ActiveTicks::Open(int32_t nodes) {
  tabled_ = nodes <= kMaxTabledNodes;
  run_active_ = 0;
  clock_ = 0;
  const uint32_t size = tabled_ ? 1u << nodes : 0;
  if (size != size_) {
    ticks_ = size == 0 ? nullptr : std::make_unique<uint64_t[]>(size);
    size_ = size;
  } else if (size != 0) {
    std::memset(ticks_.get(), 0, sizeof(uint64_t) * size_);
  }
  const int32_t runs = tabled_ ? 0 : nodes;
  if (runs != nodes_) {
    const size_t pairs = static_cast<size_t>(runs) * static_cast<size_t>(runs);
    pair_ticks_ = runs == 0 ? nullptr : std::make_unique<uint64_t[]>(pairs);
    nodes_ = runs;
  } else if (runs != 0) {
    std::memset(pair_ticks_.get(), 0, sizeof(uint64_t) * static_cast<size_t>(runs * runs));
  }
}

void ActiveTicks::AddToRuns(ChannelNetwork& sim, NodeMask active, uint64_t ticks) {
  if (active != run_active_) ChangeRuns(active);
  clock_ += ticks;
  AddGroupConcurrencyTicks(sim, active, ticks);
}

void ActiveTicks::ChangeRuns(NodeMask active) {
  ForEachNode(run_active_ & ~active, [&](int32_t z) {
    // Each pair with a node whose run ended before is counted already.
    uint64_t* row = &pair_ticks_[static_cast<size_t>(z) * static_cast<size_t>(nodes_)];
    ForEachNode(run_active_, [&](int32_t y) {
      row[y] += clock_ - std::max(run_from_[z], run_from_[y]);
    });
    run_active_ &= ~NodeBit(z);
  });
  ForEachNode(active & ~run_active_, [&](int32_t x) { run_from_[x] = clock_; });
  run_active_ = active;
}

void ActiveTicks::AddPairTicks(ChannelNetwork& sim) {
  for (int32_t z = 0; z < nodes_; ++z) {
    uint64_t* row = &pair_ticks_[static_cast<size_t>(z) * static_cast<size_t>(nodes_)];
    for (int32_t y = 0; y < nodes_; ++y) {
      sim.trans_con[z][y] += row[y];
      if (y != z) sim.trans_con[y][z] += row[y];
      row[y] = 0;
    }
  }
}

void ActiveTicks::Expand(ChannelNetwork& sim) {
  if (!tabled_) {
    ChangeRuns(0);
    AddPairTicks(sim);
  }
  for (uint32_t active = 0; active < size_; ++active) {
    if (ticks_[active] == 0) continue;
    AddConcurrencyTicks(sim, active, ticks_[active]);
    ticks_[active] = 0;
  }
}

void OpenLedger(StateLedger& ledger, ChannelNetwork& sim, const NodeSchedule& s) {
  ledger.active_ticks.Open(sim.plan.num_node);
  ledger.quiet_active = 0;
  ledger.expiring = 0;
  StartQuietTicks(ledger, sim, s, sim.AllNodeMask(), ActiveMask(sim, sim.AllNodeMask()));
  // The categories of a tick read idle_time after the tick's increment.
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    const uint64_t idle = sim.node[i].idle_time + (s.motion[i].idle_counts ? 1 : 0);
    StartCounting(ledger, i, sim.g_sim_time, CountingFrom(sim, s, i, sim.g_sim_time, idle));
  }
}

void CountEventTickConcurrency(StateLedger& ledger, ChannelNetwork& sim, NodeMask changed,
                               NodeMask active) {
  CountQuietTicks(ledger, sim, sim.g_sim_time);
  // The nodes the handlers left alone are active as in a quiet tick.
  ledger.active_ticks.Add(sim, (ledger.quiet_active & ~changed) | active, 1);
}

void CloseEventTick(StateLedger& ledger, ChannelNetwork& sim, const NodeSchedule& s,
                    NodeMask changed, NodeMask active) {
  const uint64_t tick = sim.g_sim_time - 1;
  ForEachNode(changed, [&](int32_t i) {
    const NodeCounting c = CountingFrom(sim, s, i, tick, sim.node[i].idle_time);
    if (CountsAsBefore(ledger, i, c)) return;
    CountNodeTicks(ledger, sim, i, tick);
    StartCounting(ledger, i, tick, c);
  });
  StartQuietTicks(ledger, sim, s, changed, active);
}

void CloseLedger(StateLedger& ledger, ChannelNetwork& sim) {
  const uint64_t end = sim.g_sim_time;
  CountQuietTicks(ledger, sim, end);
  for (int32_t i = 0; i < sim.plan.num_node; ++i) CountNodeTicks(ledger, sim, i, end);
  ledger.active_ticks.Expand(sim);
}

}  // namespace quorlen
