#include "mac/delivery.h"

#include <algorithm>

#include "mac/mac_network.h"
#include "mac/rx_handlers.h"
#include "model/backoff.h"
#include "model/topology.h"
#include "model/traffic.h"

namespace quorlen {

namespace {

void LogReception(NODE& n, NodeQueue& q, const PACKET& f) {
  if (n.num_rx_log > RX_LOG_CAPACITY - 1) {
    n.num_rx_log = 0;
    q.rx_log.StartEpoch();
  }
  q.rx_log.Insert(f.src, f.seq);
  n.num_rx_log += 1;
}

void CountAccepted(MacNetwork& sim, NodeStatistics& n, const PACKET& f) {
  if (!sim.InWindow()) return;
  n.rx_count += 1;
  if (IsNodeId(f.sender)) n.rx_count_from[f.sender] += 1;
}

// The packet has reached its final destination i.
void AcceptAtDestination(MacNetwork& sim, int32_t i, const PACKET& f) {
  LogReception(sim.node[i], sim.node_queue[i], f);
  CountAccepted(sim, sim.node_stats[i], f);
  if (!sim.InWindow()) return;
  // The flow is told by the packet's two ends: on the line the flow that
  // ends at i, (i - 1) / 2 at an odd node and F + i / 2 at an even one.
  const int32_t k = sim.plan.FlowOf(f.src, f.dst);
  if (k == kNoFlow) return;
  const uint64_t delay = sim.g_sim_time - f.gene_time;
  sim.ave_delay[k] += delay;
  sim.flow_counts[k].delivered += 1;
  sim.flow_counts[k].delay_sum_ticks += delay;
}

// The packet goes on from node i towards its destination.
void Relay(MacNetwork& sim, int32_t i, const PACKET& f) {
  NODE& n = sim.node[i];
  NodeQueue& q = sim.node_queue[i];
  if (!BufferHasRoom(n)) {
    if (sim.InWindow()) {
      sim.node_stats[i].over_count += 1;
      if (FlowCounters* flow = CountersOfFlow(sim, f.src, f.dst)) flow->lost += 1;
    }
    return;
  }
  PACKET p = f;
  p.sender = i;
  p.receiver = NextHopOf(sim, i, p.dst, p.receiver);
  AppendToBuffer(n, q, p);
  LogReception(n, q, f);
  CountAccepted(sim, sim.node_stats[i], f);
}

void PrepareAck(NODE& n) {
  n.state = STATE_WAIT_TX_ACK;
  n.timer = RESPONSE_TIMEOUT;
  n.flag_rx = 0;
  n.flag_eifs = 0;
}

// The next hop's copy of the acknowledged packet p (the same source and
// sequence number; other sources' packets and the next hop's own are left
// alone) counts its queueing delay there from this moment, whether or not
// p's own delay is counted: else the relay's hop delay would include the
// time the packet queued upstream.
void RestampRelayedCopy(MacNetwork& sim, int32_t r, const PACKET& p) {
  sim.node_queue[r].buffer.ForEachCopy(sim.node[r].num_buffer, p.src, p.seq,
                                       [&](PACKET& copy) { copy.enqueue_time = sim.g_sim_time; });
}

void RecordHopDelay(MacNetwork& sim, NodeStatistics& n, const PACKET& p, int32_t r) {
  if (!sim.InWindow() || sim.g_sim_time - p.hol_time >= sim.DelayAgeLimit()) return;
  n.delay_sum_to[r] += sim.g_sim_time - p.enqueue_time;
}

bool IsAckFor(const NODE& n, const PACKET& rx_frame, int32_t i) {
  return IsFrameAt(n, rx_frame, i, FRAME_ACK, ACK);
}

// A reception that no collision has spoilt.
bool IsReceiving(const NODE& n) { return n.flag_rx == 1 && n.flag_collision == 0; }

uint64_t DataTime(const MacNetwork& sim) { return static_cast<uint64_t>(sim.timing.DAT); }

// The DATA frame a reception started with is complete.
bool ReceptionEnds(const MacNetwork& sim, const NODE& n) {
  return IsReceiving(n) && n.rx_time == DataTime(sim);
}

}  // namespace

[[gnu::noinline]] void RxStateRxDat(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (!ReceptionEnds(sim, n)) return;
  // The frame the reception started with: a frame of a hidden sender that
  // starts in this very tick has replaced rx_frame, but it is not the one
  // received completely.
  const PACKET& f = sim.node_air[i].rx_dat_frame;
  if (sim.InWindow()) sim.node_stats[i].rxsu_count += 1;
  if (sim.node_queue[i].rx_log.Contains(f.src, f.seq)) n.flag_dup = 1;

  if (n.flag_dup == 0) {
    if (f.dst == i) {
      AcceptAtDestination(sim, i, f);
    } else {
      Relay(sim, i, f);
    }
  } else {
    sim.node_stats[i].dis_count += 1;
    n.flag_dup = 0;
  }
  // Duplicates are acknowledged again.
  PrepareAck(n);
}

uint64_t TicksUntilReceptionEnds(const MacNetwork& sim, const NODE& n, CounterMotion motion) {
  return IsReceiving(n) ? TicksUntil(n.rx_time, DataTime(sim), motion.rx_counts) : kNeverDue;
}

[[gnu::noinline]] void RxStateWaitRxAck(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer == 0) {
    Timeout(sim, i);
    return;
  }
  if (!IsAckFor(n, sim.node_air[i].rx_frame, i)) return;

  NodeQueue& q = sim.node_queue[i];
  const PACKET& p = HeadPacket(q);
  const int32_t r = p.receiver;
  if (IsNodeId(r)) {
    RecordHopDelay(sim, sim.node_stats[i], p, r);
    RestampRelayedCopy(sim, r, p);
  }
  RemoveHeadPacket(n, q, r);
  n.retry = 0;
  ResetNode(sim, i, RESET_DONE);
  n.flag_eifs = 0;
}

uint64_t TicksUntilAckWaitEnds(const NODE& n, const PACKET& rx_frame, int32_t i,
                               CounterMotion motion) {
  return std::min(TicksUntilTimerEnds(n),
                  TicksUntilFrameAt(n, rx_frame, i, FRAME_ACK, ACK, motion));
}

void Timeout(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  NodeQueue& q = sim.node_queue[i];
  NodeStatistics& stats = sim.node_stats[i];
  const int32_t r = HeadPacket(q).receiver;
  if (sim.InWindow()) {
    stats.retx_count += 1;
    if (IsNodeId(r)) stats.retx_count_to[r] += 1;
  }
  const int32_t retry_limit = sim.config.retry_limit;
  if (n.retry <= retry_limit - 1) {
    ResetNode(sim, i, RESET_FAILED);
    return;
  }
  if (n.retry == retry_limit) {
    if (sim.InWindow()) {
      stats.drop_count += 1;
      if (IsNodeId(r)) stats.drop_count_to[r] += 1;
      const PACKET& p = HeadPacket(q);
      if (FlowCounters* flow = CountersOfFlow(sim, p.src, p.dst)) flow->dropped += 1;
    }
    RemoveHeadPacket(n, q, r);
    n.retry = 0;
    ResetNode(sim, i, RESET_DONE);
  }
}

}  // namespace quorlen
