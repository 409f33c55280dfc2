// Packet arrivals on the flows and the transmit buffers.
#pragma once

#include "model/packet.h"

namespace quorlen {

struct FlowCounters;
struct NODE;
struct NodeQueue;
struct Network;

constexpr int32_t kNoArrival = -1;  // in place of a flow: no packet arrives

// One arrival trial for the whole network.
void GenePacketAll(Network& sim);

// The arrival trial for an already drawn uniform number u.
void GenePacketAllWithDraw(Network& sim, double u);

// The flow of an arriving packet, 0 to plan.num_flow - 1, drawn uniformly.
int32_t DrawFlow(Network& sim);

// x rounded to the nearest integer, halves away from zero: std::lround for
// every x from 0 up to 2^52, without the library call. x + 0.5 truncated
// would not do: for the largest double below a half the sum rounds up to 1.
// The fraction x - trunc(x) is exact, so comparing it with a half is too.
inline int64_t RoundHalfAway(double x) {
  const int64_t whole = static_cast<int64_t>(x);
  return whole + (x - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// A packet arrives on flow k: it is counted as offered and goes to the
// buffer of the flow's source, or is counted lost to the flow (its index at
// hand, not looked up by the packet's ends) when that buffer is full.
void OfferPacket(Network& sim, int32_t k);

// The per-flow arrival probability per tick of `payload`-byte packets at an
// offered load of `load_kbps`: Mbit/s are bits per tick.
inline double ArrivalProbability(int32_t payload, int32_t load_kbps) {
  return (load_kbps / 1000.0) / (payload * 8.0);
}

// The bound below which a draw brings a packet on one of `flows` flows.
inline double ArrivalBound(int32_t flows, double ariv_rate) {
  return static_cast<double>(flows) * ariv_rate;
}

// True when a draw u brings a packet on one of `flows` flows.
inline bool IsArrival(int32_t flows, double ariv_rate, double u) {
  return ArrivalBound(flows, ariv_rate) > u;
}

// The counters of the flow of packets made at src for dst, or null where no
// flow runs (a packet of no flow is never made).
FlowCounters* CountersOfFlow(Network& sim, int32_t src, int32_t dst);

// The DATA packet that node src makes for dst at this tick: sent first to
// `receiver`, numbered `seq` among src's packets, `gene_id` counting src's
// arrivals.
PACKET NewDataPacket(const Network& sim, int32_t src, int32_t dst, int32_t receiver, uint64_t seq,
                     uint64_t gene_id);

// Appends a new DATA packet from src to dst and returns true, or counts it
// in the source's over_count when the buffer is full and returns false.
bool GenePacket(Network& sim, int32_t src, int32_t dst);

// Adds every buffer's occupancy to its time average.
void CountBufferAll(Network& sim);

// True while the buffer can take one more packet.
bool BufferHasRoom(const NODE& n);

// Appends p at the tail and counts it for its next hop.
void AppendToBuffer(NODE& n, NodeQueue& q, const PACKET& p);

// Removes the head packet, whose next hop is r. An empty buffer stays empty.
void RemoveHeadPacket(NODE& n, NodeQueue& q, int32_t r);

}  // namespace quorlen
