#include "mac/tx_handlers.h"

#include <algorithm>
#include <cstdlib>

#include "mac/delivery.h"
#include "mac/mac_network.h"
#include "mac/transmission.h"
#include "model/backoff.h"
#include "model/wake_up.h"

namespace quorlen {

namespace {

enum SnapshotCategory { SNAPSHOT_X, SNAPSHOT_Y, SNAPSHOT_Z };

// X: the node's own exchange; Y: waiting on a busy medium or serving another
// node's exchange; Z: anything else. The snapshot asks it of every node of
// the network, so the state's bit decides where it can: only an idle or
// contending node reads more than its state.
SnapshotCategory ClassifyForSnapshot(const NODE& n) {
  constexpr uint32_t kOwnExchange = StateBit(STATE_TX_DAT) | StateBit(STATE_WAIT_RX_ACK);
  constexpr uint32_t kServing =
      StateBit(STATE_RX_DAT) | StateBit(STATE_TX_ACK) | StateBit(STATE_WAIT_TX_ACK);
  constexpr uint32_t kWaiting = StateBit(STATE_IDLE) | StateBit(STATE_WAIT_DIFS_AND_CW);
  const uint32_t bit = StateBit(n.state);
  if ((bit & kWaiting) != 0) {
    if (IsContendingInsideDifs(n)) return SNAPSHOT_X;
    return n.flag_busy == 1 ? SNAPSHOT_Y : SNAPSHOT_Z;
  }
  if ((bit & kOwnExchange) != 0) return SNAPSHOT_X;
  return (bit & kServing) != 0 ? SNAPSHOT_Y : SNAPSHOT_Z;
}

// What every node is doing when node i starts a DATA frame after DIFS.
void TakeSnapshot(MacNetwork& sim, int32_t i) {
  for (int32_t j = 0; j < sim.plan.num_node; ++j) {
    switch (ClassifyForSnapshot(sim.node[j])) {
      case SNAPSHOT_X:
        sim.X_count[i][j] += 1;
        break;
      case SNAPSHOT_Y:
        sim.Y_count[i][j] += 1;
        break;
      case SNAPSHOT_Z:
        sim.Z_count[i][j] += 1;
        break;
    }
  }
}

// Shared by the three wait-to-respond states: after SIFS of idle medium the
// reply goes out, unless a NAV forbids it.
bool SifsElapsed(const NODE& n) { return n.idle_time == static_cast<uint64_t>(SIFS); }

// The frame has left the air; the sender waits for the answer to it.
void AwaitAnswer(MacNetwork& sim, int32_t i, MacState wait_state) {
  NODE& n = sim.node[i];
  n.state = wait_state;
  n.timer = RESPONSE_TIMEOUT;
  RemoveFromAir(sim, i);
}

// An idle node contends once a packet waits and no NAV runs.
bool ContentionStarts(const NODE& n) { return n.nav == 0 && n.num_buffer > 0; }

}  // namespace

uint64_t BackoffEnd(const NODE& n) {
  return n.backoff_timer + static_cast<uint64_t>(n.flag_eifs == 1 ? EIFS : DIFS);
}

bool BackoffEnds(const NODE& n) { return n.nav == 0 && n.idle_time == BackoffEnd(n); }

void TxStateIdle(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (!ContentionStarts(n)) return;
  n.state = STATE_WAIT_DIFS_AND_CW;
  n.idle_time = 0;
  StampHeadOfLine(sim, i);
}

void TxStateWaitDifsAndCw(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (!BackoffEnds(n)) return;
  const bool eifs = n.flag_eifs == 1;
  n.idle_time = 0;
  if (eifs) n.flag_eifs = 0;
  PACKET& head = HeadPacket(sim.node_queue[i]);
  if (head.length > sim.config.rts_threshold) {
    TxPacket(sim, i, FRAME_RTS);
    return;
  }
  head.tx_start_time = sim.g_sim_time;
  if (!eifs) TakeSnapshot(sim, i);
  TxPacket(sim, i, FRAME_DATA);
}

void TxStateTxRts(MacNetwork& sim, int32_t i) {
  if (sim.node[i].timer == 0) AwaitAnswer(sim, i, STATE_WAIT_RX_CTS);
}

void TxStateTxCts(MacNetwork& sim, int32_t i) {
  if (sim.node[i].timer == 0) AwaitAnswer(sim, i, STATE_WAIT_RX_DAT);
}

void TxStateTxDat(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer != 0) return;
  if (sim.InWindow()) {
    NodeStatistics& stats = sim.node_stats[i];
    stats.tx_count += 1;
    const int32_t r = HeadPacket(sim.node_queue[i]).receiver;
    if (IsNodeId(r)) stats.tx_count_to[r] += 1;
  }
  AwaitAnswer(sim, i, STATE_WAIT_RX_ACK);
}

