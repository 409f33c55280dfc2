// Binary exponential backoff, the state timer, the NAV and the return to
// contention.
#pragma once

#include "model/packet.h"

namespace quorlen {

struct NODE;
struct Network;

// The default contention windows; a run may set others.
constexpr int32_t CW_MIN = 15;
constexpr int32_t CW_MAX = 1023;

// Why a node returns to contention.
enum ResetMode : int32_t {
  RESET_DONE = 0,       // the head packet left the buffer (acknowledged or dropped)
  RESET_FAILED = 1,     // an attempt failed; the head packet is retried
  RESET_ABORT = 2,      // a wait was abandoned or a NAV expired
  RESET_COLLISION = 3,  // a collision at the node ended with no NAV set
};

// Returns node i to contention (or idle with an empty buffer). RESET_DONE and
// RESET_FAILED draw a new backoff; RESET_ABORT and RESET_COLLISION resume the
// one the node had. RESET_DONE, and the two others when they take an idle or
// receiving node into contention, stamp the head packet's hol_time. A value
// outside the enumerators leaves the node untouched.
void ResetNode(Network& sim, int32_t i, ResetMode mode);

// Stamps the tick at which the head packet became head with no retry
// (hol_time), inside the statistics window only.
void StampHeadOfLine(Network& sim, int32_t i);

// Draws backoff in 0..cw and loads backoff_timer with it.
void DrawBackoff(Network& sim, int32_t i);

// One tick of every node's state timer.
void DecrementTimerAll(Network& sim);

// One tick of every node's NAV; a NAV that runs out resets its node.
void DecrementNavAll(Network& sim);

// The same for one node.
void DecrementTimer(NODE& n);
void DecrementNav(Network& sim, int32_t i);

// Ticks until DecrementNav resets the node: a NAV ends in the tick it reaches 0.
uint64_t TicksUntilNavEnds(const NODE& n);

}  // namespace quorlen
