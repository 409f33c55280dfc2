// The per-tick model of the shared medium: concurrency counts, collisions and
// their classification, carrier sense, backoff freeze, EIFS, and the idle and
// reception times.
#pragma once

#include <cstdint>

namespace quorlen {

struct NODE;
struct ONAIR;
struct Simulation;

constexpr int32_t NUM_GROUP1 = 3;  // nodes 0, 2, 6
constexpr int32_t NUM_GROUP2 = 4;  // nodes 0, 2, 6, 8

void CheckChannelStateAll(Simulation& sim);

// The concurrency counts (trans_con and the two group counts) of `ticks`
// ticks in which every node keeps its current activity.
void CountConcurrencyTicks(Simulation& sim, uint64_t ticks);

// A node in a DATA exchange of its own, or a contender still inside DIFS with
// a free medium.
bool IsActive(const NODE& n);

// RTS, CTS, DATA or ACK on the air.
bool IsTransmitting(int32_t state);

// Transmitting, or about to answer after SIFS: heard as carrier.
bool IsCarrierSource(int32_t state);

// Counts the pair (wanted frame w, interfering frame v) at node a.
void ClassifyCollisionPair(Simulation& sim, int32_t a, const ONAIR& w, const ONAIR& v,
                           bool repeat);

// Takes the elapsed part of the backoff off at the first busy tick, rounded
// up to a whole slot.
uint64_t FrozenBackoff(uint64_t backoff_timer, uint64_t idle_time, uint64_t deferral);

}  // namespace quorlen
