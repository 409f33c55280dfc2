#include "event/state_ledger.h"

#include <algorithm>
#include <array>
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

// The tick at which a run of counts starts or stops, as the counters take
// it: no tick before the window counts.
uint64_t WindowTick(const ChannelNetwork& sim, uint64_t tick) {
  return std::max(tick, sim.config.warmup);
}

// StateLedger::counting of a node: the counters it counts now and those it
// will count once its idle time passes DIFS, and the receiver of its head
// packet where one of them is kept per receiver (else 0, so that a receiver
// no counter reads changes nothing).
constexpr int32_t kPastShift = 9;
constexpr uint32_t kCountersMask = (1u << kPastShift) - 1;
constexpr int32_t kReceiverShift = 2 * kPastShift;
constexpr uint32_t kCountsMask = (1u << kReceiverShift) - 1;
static_assert(kPerReceiverCounters <= kCountersMask);

uint32_t CountersNow(uint32_t word) { return word & kCountersMask; }
uint32_t CountersPastDifs(uint32_t word) { return (word >> kPastShift) & kCountersMask; }
int32_t ReceiverOf(uint32_t word) { return static_cast<int32_t>(word >> kReceiverShift); }

// What the ledger takes from a CountingKey, in one table: the two sets of
// counters as in the word, and three flags above them.
constexpr uint32_t kEntryInsideDifs = 1u << 24;
constexpr uint32_t kEntryActive = 1u << 25;        // IsActive
constexpr uint32_t kEntryUsesReceiver = 1u << 26;  // a counter of the word is kept per receiver

constexpr uint32_t LedgerEntryOf(uint32_t key) {
  const uint32_t now = CountersOfKey(key);
  const uint32_t past = CountersOfKey(key & ~kKeyInsideDifs);
  const bool inside = (key & kKeyInsideDifs) != 0;
  const bool active = (StateBit(static_cast<MacState>(key & 0xfu)) & kAlwaysActiveStates) != 0 || inside;
  const bool uses_receiver = ((now | past) & kPerReceiverCounters) != 0;
  return now | past << kPastShift | (inside ? kEntryInsideDifs : 0) | (active ? kEntryActive : 0) |
         (uses_receiver ? kEntryUsesReceiver : 0);
}

constexpr std::array<uint32_t, kCountingKeys> MakeLedgerEntries() {
  std::array<uint32_t, kCountingKeys> entries{};
  for (uint32_t key = 0; key < kCountingKeys; ++key) entries[key] = LedgerEntryOf(key);
  return entries;
}

constexpr std::array<uint32_t, kCountingKeys> kLedgerEntries = MakeLedgerEntries();

// What node i counts from a tick on.
struct NodeCounting {
  uint32_t word;
  NodeMask queued_to;
  uint64_t past_difs_from;

  bool operator==(const NodeCounting&) const = default;
};

NodeCounting LedgerCounting(const StateLedger& ledger, int32_t i) {
  return {ledger.counting[i], ledger.queued_to[i], ledger.past_difs_from[i]};
}

// What node i counts from `tick` on in its current state, in which its
// idle_time reads `idle` at that tick, with its ledger entry.
struct CountingNow {
  NodeCounting counting;
  uint32_t entry;
};

__attribute__((always_inline)) inline CountingNow CountingFrom(const ChannelNetwork& sim,
                                                               const NodeSchedule& s, int32_t i,
                                                               uint64_t tick, uint64_t idle) {
  const NODE& n = sim.node[i];
  const uint32_t entry = kLedgerEntries[CountingKey(n, idle)];
  const uint32_t receiver = (entry & kEntryUsesReceiver) != 0
                                ? static_cast<uint32_t>(HeadPacket(n).receiver) << kReceiverShift
                                : 0;
  // Only a contender's category reads idle_time.
  const bool passes_difs = (entry & kEntryInsideDifs) != 0 && s.motion[i].idle_counts;
  return {{(entry & kCountsMask) | receiver, QueuedNextHops(n, i),
           passes_difs ? TickPastDifs(tick, idle) : kNever},
          entry};
}

// Moves node n's category counters from `before` (kept at `from`) to
// `after` (at `to`) at window tick `at`: only those that stop or start.
void SwitchCounters(NODE& n, uint32_t before, int32_t from, uint32_t after, int32_t to,
                    uint64_t at) {
  uint32_t going_on = before & after;
  if (from != to) going_on &= ~kPerReceiverCounters;
  AddToCounters(n, before & ~going_on, from, at);
  AddToCounters(n, after & ~going_on, to, 0 - at);
}

// Node i counts `c` from `tick` on instead of what the ledger has. A
// contender whose idle time passed DIFS in the quiet ticks before changed
// its counts then.
[[gnu::noinline]] void Recount(StateLedger& ledger, ChannelNetwork& sim, int32_t i, uint64_t tick,
                               const NodeCounting& c) {
  NODE& n = sim.node[i];
  const uint32_t word = ledger.counting[i];
  const int32_t receiver = ReceiverOf(word);
  uint32_t counters = CountersNow(word);
  if (ledger.past_difs_from[i] <= tick) {
    const uint32_t past = CountersPastDifs(word);
    SwitchCounters(n, counters, receiver, past, receiver, WindowTick(sim, ledger.past_difs_from[i]));
    counters = past;
  }
  const uint64_t at = WindowTick(sim, tick);
  SwitchCounters(n, counters, receiver, CountersNow(c.word), ReceiverOf(c.word), at);
  const NodeMask queued_to = ledger.queued_to[i];
  AddToQueuedTo(n, queued_to & ~c.queued_to, at);
  AddToQueuedTo(n, c.queued_to & ~queued_to, 0 - at);
  ledger.counting[i] = c.word;
  ledger.queued_to[i] = c.queued_to;
  ledger.past_difs_from[i] = c.past_difs_from;
}

