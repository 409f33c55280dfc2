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

// The transmit-side handlers of the due nodes. No transmit-side handler reads
// what another node's frame changes, so the nodes that are not due have
// nothing to do here. Returns the due nodes with every node reached by a
// frame that started or ended.
//
// A due node is caught up before its handler reads it; before the first
// DATA start's snapshot, so are the idle times that move (a NAV that runs
// stays above 0 while its node is quiet). The nodes the frames reach are
// caught up only by the receive-side walk: a frame that starts or ends
// changes their frames on the air and flags, never the counters a catch-up
// moves or the motion it moves them by, and no transmit-side handler reads
// another node's counters but the snapshot's idle times.
NodeMask RunTxHandlers(ChannelNetwork& sim, NodeSchedule& s, NodeMask due) {
  NodeMask touched = due;
  bool idle_times_moved = false;
  ForEachNode(due, [&](int32_t i) {
    CatchUpNode(s, sim, i);
    const NODE& n = sim.node[i];
    if (!idle_times_moved && MayTakeSnapshot(n)) {
      CatchUp(s, sim, IdleCountingNodes(s));
      idle_times_moved = true;
    }
    const MacState state = n.state;
    const uint64_t frame_no = sim.g_no;
    CheckTxEvent(sim, i);
    if (n.state != state || sim.g_no != frame_no) touched |= s.reach[i];
  });
  return touched;
}

// The receive-side handlers of the touched nodes, each caught up first.
// Returns those of them in a carrier source state afterwards: a handler
// changes no other node's state.
NodeMask RunRxHandlers(ChannelNetwork& sim, NodeSchedule& s, NodeMask touched) {
  NodeMask carrier_sources = 0;
  ForEachNode(touched, [&](int32_t i) {
    CatchUpNode(s, sim, i);
    CheckRxEvent(sim, i);
    if (IsCarrierSource(sim.node[i].state)) carrier_sources |= NodeBit(i);
  });
  return carrier_sources;
}

// The channel pass with its full steps for the nodes of `sensing` only,
// followed by their timer and NAV steps. A node's channel step reads no other
// node's timer, NAV, state or counters, and of the carrier sources only
// those fixed before the pass less the nodes before it that a collision's end
// reset, so each node, caught up, is counted as active or not as the
// handlers left it, and takes its three steps and its same-start count at
// once; its counters have then moved through this tick. Such a reset takes
// its node out of the carrier sources for the nodes after it: those that
// sense it join the walk. The other nodes take the quiet step, which their
// counters catch up on when they are next read; a quiet node's NAV is at
// least 2, so it cannot run out here. Nothing later in the tick changes what
// makes a node a carrier source or active, nor any other field of a node of
// the walk, so each is counted by the ledger and scheduled at once from what
// its steps left: under the carrier sources as they stand after its channel
// step, which are the tick's last unless a node after it leaves a carrier
// source state (RunEventTickWithArrival schedules the nodes that sense such a
// node again).
struct SensingAfter {
  NodeMask sensing;          // the nodes of the walk: `sensing` and those that joined it
  NodeMask carrier_sources;  // among them, after their steps
  NodeMask settled;          // those whose NAV did not run out after their channel step
};

SensingAfter RunChannelAndTimers(ChannelNetwork& sim, EventBook& book, NodeMask sensing,
                                 NodeMask touched, NodeMask carrier_sources) {
  NodeSchedule& s = book.schedule;
  const uint64_t next_tick = sim.g_sim_time + 1;
  NodeMask active_before = 0;
  NodeMask active_after = 0;
  SensingAfter after{sensing, 0, 0};
  StartRescheduling(s);
  StartEventTick(book.ledger, sim, sensing);
  // The touched nodes are caught up by the handlers' walks; no step of
  // another node moves what a catch-up reads.
  CatchUp(s, sim, sensing & ~touched);
  for (NodeMask left = sensing; left != 0; left &= left - 1) {
    const int32_t a = __builtin_ctzll(left);
    const NODE& n = sim.node[a];
    if (IsActive(n)) active_before |= NodeBit(a);
    const NodeMask carrier_before_step = carrier_sources;
    UpdateNodeChannel(sim, a, carrier_sources);
    if (carrier_sources != carrier_before_step) [[unlikely]] {
      // Bits above a only: the nodes before it have taken their steps.
      const NodeMask later = s.interferers[a] & ~after.sensing & ~((NodeBit(a) << 1) - 1);
      CatchUp(s, sim, later);
      StartEventTick(book.ledger, sim, later);
      after.sensing |= later;
      left |= later;
    }
    DecrementTimer(sim.node[a]);
    const bool nav_runs_out = n.nav == 1;
    if (!nav_runs_out) after.settled |= NodeBit(a);
    DecrementNav(sim, a);
    // Only a frame start flags a same-start pair, at its sender and
    // interferers, all of them touched by the handlers and so sensing. The
    // steps leave the head packet as it is, and the pair counts are integer
    // sums, so the count may come before the end of the channel pass.
    CountSameStart(sim, a);
    s.moved_to[a] = next_tick;
    if (IsCarrierSource(n.state)) after.carrier_sources |= NodeBit(a);
    CounterMotion motion;
    const uint64_t quiet = QuietTicksAfterSteps(sim, a, carrier_sources, nav_runs_out, motion);
    SetDue(s, a, next_tick, quiet, motion);
    // X/Y/Z time categories, and the activity in the quiet ticks after this one
    active_after |= CountAfterSteps(book.ledger, sim, a, motion.idle_counts);
  }
  CountEventTickConcurrency(book.ledger, sim, after.sensing, active_before, active_after);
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
  const NodeMask touched = RunTxHandlers(sim, s, due);  // transmit-side handlers
  const NodeMask touched_carrier = RunRxHandlers(sim, s, touched);  // receive-side handlers
  // The handlers change the states of the touched nodes only. A node whose
  // carrier changed concerns every node that senses it.
  const NodeMask carrier = (carrier_before & ~touched) | touched_carrier;
  const NodeMask sensing = touched | InterferersOf(s, carrier ^ carrier_before);
  // carrier sense, collisions, timers, NAV; the nodes of the walk scheduled
  const SensingAfter after = RunChannelAndTimers(sim, book, sensing, touched, carrier);
  // The handlers change the buffers of the touched nodes only.
  book.sums.Refresh(sim, touched);  // buffer occupancy average
  sim.g_sim_time += 1;

  // Only the nodes of the walk took their full channel steps; the others'
  // NAVs cannot have run out, so their states are as the handlers left them.
  // The steps only take nodes out of carrier source states; the nodes that
  // sense one that left are scheduled again under the tick's last carrier
  // sources, the others among them caught up first at the motion they had in
  // the tick just run.
  const NodeMask carrier_after = (carrier & ~after.sensing) | after.carrier_sources;
  s.carrier_sources = carrier_after;
  if (carrier_after != carrier) {
    const NodeMask again = InterferersOf(s, carrier ^ carrier_after);
    CatchUp(s, sim, again & ~after.sensing);
    Reschedule(s, sim, again, after.settled);
  }
  s.event_ticks += 1;
}

}  // namespace quorlen