void TxStateTxAck(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer != 0) return;
  // No new backoff after an ACK: the node resumes the one it had.
  n.state = n.num_buffer >= 1 ? STATE_WAIT_DIFS_AND_CW : STATE_IDLE;
  if (n.state == STATE_WAIT_DIFS_AND_CW) StampHeadOfLine(sim, i);
  n.timer = 0;
  n.nav = 0;
  n.idle_time = 0;
  n.rx_time = 0;
  RemoveFromAir(sim, i);
}

void TxStateWaitTxCts(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer == 0) ResetNode(sim, i, RESET_ABORT);
  if (!SifsElapsed(n)) return;
  n.idle_time = 0;
  if (n.nav == 0) TxPacket(sim, i, FRAME_CTS);
}

void TxStateWaitTxDat(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer == 0) Timeout(sim, i);
  if (!SifsElapsed(n)) return;
  n.idle_time = 0;
  // Sent without a new tx_start_time and without the snapshot.
  if (n.nav == 0) TxPacket(sim, i, FRAME_DATA);
}

void TxStateWaitTxAck(MacNetwork& sim, int32_t i) {
  NODE& n = sim.node[i];
  if (n.timer == 0) ResetNode(sim, i, RESET_ABORT);
  if (!SifsElapsed(n)) return;
  n.idle_time = 0;
  if (n.nav == 0) {
    TxPacket(sim, i, FRAME_ACK);
  } else {
    ResetNode(sim, i, RESET_ABORT);
  }
}

void CheckTxEvent(MacNetwork& sim, int32_t i) {
  switch (sim.node[i].state) {
    case STATE_IDLE:
      TxStateIdle(sim, i);
      break;
    case STATE_WAIT_DIFS_AND_CW:
      TxStateWaitDifsAndCw(sim, i);
      break;
    case STATE_TX_RTS:
      TxStateTxRts(sim, i);
      break;
    case STATE_WAIT_TX_CTS:
      TxStateWaitTxCts(sim, i);
      break;
    case STATE_TX_CTS:
      TxStateTxCts(sim, i);
      break;
    case STATE_WAIT_TX_DAT:
      TxStateWaitTxDat(sim, i);
      break;
    case STATE_TX_DAT:
      TxStateTxDat(sim, i);
      break;
    case STATE_WAIT_TX_ACK:
      TxStateWaitTxAck(sim, i);
      break;
    case STATE_TX_ACK:
      TxStateTxAck(sim, i);
      break;
    case STATE_WAIT_RX_CTS:
    case STATE_WAIT_RX_DAT:
    case STATE_RX_DAT:
    case STATE_WAIT_RX_ACK:
      break;  // receive-side states
  }
}

uint64_t TicksUntilTxEvent(const NODE& n, CounterMotion motion) {
  switch (n.state) {
    case STATE_IDLE:
      return ContentionStarts(n) ? 0 : kNeverDue;
    case STATE_WAIT_DIFS_AND_CW:
      return n.nav == 0 ? TicksUntil(n.idle_time, BackoffEnd(n), motion.idle_counts) : kNeverDue;
    case STATE_TX_RTS:
    case STATE_TX_CTS:
    case STATE_TX_DAT:
    case STATE_TX_ACK:
      return TicksUntilTimerEnds(n);
    case STATE_WAIT_TX_CTS:
    case STATE_WAIT_TX_DAT:
    case STATE_WAIT_TX_ACK:
      return std::min(TicksUntilTimerEnds(n), TicksUntil(n.idle_time, SIFS, motion.idle_counts));
    case STATE_WAIT_RX_CTS:
    case STATE_WAIT_RX_DAT:
    case STATE_RX_DAT:
    case STATE_WAIT_RX_ACK:
      return kNeverDue;  // receive-side states
  }
  std::abort();  // not a state: every state returns above
}

void CheckTxEventAll(MacNetwork& sim) {
  for (int32_t i = 0; i < sim.plan.num_node; ++i) CheckTxEvent(sim, i);
}

}  // namespace quorlen
