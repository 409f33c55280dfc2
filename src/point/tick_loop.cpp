#include "point/tick_loop.h"

#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "event/event_tick.h"
#include "mac/rx_handlers.h"
#include "mac/tx_handlers.h"
#include "model/backoff.h"
#include "model/traffic.h"
#include "point/quiet_ticks.h"
#include "point/simulation.h"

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

// Below about one arrival per 1000 ticks (some six ticks in 1000 that
// change state) the ticks have little work of their own beside the draws: a
// thread drawing ran1 ahead then only adds the cost of handing its chunks
// over, and the point runs faster on one thread.
constexpr double kDrawAheadMinArrivalsPerTick = 1e-3;

bool DrawingAheadPays(const Simulation& sim) {
  return ArrivalBound(sim.plan.num_flow, sim.g_ariv_rate) >= kDrawAheadMinArrivalsPerTick;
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

void RunLoadPointTicks(Simulation& sim, TickProgress* progress) {
  const double end = static_cast<double>(sim.config.ticks);
  sim.g_sim_time = 0;
  sim.quiet_stop = 0;
  sim.OpenDraws(sim.config.ran1_draw_thread && DrawingAheadPays(sim));
  if (!sim.config.plain_ticks) OpenEventBook(sim.events, sim);
  while (static_cast<double>(sim.g_sim_time) < end) {
    if (progress != nullptr && IsProgressMark(sim)) progress->TenthReached();
    if (sim.config.plain_ticks) {
      RunTick(sim);
    } else if (!AdvanceQuietTicks(sim)) {
      RunEventTick(sim, sim.events);
    }
  }
  if (!sim.config.plain_ticks) CloseEventBook(sim.events, sim);
  sim.CloseDraws();
}

}  // namespace quorlen
