#include "point/tick_loop.h"

#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "point/quiet_ticks.h"
#include "point/simulation.h"
#include "mac/rx_handlers.h"
#include "mac/tx_handlers.h"
#include "model/backoff.h"
#include "model/traffic.h"

namespace quorlen {

namespace {

// Everything of a tick after the arrival trial.
void RunTickAfterArrivals(Simulation& sim) {
  CheckTxEventAll(sim);       // transmit-side handlers
  CheckRxEventAll(sim);       // receive-side handlers
  CheckChannelStateAll(sim);  // carrier sense, backoff freeze, collisions
  DecrementTimerAll(sim);
  DecrementNavAll(sim);
  CountBufferAll(sim);     // buffer occupancy average
  check_flag(sim);         // same-start DATA pairs
  WriteNodeStateAll(sim);  // X/Y/Z time categories
  sim.g_sim_time += 1;
}

bool IsProgressMark(const Simulation& sim) {
  const uint64_t step = sim.config.ticks / 10;
  return sim.g_sim_time != 0 && sim.g_sim_time % step == 0;
}

}  // namespace

void RunTick(Simulation& sim) {
  GenePacketAll(sim);  // arrivals
  RunTickAfterArrivals(sim);
}

void RunTickWithArrival(Simulation& sim, int32_t flow) {
  if (flow != kNoArrival) OfferPacket(sim, flow);  // the arrival, drawn already
  RunTickAfterArrivals(sim);
}

void RunLoadPointTicks(Simulation& sim, TickProgress* progress) {
  const double end = static_cast<double>(sim.config.ticks);
  sim.g_sim_time = 0;
  while (static_cast<double>(sim.g_sim_time) < end) {
    if (progress != nullptr && IsProgressMark(sim)) progress->TenthReached();
    if (!sim.config.plain_ticks && AdvanceQuietTicks(sim)) continue;
    RunTick(sim);
  }
}

}  // namespace quorlen
