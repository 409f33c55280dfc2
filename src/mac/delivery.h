// The fate of a DATA frame at both ends of a hop: reception, duplicate test,
// delivery or relay, the ACK, and retry or drop.
#pragma once

#include <cstdint>

#include "model/wake_up.h"

namespace quorlen {

struct MacNetwork;

// Exits: STATE_WAIT_TX_ACK when the whole DATA frame is in and no collision
// spoilt it: accepted at its destination, relayed (or refused by a full
// buffer, still acknowledged), or discarded as a duplicate and acknowledged
// again.
void RxStateRxDat(MacNetwork& sim, int32_t i);
// Ticks until RxStateRxDat acts on node n.
uint64_t TicksUntilReceptionEnds(const MacNetwork& sim, const NODE& n, CounterMotion motion);
// Exits: contention with a new backoff when the ACK for the node is in (the
// head packet leaves the buffer, its hop delay is counted and the next hop's
// copies restamped); Timeout when the timer runs out first.
void RxStateWaitRxAck(MacNetwork& sim, int32_t i);
// Ticks until RxStateWaitRxAck acts on node n.
uint64_t TicksUntilAckWaitEnds(const NODE& n, const PACKET& rx_frame, int32_t i,
                               CounterMotion motion);
// A failed attempt of the head packet: retry with a doubled window, or drop it
// once it has been retried --retry-limit times (config.retry_limit).
void Timeout(MacNetwork& sim, int32_t i);

}  // namespace quorlen