// The active nodes are `active` from `tick` on.
void ChangeActive(StateLedger& ledger, ChannelNetwork& sim, NodeMask active, uint64_t tick) {
  if (active == ledger.run_active) return;
  ledger.active_ticks.Add(sim, ledger.run_active, tick - ledger.run_from);
  ledger.run_active = active;
  ledger.run_from = tick;
}

// Contender i stops being active at tick `until`, when its idle time passes
// DIFS.
void ExpireAt(StateLedger& ledger, int32_t i, uint64_t until) {
  ledger.active_until[i] = until;
  ledger.expiring |= NodeBit(i);
  ledger.expiry = std::min(ledger.expiry, until);
}

// Takes out of the active nodes the contenders whose idle time has passed
// DIFS by `tick`, each from the tick it did.
[[gnu::noinline]] void ExpireBy(StateLedger& ledger, ChannelNetwork& sim, uint64_t tick) {
  while (ledger.expiry <= tick) {
    const uint64_t at = ledger.expiry;
    NodeMask expired = 0;
    uint64_t next = kNever;
    ForEachNode(ledger.expiring, [&](int32_t i) {
      if (ledger.active_until[i] <= at) {
        expired |= NodeBit(i);
      } else {
        next = std::min(next, ledger.active_until[i]);
      }
    });
    ledger.expiring &= ~expired;
    ledger.expiry = next;
    ChangeActive(ledger, sim, ledger.run_active & ~expired, at);
  }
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
  const uint64_t now = sim.g_sim_time;
  ledger.active_ticks.Open(sim.plan.num_node);
  ledger.run_active = 0;
  ledger.run_from = now;
  ledger.expiring = 0;
  ledger.expiry = kNever;
  const uint64_t at = WindowTick(sim, now);
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    NODE& n = sim.node[i];
    const bool idle_counts = s.motion[i].idle_counts;
    if (IsActive(n)) {
      ledger.run_active |= NodeBit(i);
      if (n.state == STATE_WAIT_DIFS_AND_CW && idle_counts) {
        ExpireAt(ledger, i, TickPastDifs(now, n.idle_time));
      }
    }
    // The categories of a tick read idle_time after the tick's increment.
    const NodeCounting c =
        CountingFrom(sim, s, i, now, n.idle_time + (idle_counts ? 1 : 0)).counting;
    AddToCounters(n, CountersNow(c.word), ReceiverOf(c.word), 0 - at);
    AddToQueuedTo(n, c.queued_to, 0 - at);
    ledger.counting[i] = c.word;
    ledger.queued_to[i] = c.queued_to;
    ledger.past_difs_from[i] = c.past_difs_from;
  }
}

void CountEventTickConcurrency(StateLedger& ledger, ChannelNetwork& sim, NodeMask changed,
                               NodeMask active) {
  const uint64_t now = sim.g_sim_time;
  if (ledger.expiry <= now) ExpireBy(ledger, sim, now);
  // The nodes the handlers left alone are active as in a quiet tick.
  ChangeActive(ledger, sim, (ledger.run_active & ~changed) | active, now);
}

void CloseEventTick(StateLedger& ledger, ChannelNetwork& sim, const NodeSchedule& s,
                    NodeMask changed) {
  const uint64_t tick = sim.g_sim_time - 1;
  NodeMask active = 0;
  ledger.expiring &= ~changed;
  ForEachNode(changed, [&](int32_t i) {
    const CountingNow c = CountingFrom(sim, s, i, tick, sim.node[i].idle_time);
    if ((c.entry & kEntryActive) != 0) {
      active |= NodeBit(i);
      // A contender's activity is read before the next tick's increment of
      // its idle time, one tick after its categories.
      if (c.counting.past_difs_from != kNever) ExpireAt(ledger, i, c.counting.past_difs_from + 1);
    }
    if (!(c.counting == LedgerCounting(ledger, i))) Recount(ledger, sim, i, tick, c.counting);
  });
  ChangeActive(ledger, sim, (ledger.run_active & ~changed) | active, sim.g_sim_time);
}

void CloseLedger(StateLedger& ledger, ChannelNetwork& sim) {
  const uint64_t end = sim.g_sim_time;
  ExpireBy(ledger, sim, end);
  ledger.active_ticks.Add(sim, ledger.run_active, end - ledger.run_from);
  ledger.run_from = end;
  const uint64_t at = WindowTick(sim, end);
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    NODE& n = sim.node[i];
    uint32_t counters = CountersNow(ledger.counting[i]);
    const int32_t receiver = ReceiverOf(ledger.counting[i]);
    if (ledger.past_difs_from[i] <= end) {
      const uint32_t past = CountersPastDifs(ledger.counting[i]);
      SwitchCounters(n, counters, receiver, past, receiver, WindowTick(sim, ledger.past_difs_from[i]));
      counters = past;
    }
    AddToCounters(n, counters, receiver, at);
    AddToQueuedTo(n, ledger.queued_to[i], at);
  }
  ledger.active_ticks.Expand(sim);
}

}  // namespace quorlen
