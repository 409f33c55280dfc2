#include "point/tick_loop.h"

#include <cstdint>

#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "event/event_tick.h"
#include "mac/rx_handlers.h"
#include "mac/tx_handlers.h"
#include "model/backoff.h"
#include "model/sweep_settings.h"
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

// Tells `progress` as the loop reaches a tenth of the point. The next tenth
// is kept, so that the loop compares instead of dividing at every stretch.
class ProgressMarks {
 public:
  ProgressMarks(const Simulation& sim, TickProgress* progress)
      : progress_(progress), tenth_(sim.config.ticks / 10),
        next_(progress == nullptr ? UINT64_MAX : tenth_) {}

  void Reach(uint64_t t) {
    if (t < next_) return;
    if (t % tenth_ == 0) progress_->TenthReached();
    next_ = (t / tenth_ + 1) * tenth_;
  }

 private:
  TickProgress* progress_;
  uint64_t tenth_;  // at least 1: a point has at least 10 ticks
  uint64_t next_;   // no tenth in the ticks before it
};

}  // namespace

void RunTick(Simulation& sim) {
  GenePacketAll(sim);  // arrivals
  RunTickAfterArrivals(sim);
}

void RunLoadPointTicks(Simulation& sim, TickProgress* progress) {
  // A point has at most MAX_TICKS ticks, far below 2^53: the tick counts
  // compare as integers exactly as they would as doubles.
  static_assert(MAX_TICKS < (uint64_t{1} << 53));
  const uint64_t end = sim.config.ticks;
  sim.g_sim_time = 0;
  sim.quiet_stop = 0;
  sim.OpenDraws(sim.config.ran1_draw_thread && DrawingAheadPays(sim));
  if (!sim.config.plain_ticks) OpenEventBook(sim.events, sim);
  ProgressMarks marks(sim, progress);
  while (sim.g_sim_time < end) {
    marks.Reach(sim.g_sim_time);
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
