/*
 * Marks collisions at receiving nodes, sorts overlapping frame pairs into the collision tables and
 * counts the ticks in which nodes are active together. A new collision runs from ChangeCollision
 * through StartCollision to ClassifyCollisionPair, which fills col, and also dp for a frame that
 * had already collided. The pair tables grow only while InWindow holds, whereas the concurrency
 * counters add whatever ticks they are given.
 */
#include "channel/channel_pass.h"

#include "channel/channel_network.h"
#include "model/backoff.h"

namespace quorlen {

// Only idle time beyond the deferral counts down, and the rest is rounded up to whole slots: with
// a slot of 20, timer 100, idle 75 and deferral 50 leave 75, which becomes 80. The excess must not
// exceed the timer, since the unsigned subtraction would wrap.
uint64_t FrozenBackoff(uint64_t backoff_timer, uint64_t idle_time, uint64_t deferral) {
  if (idle_time <= deferral) return backoff_timer;
  const uint64_t left = backoff_timer - (idle_time - deferral);
  const uint64_t slot = SLOTTIME;
  return (left + slot - 1) / slot * slot;
}

namespace {

// Which field of a COLREC a pair of frame types feeds, if any.
uint32_t COLREC::*TypePairField(int32_t wanted, int32_t interferer) {
  const bool w_data = wanted == FRAME_DATA;
  const bool v_data = interferer == FRAME_DATA;
  const bool w_ack = wanted == FRAME_ACK;
  const bool v_ack = interferer == FRAME_ACK;
  // Pairs with any other frame type get no field, so Count raises only their total.
  if (!(w_data || w_ack) || !(v_data || v_ack)) return nullptr;
  if (w_data) return v_data ? &COLREC::dd : &COLREC::da;
  return v_data ? &COLREC::ad : &COLREC::aa;
}

void Count(COLREC& rec, uint32_t COLREC::*field) {
  rec.total += 1;
  if (field != nullptr) rec.*field += 1;
}

COLREC& HiddenSubClass(COLBLOCK& b, const ONAIR& w, const ONAIR& v) {
  if (w.start_time < v.start_time) return b.phy;
  if (v.start_time < w.start_time) return b.pro;
  return b.hcon;
}

// Looks only at the mask of s; the id check comes first so that the shift stays in range.
bool HearsEachOther(const NODE& s, int32_t other) {
  return IsNodeId(other) && ((s.interfere_mask >> other) & 1u) != 0;
}

// Each call adds one to col and one to either con or hid, so their totals stay in step.
void CountInBlock(COLBLOCK& b, bool concurrent, const ONAIR& w, const ONAIR& v,
                  uint32_t COLREC::*field) {
  Count(b.col, field);
  if (concurrent) {
    Count(b.con, field);
  } else {
    Count(b.hid, field);
    Count(HiddenSubClass(b, w, v), field);
  }
}

void StartCollision(ChannelNetwork& sim, int32_t a) {
  NODE& n = sim.node[a];
  ONAIR* onair = sim.node_air[a].onair;
  n.flag_collision = 1;
  n.flag_rx = 0;
  for (int32_t w = 0; w < n.num_onair; ++w) {
    if (onair[w].receiver != a) continue;
    // Read before the mark is set: it keeps air_collided_to at one per frame, while every later
    // collision of that frame still reaches dp.
    const bool repeat = onair[w].collided == 1;
    onair[w].collided = 1;
    const int32_t sender = onair[w].sender;
    if (!repeat && sim.InWindow() && IsNodeId(sender))
      sim.node_stats[sender].air_collided_to[a] += 1;
    // One count per interferer: a wanted frame overlapped by two others adds two to its col total.
    for (int32_t v = 0; v < n.num_onair; ++v) {
      if (v != w) ClassifyCollisionPair(sim, a, onair[w], onair[v], repeat);
    }
  }
}

// HandleBusyMedium changes more than a flag it sets already.
bool BusyMediumChangesNode(const NODE& n) {
  return FreezesBackoff(n) || (SetsEifs(n) && n.flag_eifs == 0) || n.idle_time != 0;
}

}  // namespace

bool ChannelStepChangesNode(const NODE& n, NodeMask carrier_sources) {
  if (CollisionStarts(n) || CollisionEnds(n)) return true;
  const bool busy = HearsCarrier(n, carrier_sources);
  if (busy != (n.flag_busy == 1)) return true;
  // The busy flag stays as it is from here on.
  if (busy ? BusyMediumChangesNode(n) : FreezeEnds(n)) return true;
  return n.flag_collision == 0 && n.num_onair == 0 && n.rx_time != 0;
}

void ChangeCollision(ChannelNetwork& sim, int32_t a, NodeMask& carrier_sources) {
  NODE& n = sim.node[a];
  if (CollisionStarts(n)) StartCollision(sim, a);
  if (CollisionEnds(n)) {
    n.flag_collision = 0;
    // With a NAV still running the node keeps its state and only the flag is cleared.
    if (n.nav == 0) {
      ResetNode(sim, a, RESET_COLLISION);
      carrier_sources &= ~NodeBit(a);  // the reset state is never a carrier source
    }
  }
}

void ClassifyCollisionPair(ChannelNetwork& sim, int32_t a, const ONAIR& w, const ONAIR& v,
                           bool repeat) {
  if (!sim.InWindow()) return;
  const int32_t s = w.sender;
  if (!IsNodeId(s)) return;
  const bool concurrent = HearsEachOther(sim.node[s], v.sender);
  uint32_t COLREC::*field = TypePairField(w.type, v.type);
  CountInBlock(sim.col[s][a], concurrent, w, v, field);
  if (repeat) CountInBlock(sim.dp[s][a], concurrent, w, v, field);
}

void AddConcurrencyTicks(ChannelNetwork& sim, NodeMask active, uint64_t ticks) {
  ForEachNode(active, [&](int32_t x) {
    uint64_t* row = sim.trans_con[x];
    // Ordered pairs including the node itself: nodes 1 and 3 active for 5 ticks add 5 to [1][1],
    // [1][3], [3][1] and [3][3].
    ForEachNode(active, [&](int32_t y) { row[y] += ticks; });
  });
  AddGroupConcurrencyTicks(sim, active, ticks);
}

void AddGroupConcurrencyTicks(ChannelNetwork& sim, NodeMask active, uint64_t ticks) {
  // The two groups keep their nodes on every line; a node that does not
  // exist is never active, so its group never counts.
  constexpr NodeMask kGroup1 = NodeBit(0) | NodeBit(2) | NodeBit(6);
  constexpr NodeMask kGroup2 = kGroup1 | NodeBit(8);
  if ((active & kGroup1) == kGroup1) sim.temp_trans1 += ticks;
  if ((active & kGroup2) == kGroup2) sim.temp_trans2 += ticks;
}

void CountConcurrencyTicks(ChannelNetwork& sim, uint64_t ticks) {
  AddConcurrencyTicks(sim, ActiveMask(sim, sim.AllNodeMask()), ticks);
}

void CheckChannelStateAll(ChannelNetwork& sim) {
  // Counted before the loop, so the tick is credited to the nodes active before any update.
  CountConcurrencyTicks(sim, 1);
  NodeMask carrier_sources = CarrierSourceMask(sim, sim.AllNodeMask());
  for (int32_t a = 0; a < sim.plan.num_node; ++a) UpdateNodeChannel(sim, a, carrier_sources);
}

}  // namespace quorlen
