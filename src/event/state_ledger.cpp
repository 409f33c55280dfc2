#include "event/state_ledger.h"

#include <algorithm>
#include <array>
#include <bit>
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

// The sets of counters the keys have, each once (no more than
// StateLedger::kClasses of the 512 sets of bits), numbered by the first key
// that has it.
struct CountingClasses {
  std::array<uint16_t, StateLedger::kClasses> counters{};
  std::array<uint8_t, kCountingKeys> of_key{};
  uint32_t per_receiver = 0;  // bit c for each class c with a per-receiver counter
};

constexpr CountingClasses MakeCountingClasses() {
  CountingClasses classes;
  int32_t count = 0;
  for (uint32_t key = 0; key < kCountingKeys; ++key) {
    const uint32_t counters = CountersOfKey(key);
    int32_t c = 0;
    while (c < count && classes.counters[c] != counters) ++c;
    if (c == count) {
      if (count == StateLedger::kClasses) throw "more counter sets than classes";
      classes.counters[c] = static_cast<uint16_t>(counters);
      if ((counters & kPerReceiverCounters) != 0) classes.per_receiver |= 1u << c;
      ++count;
    }
    classes.of_key[key] = static_cast<uint8_t>(c);
  }
  return classes;
}

constexpr CountingClasses kClasses = MakeCountingClasses();

// StateLedger::counting of a node: the class of the counters it counts now,
// the class of those it will count once its idle time passes DIFS, and the
// receiver of its head packet where one of them is kept per receiver (else
// 0, so that a receiver no counter reads changes nothing).
constexpr int32_t kClassBits = std::bit_width(static_cast<uint32_t>(StateLedger::kClasses - 1));
static_assert(StateLedger::kClasses == 1 << kClassBits);
constexpr uint32_t kClassMask = (1u << kClassBits) - 1;
constexpr int32_t kReceiverShift = 2 * kClassBits;
constexpr uint32_t kClassesMask = (1u << kReceiverShift) - 1;

uint32_t ClassNow(uint32_t word) { return word & kClassMask; }
uint32_t ClassPastDifs(uint32_t word) { return (word >> kClassBits) & kClassMask; }
int32_t ReceiverOf(uint32_t word) {
  return static_cast<int32_t>((word >> kReceiverShift) & (MAX_NODES - 1));
}

// What the ledger takes from a CountingKey, in one table: the two classes as
// in the word, and three flags above them.
constexpr uint32_t kEntryInsideDifs = 1u << 16;
constexpr uint32_t kEntryActive = 1u << 17;        // IsActive
constexpr uint32_t kEntryUsesReceiver = 1u << 18;  // a class of the word has a per-receiver counter

constexpr uint32_t LedgerEntryOf(uint32_t key) {
  const uint32_t now = kClasses.of_key[key];
  const uint32_t past = kClasses.of_key[key & ~kKeyInsideDifs];
  const bool inside = (key & kKeyInsideDifs) != 0;
  const bool always_active = (StateBit(StateOfKey(key)) & kAlwaysActiveStates) != 0;
  const bool uses_receiver =
      ((kClasses.per_receiver >> now | kClasses.per_receiver >> past) & 1) != 0;
  return now | past << kClassBits | (inside ? kEntryInsideDifs : 0) |
         (always_active || inside ? kEntryActive : 0) | (uses_receiver ? kEntryUsesReceiver : 0);
}

constexpr std::array<uint32_t, kCountingKeys> MakeLedgerEntries() {
  std::array<uint32_t, kCountingKeys> entries{};
  for (uint32_t key = 0; key < kCountingKeys; ++key) entries[key] = LedgerEntryOf(key);
  return entries;
}

constexpr std::array<uint32_t, kCountingKeys> kLedgerEntries = MakeLedgerEntries();

// Above the receiver in the word: the node's counts change by themselves at
// past_difs_from (else that is never).
constexpr uint32_t kWordPassesDifs = 1u << 31;

// What node i counts from a tick on.
struct NodeCounting {
  uint32_t word;
  NodeMask queued_to;
  uint64_t past_difs_from;
};

bool CountsAsBefore(const StateLedger& ledger, int32_t i, const NodeCounting& c) {
  if (c.word != ledger.counting[i] || c.queued_to != ledger.queued_to[i]) return false;
  return (c.word & kWordPassesDifs) == 0 || c.past_difs_from == ledger.past_difs_from[i];
}

// What node i counts from `tick` on in its current state, in which its
// idle_time reads `idle` at that tick, with its ledger entry.
struct CountingNow {
  NodeCounting counting;
  uint32_t entry;
};

