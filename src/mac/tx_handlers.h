// Transmit-side handlers of the DCF state machine.
#pragma once

#include <cstdint>

#include "model/wake_up.h"

namespace quorlen {

struct MacNetwork;

// Runs the transmit-side handler of every node, in node order.
void CheckTxEventAll(MacNetwork& sim);

// Runs the transmit-side handler of node i's state.
void CheckTxEvent(MacNetwork& sim, int32_t i);

// The idle time at which a contender's deferral (DIFS, or EIFS while
// flag_eifs is set) and backoff end.
uint64_t BackoffEnd(const NODE& n);
// A contender starts its frame in this tick: no NAV, and its deferral and
// backoff end now.
bool BackoffEnds(const NODE& n);

// Ticks until node n's transmit-side handler acts, as long as nothing but its
// counters' motion changes it.
uint64_t TicksUntilTxEvent(const NODE& n, CounterMotion motion);

// Exits: STATE_WAIT_DIFS_AND_CW once nav is 0 and a packet waits, with the
// backoff the node holds (its idle count starts again).
void TxStateIdle(MacNetwork& sim, int32_t i);
// Exits: STATE_TX_DAT (STATE_TX_RTS for a packet longer than the RTS threshold)
// once idle_time == backoff_timer + DIFS, or + EIFS while flag_eifs is set,
// which it clears. Waits while a NAV runs. A DATA frame sent after DIFS takes
// the X/Y/Z snapshot of every node; one sent after EIFS does not.
void TxStateWaitDifsAndCw(MacNetwork& sim, int32_t i);
// Exits: STATE_WAIT_RX_CTS when the RTS has been sent.
void TxStateTxRts(MacNetwork& sim, int32_t i);
// Exits: STATE_TX_CTS at idle_time == SIFS with no NAV (with a NAV the CTS is
// not sent and the wait goes on); contention with the backoff the node had
// when the timer runs out.
void TxStateWaitTxCts(MacNetwork& sim, int32_t i);
// Exits: STATE_WAIT_RX_DAT when the CTS has been sent.
void TxStateTxCts(MacNetwork& sim, int32_t i);
// Exits: STATE_TX_DAT at idle_time == SIFS with no NAV, without a new
// tx_start_time or snapshot; Timeout (a failed attempt) when the timer runs out.
void TxStateWaitTxDat(MacNetwork& sim, int32_t i);
// Exits: STATE_WAIT_RX_ACK when the DATA frame has been sent, counting it
// inside the window.
void TxStateTxDat(MacNetwork& sim, int32_t i);
// Exits: STATE_TX_ACK at idle_time == SIFS with no NAV; contention with the
// backoff the node had when the timer runs out or a NAV forbids the ACK.
void TxStateWaitTxAck(MacNetwork& sim, int32_t i);
// Exits: contention (or idle) with the backoff the node had, when the ACK has
// been sent.
void TxStateTxAck(MacNetwork& sim, int32_t i);

}  // namespace quorlen
