// Receive-side handlers of the contention states and the control-frame waits,
// and the NAV.
#pragma once

#include <cstdint>

#include "model/wake_up.h"

namespace quorlen {

struct NODE;
struct PACKET;
struct MacNetwork;

// Which overheard frame raises the NAV.
enum NavMode : int32_t { NAV_MODE_RTS = 0, NAV_MODE_CTS = 1, NAV_MODE_DAT = 2 };

// Runs the receive-side handler of every node, in node order.
void CheckRxEventAll(MacNetwork& sim);

// Runs the receive-side handler of node i's state. It changes node i and the
// statistics, and one other node: the ACK that completes a hop restamps the
// copies of the packet that the next hop holds (RxStateWaitRxAck).
void CheckRxEvent(MacNetwork& sim, int32_t i);

// Exits: STATE_WAIT_TX_CTS on a complete RTS for the node, STATE_RX_DAT on
// DATA for it, a NAV for any other RTS or DATA and for every CTS; an ACK is
// taken without a NAV. Acts at once on every usable frame but an RTS for the
// node, which it answers only once rx_time reaches the RTS's head_time.
void RxStateIdle(MacNetwork& sim, int32_t i);
// The same as RxStateIdle, once rx_time reaches the frame's head_time.
void RxStateWaitDifsAndCw(MacNetwork& sim, int32_t i);
// Exits: STATE_WAIT_TX_DAT on a complete CTS for the node; Timeout when the
// timer runs out first.
void RxStateWaitRxCts(MacNetwork& sim, int32_t i);
// Exits: STATE_RX_DAT once the header of DATA for the node is in; contention
// with the backoff the node had when the timer runs out first.
void RxStateWaitRxDat(MacNetwork& sim, int32_t i);

// Clears timer, idle_time and rx_time and raises nav to the mode's value; a
// running NAV is never shortened.
void SetNav(MacNetwork& sim, int32_t i, int32_t mode);

// A frame in rx_frame that the node may act on.
bool HasUsableFrame(const NODE& n, const PACKET& rx_frame);

// Marks the frame in rx_frame as handled; a good frame cancels a pending EIFS.
void ConsumeFrame(NODE& n);

// The frame in rx_frame is an RTS addressed to node i.
bool IsRtsFor(const PACKET& rx_frame, int32_t i);

// The head_time of the frame in rx_frame, as rx_time counts it.
uint64_t HeadTime(const PACKET& rx_frame);
// rx_time has reached the head_time of the frame in rx_frame: a control
// frame is complete, the header of a DATA frame is in.
bool HeaderReceived(const NODE& n, const PACKET& rx_frame);
// A usable frame of `type` for node i is in rx_frame and rx_time reads `at`.
bool IsFrameAt(const NODE& n, const PACKET& rx_frame, int32_t i, int32_t type, uint64_t at);
// Ticks until IsFrameAt holds, as long as nothing but the counters' motion
// changes node n.
uint64_t TicksUntilFrameAt(const NODE& n, const PACKET& rx_frame, int32_t i, int32_t type,
                           uint64_t at, CounterMotion motion);

// Ticks until node i's receive-side handler acts, as long as nothing but its
// counters' motion changes it.
uint64_t TicksUntilRxEvent(const MacNetwork& sim, const NODE& n, int32_t i, CounterMotion motion);

}  // namespace quorlen
