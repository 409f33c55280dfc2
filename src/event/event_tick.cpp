#include "event/event_tick.h"

#include "channel/channel_network.h"
#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "event/node_schedule.h"
#include "mac/rx_handlers.h"
#include "mac/tx_handlers.h"
#include "model/backoff.h"
#include "model/traffic.h"

namespace quorlen {

namespace {

// A contender whose deferral after DIFS and backoff end now, with no NAV,
// starts its frame in this tick; a DATA frame takes the snapshot of what
// every node is doing.
bool MayTakeSnapshot(const NODE& n) {
  return n.state == STATE_WAIT_DIFS_AND_CW && n.flag_eifs == 0 && BackoffEnds(n);
}

// Moves the counters the transmit-side handlers of the due nodes may read or
// change: those of the due nodes and of the nodes their frames reach, and for
// a snapshot the idle times that move (a NAV that runs stays above 0 while
// its node is quiet). No handler changes what decides whether another node
// takes one.
void CatchUpReadByTxHandlers(ChannelNetwork& sim, NodeSchedule& s, NodeMask due) {
  // A due node is caught up before its snapshot test reads its idle time;
  // the nodes its frames reach follow.
  NodeMask read = 0;
  bool snapshot = false;
  ForEachNode(due, [&](int32_t i) {
    CatchUpNode(s, sim, i);
    read |= s.reach[i];
    snapshot |= MayTakeSnapshot(sim.node[i]);
  });
  CatchUp(s, sim, read & ~due);
  if (snapshot) CatchUp(s, sim, s.idle_counting);
}

// The transmit-side handlers of the due nodes. No transmit-side handler reads
// what another node's frame changes, so the nodes that are not due have
// nothing to do here. Returns the due nodes with every node reached by a
// frame that started or ended.
NodeMask RunTxHandlers(ChannelNetwork& sim, NodeSchedule& s, NodeMask due) {
  CatchUpReadByTxHandlers(sim, s, due);
  NodeMask touched = due;
  ForEachNode(due, [&](int32_t i) {
    const MacState state = sim.node[i].state;
    const uint64_t frame_no = sim.g_no;
    CheckTxEvent(sim, i);
    if (sim.node[i].state != state || sim.g_no != frame_no) touched |= s.reach[i];
  });
  return touched;
}

// The channel pass with its full steps for the nodes of `sensing` only,
// followed by their timer and NAV steps. A node's channel step reads no other
// node's timer, NAV, state or counters (the carrier sources are fixed before
// the pass), so each node catches up, is counted as active or not as the
// handlers left it, and takes its three steps and its same-start count at
// once; its counters have then moved through this tick. The other nodes take
// the quiet step, which their counters catch up on when they are next read; a
// quiet node's NAV is at least 2, so it cannot run out here. Nothing later in the tick changes
// what makes a node a carrier source or active.
struct SensingAfter {
  NodeMask carrier_sources;  // among the nodes of `sensing`, after their steps
  NodeMask settled;          // those whose NAV did not run out after their channel step
};

SensingAfter RunChannelAndTimers(ChannelNetwork& sim, EventBook& book, NodeMask sensing,
                                 NodeMask carrier_sources) {
  NodeSchedule& s = book.schedule;
  const uint64_t next_tick = sim.g_sim_time + 1;
  NodeMask active_before = 0;
  SensingAfter after{0, 0};
  ForEachNode(sensing, [&](int32_t a) {
    CatchUpNode(s, sim, a);
    const NODE& n = sim.node[a];
    if (IsActive(n)) active_before |= NodeBit(a);
    UpdateNodeChannel(sim, a, carrier_sources);
    DecrementTimer(sim.node[a]);
    if (n.nav != 1) after.settled |= NodeBit(a);  // a NAV of 1 runs out now
    DecrementNav(sim, a);
    // Only a frame start flags a same-start pair, at its sender and
    // interferers, all of them touched by the handlers and so sensing. The
    // steps leave the head packet as it is, and the pair counts are integer
    // sums, so the count may come before the end of the channel pass.
    CountSameStart(sim, a);
    s.moved_to[a] = next_tick;
    if (IsCarrierSource(n.state)) after.carrier_sources |= NodeBit(a);
  });
  CountEventTickConcurrency(book.ledger, sim, sensing, active_before);
  return after;
}

}  // namespace

void OpenEventBook(EventBook& book, ChannelNetwork& sim) {
  InitSchedule(book.schedule, sim);
  OpenLedger(book.ledger, sim, book.schedule);
  book.sums.Load(sim);
}

void CloseEventBook(EventBook& book, ChannelNetwork& sim) {
  CatchUpCounters(book, sim);
  CloseLedger(book.ledger, sim);
  book.sums.Store(sim);
}

void CatchUpCounters(EventBook& book, ChannelNetwork& sim) {
  CatchUp(book.schedule, sim, sim.AllNodeMask());
}

void RunEventTick(ChannelNetwork& sim, EventBook& book) {
  int32_t flow = kNoArrival;
  if (IsArrival(sim.plan.num_flow, sim.g_ariv_rate, sim.Uniform(0.0, 1.0))) flow = DrawFlow(sim);
  RunEventTickWithArrival(sim, book, flow);
}

void RunEventTickWithArrival(ChannelNetwork& sim, EventBook& book, int32_t flow) {
  NodeSchedule& s = book.schedule;
  NodeMask due = NodesDueAt(s, sim.g_sim_time);
  if (flow != kNoArrival) {
    OfferPacket(sim, flow);  // the arrival
    due |= NodeBit(sim.plan.flow[flow].src);
  }
  // Only event ticks change states, so the carrier sources are those the
  // last one left.
  const NodeMask carrier_before = s.carrier_sources;
  const NodeMask touched = RunTxHandlers(sim, s, due);             // transmit-side handlers
  ForEachNode(touched, [&](int32_t i) { CheckRxEvent(sim, i); });  // receive-side handlers
  // The handlers change the states of the touched nodes only. A node whose
  // carrier changed concerns every node that senses it.
  const NodeMask carrier = (carrier_before & ~touched) | CarrierSourceMask(sim, touched);
  const NodeMask sensing = touched | InterferersOf(s, carrier ^ carrier_before);
  // carrier sense, collisions, timers, NAV
  const SensingAfter after = RunChannelAndTimers(sim, book, sensing, carrier);
  // The handlers change the buffers of the touched nodes only.
  book.sums.Refresh(sim, touched);  // buffer occupancy average
  sim.g_sim_time += 1;

  // Only the nodes of `sensing` took their full channel steps; the others'
  // NAVs cannot have run out, so their states are as the handlers left them.
  const NodeMask carrier_after = (carrier & ~sensing) | after.carrier_sources;
  s.carrier_sources = carrier_after;
  const NodeMask changed = sensing | InterferersOf(s, carrier_after ^ carrier_before);
  CatchUp(s, sim, changed & ~sensing);  // at the motion they had in the tick just run
  Reschedule(s, sim, changed, after.settled);
  CloseEventTick(book.ledger, sim, s, sensing);  // X/Y/Z time categories
  s.event_ticks += 1;
}

}  // namespace quorlen
