// The fate of a DATA frame at both ends of a hop: reception, duplicate test,
// delivery or relay, the ACK, and retry or drop.
#pragma once

#include <cstdint>

namespace quorlen {

struct MacNetwork;

// Exits: STATE_WAIT_TX_ACK when the whole DATA frame is in, duplicates too.
void RxStateRxDat(MacNetwork& sim, int32_t i);
// Exits: contention with a new backoff when the ACK for the node is in;
// Timeout when the timer runs out first.
void RxStateWaitRxAck(MacNetwork& sim, int32_t i);
// A failed attempt of the head packet: retry with a doubled window, or drop it
// once it has been retried RETRY_LIMIT times.
void Timeout(MacNetwork& sim, int32_t i);

}  // namespace quorlen
