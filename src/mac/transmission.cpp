/*
 * Starts frames and takes them off the air again. TxPacket puts the sender in its sending state,
 * copies the frame into rx_frame of the connected nodes and appends an entry to the on-air list of
 * the interfering ones. The frame number ties the two ends together: the sender keeps it in
 * tx_frame_no, and RemoveFromAir looks for it in those same lists. A node remembers one number
 * only, so its frame has to leave the air before it starts another.
 */
#include "mac/transmission.h"

#include "mac/mac_network.h"
#include "model/topology.h"

namespace quorlen {

namespace {

// The sender's state and timer while the frame is on the air.
void EnterSendingState(MacNetwork& sim, NODE& n, int32_t kind) {
  switch (kind) {
    case FRAME_RTS:
      n.state = STATE_TX_RTS;
      n.timer = RTS_TIME;
      break;
    case FRAME_CTS:
      n.state = STATE_TX_CTS;
      n.timer = CTS_TIME;
      break;
    case FRAME_DATA:
      n.state = STATE_TX_DAT;
      n.timer = sim.timing.DAT;
      break;
    case FRAME_ACK:
      n.state = STATE_TX_ACK;
      n.timer = ACK;
      break;
  }
}

PACKET BuildControlFrame(const MacNetwork& sim, int32_t i, int32_t kind, int32_t rows) {
  const NodeLinks& links = sim.node_links[i];
  const PACKET& rx_frame = sim.node_air[i].rx_frame;
  PACKET f;
  f.type = kind;
  f.sender = i;
  f.error = 0;
  switch (kind) {
    case FRAME_RTS:
      f.length = RTS_LENGTH;
      f.head_time = RTS_TIME;
      // The next hop is worked out from the head packet's final destination, whereas a CTS or ACK
      // takes its receiver from rx_frame.
      f.receiver = NextHopOf(sim, i, HeadPacket(sim.node_queue[i]).dst, NO_NODE);
      break;
    case FRAME_CTS:
      f.length = CTS_LENGTH;
      f.head_time = CTS_TIME;
      // Answers whoever sent the frame in rx_frame now.
      f.receiver = LookupNeighbour(links, rx_frame.sender, rows);
      break;
    case FRAME_ACK:
      f.length = ACK_LENGTH;
      f.head_time = ACK;
      f.receiver = LookupNeighbour(links, rx_frame.sender, rows);
      break;
  }
  return f;
}

void Deliver(MacNetwork& sim, int32_t i, const PACKET& frame) {
  const NodeLinks& sender = sim.node_links[i];
  for (int32_t k = 0; k < sender.num_connect; ++k) {
    const int32_t id = sender.connect[k];
    NODE& n = sim.node[id];
    // A node in a collision keeps its old rx_frame and flag_rx, yet Register still lists the new
    // frame there if the node is an interferer.
    if (n.flag_collision == 1) continue;
    sim.node_air[id].rx_frame = frame;
    n.flag_rx = 1;
  }
}

void Register(MacNetwork& sim, int32_t i, const PACKET& frame, int32_t kind) {
  const ONAIR entry{kind, frame.receiver, frame.sender, 0, sim.g_no, sim.g_sim_time};
  const NodeLinks& sender = sim.node_links[i];
  for (int32_t k = 0; k < sender.num_interfere; ++k) {
    const int32_t id = sender.interfere[k];
    NODE& n = sim.node[id];
    // num_onair is both the length of the list and the index of its next free slot.
    sim.node_air[id].onair[n.num_onair] = entry;
    n.num_onair += 1;
  }
}

// Two DATA frames whose head packets were stamped in the same tick started
// together; both senders are flagged.
void MarkConcurrentStart(MacNetwork& sim, int32_t i) {
  const uint64_t start = HeadPacket(sim.node_queue[i]).tx_start_time;
  const NodeLinks& links = sim.node_links[i];
  for (int32_t k = 0; k < links.num_interfere; ++k) {
    const int32_t id = links.interfere[k];
    if (HeadPacket(sim.node_queue[id]).tx_start_time == start) {
      sim.node[i].flag_concurrent = 1;
      sim.node[id].flag_concurrent = 1;
    }
  }
}

void AdvanceFrameNumber(MacNetwork& sim) {
  sim.g_no += 1;
  if (sim.g_no == ~uint64_t{0}) sim.g_no = 0;  // all ones marks an empty entry
}

}  // namespace

void TxPacket(MacNetwork& sim, int32_t i, int32_t kind) {
  if (kind < FRAME_RTS || kind > FRAME_ACK) return;
  NODE& n = sim.node[i];
  EnterSendingState(sim, n, kind);
  // A DATA frame is the head packet itself, which nothing below changes; a
  // control frame is built here.
  PACKET control;
  if (kind != FRAME_DATA) control = BuildControlFrame(sim, i, kind, sim.plan.num_node);
  const PACKET& frame = kind == FRAME_DATA ? HeadPacket(sim.node_queue[i]) : control;
  // Must be the number Register writes into the entries, so g_no advances only at the end.
  n.tx_frame_no = sim.g_no;
  // The test also keeps a receiver that is no node id from indexing the counters.
  if (sim.InWindow() && IsNodeId(frame.receiver))
    sim.node_stats[i].air_count_to[frame.receiver] += 1;
  Deliver(sim, i, frame);
  Register(sim, i, frame, kind);
  if (kind == FRAME_DATA) MarkConcurrentStart(sim, i);
  AdvanceFrameNumber(sim);
}

// With num_onair 4 and k 1, entries 2 and 3 move to 1 and 2; the old entry 3 stays behind until
// the count drops. The order of the others is kept.
void ArrangeArray(MacNetwork& sim, int32_t i, ONAIR* list, int32_t k) {
  for (int32_t m = k; m < sim.node[i].num_onair - 1; ++m) list[m] = list[m + 1];
}

void RemoveFromAir(MacNetwork& sim, int32_t i) {
  const NodeLinks& sender = sim.node_links[i];
  const uint64_t frame_no = sim.node[i].tx_frame_no;
  for (int32_t k = 0; k < sender.num_interfere; ++k) {
    const int32_t id = sender.interfere[k];
    NODE& n = sim.node[id];
    ONAIR* onair = sim.node_air[id].onair;
    for (int32_t m = 0; m < n.num_onair; ++m) {
      if (onair[m].frame_no == frame_no) {
        ArrangeArray(sim, id, onair, m);
        break;
      }
    }
    // Follows ArrangeArray, which needs the count from before the removal.
    n.num_onair -= 1;
    n.flag_busy = 0;
  }
}

}  // namespace quorlen