__attribute__((always_inline)) inline CountingNow CountingFrom(const ChannelNetwork& sim,
                                                               int32_t i, bool idle_counts,
                                                               uint64_t tick, uint64_t idle) {
  const NODE& n = sim.node[i];
  const uint32_t key = CountingKeyOfState(n, idle);
  // The head packet matters only to the per-receiver counters.
  uint32_t entry = kLedgerEntries[key | kKeyHasReceiver];
  uint32_t receiver = 0;
  if ((entry & kEntryUsesReceiver) != 0) {
    const int32_t r = n.head_receiver;
    if (IsNodeId(r)) {
      receiver = static_cast<uint32_t>(r) << kReceiverShift;
    } else {
      entry = kLedgerEntries[key];
    }
  }
  CountingNow c{{(entry & kClassesMask) | receiver, QueuedNextHops(n, i), kNever}, entry};
  // Only a contender's category reads idle_time.
  if ((entry & kEntryInsideDifs) != 0 && idle_counts) {
    c.counting.word |= kWordPassesDifs;
    c.counting.past_difs_from = TickPastDifs(tick, idle);
  }
  return c;
}

constexpr uint32_t kNoInputsKey = ~0u;

// Only a contender with neither carrier nor NAV reads its idle time and NAV
// in its key, so any other node whose inputs are those of its last count
// counts as it did then.
StateLedger::CountedInputs InputsOf(const NODE& n) {
  const uint32_t key = CountingKeyOutsideDifs(n);
  const bool may_pass_difs = key == static_cast<uint32_t>(STATE_WAIT_DIFS_AND_CW) ||
                             key == (static_cast<uint32_t>(STATE_WAIT_DIFS_AND_CW) | kKeyQueued);
  return {may_pass_difs ? kNoInputsKey : key, n.head_receiver, n.queued_next};
}

void StartCounting(StateLedger& ledger, const ChannelNetwork& sim, int32_t i, uint64_t tick,
                   const NodeCounting& c) {
  ledger.counting[i] = c.word;
  ledger.past_difs_from[i] = c.past_difs_from;
  ledger.counted_from[i] = WindowTick(sim, tick);
}

// Adds the ticks of node i's per-receiver classes to its counters, at the
// receiver they were counted for.
[[gnu::noinline]] void AddPerReceiverTicks(StateLedger& ledger, ChannelNetwork& sim, int32_t i) {
  const int32_t receiver = ledger.ticks_receiver[i];
  uint32_t held = ledger.classes_held[i];
  for (uint32_t k = held & kClasses.per_receiver; k != 0; k &= k - 1) {
    const int32_t c = __builtin_ctz(k);
    AddToCounters(sim.node_stats[i], kClasses.counters[c], receiver, ledger.class_ticks[i][c]);
    ledger.class_ticks[i][c] = 0;
    held &= ~(1u << c);
  }
  ledger.classes_held[i] = held;
}

// Adds `ticks` window ticks of class c, with `receiver` the receiver of the
// head packet then, to node i's ticks per class. The ticks per receiver are
// kept for one receiver at a time; those of another go to the counters
// first.
__attribute__((always_inline)) inline void AddClassTicks(StateLedger& ledger, ChannelNetwork& sim,
                                                         int32_t i, uint32_t c, int32_t receiver,
                                                         uint64_t ticks) {
  if (((kClasses.per_receiver >> c) & 1) != 0 && receiver != ledger.ticks_receiver[i]) {
    AddPerReceiverTicks(ledger, sim, i);
    ledger.ticks_receiver[i] = receiver;
  }
  ledger.class_ticks[i][c] += ticks;
  ledger.classes_held[i] |= 1u << c;
}

// Ends node i's run of equal counts before `tick`. A contender whose idle
// time passed DIFS in the quiet ticks of the run changed its counts then.
__attribute__((always_inline)) inline void EndRun(StateLedger& ledger, ChannelNetwork& sim,
                                                  int32_t i, uint64_t tick) {
  const uint32_t word = ledger.counting[i];
  const uint64_t end = WindowTick(sim, tick);
  uint64_t from = ledger.counted_from[i];
  uint32_t c = ClassNow(word);
  if (ledger.past_difs_from[i] <= tick) {
    const uint64_t passed = WindowTick(sim, ledger.past_difs_from[i]);
    AddClassTicks(ledger, sim, i, c, ReceiverOf(word), passed - from);
    from = passed;
    c = ClassPastDifs(word);
  }
  AddClassTicks(ledger, sim, i, c, ReceiverOf(word), end - from);
}

// Ends node i's run of equal queued next hops before `tick`.
void EndQueuedRun(StateLedger& ledger, ChannelNetwork& sim, int32_t i, uint64_t tick) {
  const uint64_t end = WindowTick(sim, tick);
  AddToQueuedTo(sim.node_stats[i], ledger.queued_to[i], end - ledger.queued_from[i]);
  ledger.queued_from[i] = end;
}

