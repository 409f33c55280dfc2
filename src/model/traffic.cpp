/*
 * Brings packets into the network and keeps the books of the transmit buffers. A successful trial
 * draws a flow, whose packet is appended to the source's buffer or, when that is full, dropped. A
 * buffer's state is split between NODE (fill, head receiver, mask of next hops) and NodeQueue
 * (packets, count per next hop), so adding and removing must update both. Packets arrive at any
 * time, but the statistics change only inside the window.
 */
#include "model/traffic.h"

#include "model/network.h"
#include "model/topology.h"
#include "timing/frame_timing.h"

namespace quorlen {

void GenePacketAll(Network& sim) { GenePacketAllWithDraw(sim, sim.Uniform(0.0, 1.0)); }

void GenePacketAllWithDraw(Network& sim, double u) {
  // The flow is drawn only on an arrival, so changing this order shifts the random sequence.
  if (IsArrival(sim.plan.num_flow, sim.g_ariv_rate, u)) OfferPacket(sim, DrawFlow(sim));
}

int32_t DrawFlow(Network& sim) {
  const double flows = static_cast<double>(sim.plan.num_flow);
  // With 5 flows, 2.7 rounds to 3 and gives flow 2; each flow owns a stretch of width one.
  return static_cast<int32_t>(RoundHalfAway(sim.Uniform(0.5, flows + 0.5))) - 1;
}

void OfferPacket(Network& sim, int32_t k) {
  // Counted as offered even if the buffer then refuses it.
  const TopologyFlow& flow = sim.plan.flow[k];
  const bool counted = sim.InWindow();
  if (counted) {
    sim.node_stats[flow.src].gene_count += 1;
    sim.flow_counts[k].offered += 1;
  }
  // GenePacket must stay the first operand: behind `counted` it would not run outside the window.
  if (!GenePacket(sim, flow.src, flow.dst) && counted) sim.flow_counts[k].lost += 1;
}

FlowCounters* CountersOfFlow(Network& sim, int32_t src, int32_t dst) {
  const int32_t k = sim.plan.FlowOf(src, dst);
  return k == kNoFlow ? nullptr : &sim.flow_counts[k];
}

bool BufferHasRoom(const NODE& n) { return n.num_buffer <= BUFFER_CAPACITY - 1; }

void AppendToBuffer(NODE& n, NodeQueue& q, const PACKET& p) {
  if (n.num_buffer == 0) n.head_receiver = p.receiver;  // p lands in entry 0
  // The old fill is the index of the new tail, so it is raised afterwards.
  q.buffer.Append(n.num_buffer, p);
  n.num_buffer += 1;
  // A packet without a route has no valid receiver; it is buffered but counted for no next hop.
  if (IsNodeId(p.receiver)) {
    q.num_buffer_next[p.receiver] += 1;
    n.queued_next |= NodeBit(p.receiver);
  }
}

void RemoveHeadPacket(NODE& n, NodeQueue& q, int32_t r) {
  if (n.num_buffer <= 0) return;
  if (IsNodeId(r)) {
    q.num_buffer_next[r] -= 1;
    // The bit stays set while other packets for r wait.
    if (q.num_buffer_next[r] <= 0) n.queued_next &= ~NodeBit(r);
  }
  q.buffer.RemoveHead(n.num_buffer);
  // The last packet stays in entry 0.
  if (n.num_buffer > 1) n.head_receiver = HeadPacket(q).receiver;
  n.num_buffer -= 1;
}

PACKET NewDataPacket(const Network& sim, int32_t src, int32_t dst, int32_t receiver, uint64_t seq,
                     uint64_t gene_id) {
  PACKET p;
  p.type = FRAME_DATA;
  p.length = sim.DAT_LENGTH;
  p.head_time = MH;
  p.src = src;
  p.dst = dst;
  p.sender = src;
  p.receiver = receiver;
  p.seq = seq;
  p.error = 0;
  p.gene_time = sim.g_sim_time;
  p.enqueue_time = sim.g_sim_time;
  p.tx_start_time = 0;
  p.gene_id = gene_id;
  return p;
}

bool GenePacket(Network& sim, int32_t src, int32_t dst) {
  NODE& n = sim.node[src];
  NodeStatistics& stats = sim.node_stats[src];
  if (!BufferHasRoom(n)) {
    if (sim.InWindow()) stats.over_count += 1;
    return false;
  }
  const int32_t receiver = NextHopOf(sim, src, dst, NO_NODE);
  // The sequence number is taken after the room check, so a refused packet leaves no gap.
  AppendToBuffer(n, sim.node_queue[src],
                 NewDataPacket(sim, src, dst, receiver, n.seq_counter++, stats.gene_count));
  return true;
}

void CountBufferAll(Network& sim) {
  if (!sim.InWindow()) return;
  const double window = sim.WindowTicks();
  for (int32_t i = 0; i < sim.plan.num_node; ++i) {
    const NODE& n = sim.node[i];
    if (n.num_buffer == 0) continue;  // the sum only grows, so adding 0.0 changes nothing
    NodeStatistics& stats = sim.node_stats[i];
    stats.ave_buffer = stats.ave_buffer + n.num_buffer / window;
  }
}

}  // namespace quorlen
