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

// The transmit-side handlers of the due nodes. No transmit-side handler reads
// what another node's frame changes, so the nodes that are not due have
// nothing to do here. Returns the due nodes with every node reached by a
// frame that started or ended.
NodeMask RunTxHandlers(ChannelNetwork& sim, const NodeSchedule& s, NodeMask due) {
  NodeMask touched = due;
  ForEachNode(due, [&](int32_t i) {
    const int32_t state = sim.node[i].state;
    const uint64_t frame_no = sim.g_no;
    CheckTxEvent(sim, i);
    if (sim.node[i].state != state || sim.g_no != frame_no) touched |= s.reach[i];
  });
  return touched;
}

// What the channel pass does to a node it leaves quiet.
void QuietChannelStep(NODE& n, const QuietMotion& m) {
  if (m.idle_counts) n.idle_time += 1;
  if (m.rx_counts) n.rx_time += 1;
}

// The channel pass with its full steps for the nodes of `sensing` only,
// followed by the timer and NAV steps. A node's channel step reads no other
// node's timer, NAV or state (the carrier sources are fixed before the pass),
// so each node takes its three steps at once.
void RunChannelAndTimers(ChannelNetwork& sim, EventBook& book, NodeMask sensing,
                         NodeMask carrier_sources) {
  const NodeSchedule& s = book.schedule;
  CountEventTickConcurrency(book.ledger, sim, sensing);
  ForEachIndex(sim.num_node, [&](int32_t a) {
    NODE& n = sim.node[a];
    if ((sensing >> a) & 1u) {
      UpdateNodeChannel(sim, a, carrier_sources);
    } else {
      QuietChannelStep(n, s.motion[a]);
    }
    DecrementTimer(n);
    DecrementNav(sim, a);  // a quiet node's NAV is at least 2: it cannot run out here
  });
}

// The handlers change the buffers of the touched nodes only.
void AddBufferTick(BufferSums& sums, const ChannelNetwork& sim, NodeMask touched) {
  sums.Refresh(sim, touched);
  sums.AddOneTick();
}

}  // namespace

void OpenEventBook(EventBook& book, ChannelNetwork& sim) {
  InitSchedule(book.schedule, sim);
  OpenLedger(book.ledger, sim, book.schedule);
  book.sums.Load(sim);
}

void CloseEventBook(EventBook& book, ChannelNetwork& sim) {
  CloseLedger(book.ledger, sim);
  book.sums.Store(sim);
}

void RunEventTick(ChannelNetwork& sim, EventBook& book) {
  int32_t flow = kNoArrival;
  if (IsArrival(sim.num_flow, sim.g_ariv_rate, sim.Uniform(0.0, 1.0))) flow = DrawFlow(sim);
  RunEventTickWithArrival(sim, book, flow);
}

void RunEventTickWithArrival(ChannelNetwork& sim, EventBook& book, int32_t flow) {
  NodeSchedule& s = book.schedule;
  NodeMask due = NodesDueAt(s, sim.g_sim_time);
  if (flow != kNoArrival) {
    OfferPacket(sim, flow);  // the arrival
    due |= NodeBit(sim.config.FlowSource(flow));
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
  RunChannelAndTimers(sim, book, sensing, carrier);  // carrier sense, collisions, timers, NAV
  AddBufferTick(book.sums, sim, touched);            // buffer occupancy average
  // Only a frame start flags a same-start pair, at its sender and interferers.
  ForEachNode(touched, [&](int32_t i) { CountSameStart(sim, i); });
  sim.g_sim_time += 1;

  const NodeMask carrier_after = CarrierSourceMask(sim, sim.AllNodeMask());
  s.carrier_sources = carrier_after;
  Reschedule(s, sim, sensing | InterferersOf(s, carrier_after ^ carrier_before));
  CloseEventTick(book.ledger, sim, s, sensing);  // X/Y/Z time categories
  s.event_ticks += 1;
}

}  // namespace quorlen