// Node i counts `c` from `tick` on instead of what the ledger has.
__attribute__((always_inline)) inline void Recount(StateLedger& ledger, ChannelNetwork& sim,
                                                   int32_t i, uint64_t tick,
                                                   const NodeCounting& c) {
  EndRun(ledger, sim, i, tick);
  StartCounting(ledger, sim, i, tick, c);
  if (c.queued_to != ledger.queued_to[i]) {
    EndQueuedRun(ledger, sim, i, tick);
    ledger.queued_to[i] = c.queued_to;
  }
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
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    const NODE& n = sim.node[i];
    const bool idle_counts = s.motion[i].idle_counts;
    if (IsActive(n)) {
      ledger.run_active |= NodeBit(i);
      if (n.state == STATE_WAIT_DIFS_AND_CW && idle_counts) {
        ExpireAt(ledger, i, TickPastDifs(now, n.idle_time));
      }
    }
    // The categories of a tick read idle_time after the tick's increment.
    const NodeCounting c =
        CountingFrom(sim, i, idle_counts, now, n.idle_time + (idle_counts ? 1 : 0)).counting;
    StartCounting(ledger, sim, i, now, c);
    ledger.counted_inputs[i] = InputsOf(n);
    ledger.queued_to[i] = c.queued_to;
    ledger.queued_from[i] = WindowTick(sim, now);
    ledger.classes_held[i] = 0;
    ledger.ticks_receiver[i] = NO_NODE;
    ledger.class_ticks[i].fill(0);
  }
}

void StartEventTick(StateLedger& ledger, ChannelNetwork& sim, NodeMask changed) {
  if (ledger.expiry <= sim.g_sim_time) ExpireBy(ledger, sim, sim.g_sim_time);
  ledger.expiring &= ~changed;
}

NodeMask CountAfterSteps(StateLedger& ledger, ChannelNetwork& sim, int32_t i, bool idle_counts) {
  const NODE& n = sim.node[i];
  StateLedger::CountedInputs& inputs = ledger.counted_inputs[i];
  const uint32_t key = CountingKeyOutsideDifs(n);
  if (key == inputs.key && n.head_receiver == inputs.receiver &&
      n.queued_next == inputs.queued_next) {
    // Not inside DIFS, so active only in an always active state.
    return static_cast<NodeMask>((kLedgerEntries[key] & kEntryActive) != 0) << i;
  }
  inputs = InputsOf(n);
  const uint64_t tick = sim.g_sim_time;
  const CountingNow c = CountingFrom(sim, i, idle_counts, tick, sim.node[i].idle_time);
  // A contender whose idle time counts is active until it passes DIFS. Its
  // activity is read before the next tick's increment of its idle time,
  // one tick after its categories.
  if ((c.counting.word & kWordPassesDifs) != 0) ExpireAt(ledger, i, c.counting.past_difs_from + 1);
  if (!CountsAsBefore(ledger, i, c.counting)) Recount(ledger, sim, i, tick, c.counting);
  return static_cast<NodeMask>((c.entry & kEntryActive) != 0) << i;
}

void CountEventTickConcurrency(StateLedger& ledger, ChannelNetwork& sim, NodeMask changed,
                               NodeMask active_before, NodeMask active_after) {
  const uint64_t now = sim.g_sim_time;
  // The nodes the handlers left alone are active as in a quiet tick.
  const NodeMask active = (ledger.run_active & ~changed) | active_before;
  ChangeActive(ledger, sim, active, now);
  ChangeActive(ledger, sim, (active & ~changed) | active_after, now + 1);
}

void CloseLedger(StateLedger& ledger, ChannelNetwork& sim) {
  const uint64_t end = sim.g_sim_time;
  ExpireBy(ledger, sim, end);
  ledger.active_ticks.Add(sim, ledger.run_active, end - ledger.run_from);
  ledger.run_from = end;
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    EndRun(ledger, sim, i, end);
    EndQueuedRun(ledger, sim, i, end);
    AddPerReceiverTicks(ledger, sim, i);
    for (uint32_t k = ledger.classes_held[i]; k != 0; k &= k - 1) {
      const int32_t c = __builtin_ctz(k);
      AddToCounters(sim.node_stats[i], kClasses.counters[c], NO_NODE, ledger.class_ticks[i][c]);
      ledger.class_ticks[i][c] = 0;
    }
    ledger.classes_held[i] = 0;
  }
  ledger.active_ticks.Expand(sim);
}

}  // namespace quorlen
