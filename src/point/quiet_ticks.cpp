#include "point/quiet_ticks.h"

#include <algorithm>

#include "channel/channel_pass.h"
#include "channel/state_accounting.h"
#include "event/event_tick.h"
#include "event/node_schedule.h"
#include "model/topology.h"
#include "model/traffic.h"
#include "point/simulation.h"

namespace quorlen {

namespace {

// An arrival changes nothing but the buffer of the flow's source when that
// buffer is full (the packet is refused) or already holds packets for the same
// next hop: no handler reacts, and every test on the buffer keeps its outcome.
bool IsQuietArrival(const Simulation& sim, int32_t k) {
  const int32_t src = sim.plan.flow[k].src;
  const NODE& source = sim.node[src];
  if (!BufferHasRoom(source)) return true;
  if (source.num_buffer < 1) return false;
  const int32_t next = NextHopOf(sim, src, sim.plan.flow[k].dst, NO_NODE);  // as GenePacket
  return !IsNodeId(next) || sim.node_queue[src].num_buffer_next[next] >= 1;
}

// The first tick after t at which the run itself needs a full tick: the start
// of the statistics window, the next progress mark, the end of the load point.
uint64_t NextStop(const Simulation& sim, uint64_t t) {
  uint64_t stop = sim.config.ticks;
  if (t < sim.config.warmup) stop = std::min(stop, sim.config.warmup);
  const uint64_t step = sim.config.ticks / 10;
  return std::min(stop, (t / step + 1) * step);
}

// Ticks before the next stop. The stop stays the same for every tick before
// it, so it is worked out again only once it is reached.
uint64_t ScheduleQuietTicks(Simulation& sim) {
  const uint64_t t = sim.g_sim_time;
  if (t >= sim.quiet_stop) sim.quiet_stop = NextStop(sim, t);
  return sim.quiet_stop - t;
}

// The arrival on flow k drawn in tick `tick` of a quiet stretch. A packet
// that joins a queue that was not empty keeps the tick quiet: it is offered
// and its source's buffer share changes. Any other ends the stretch and is
// left in `flow`. Returns whether the stretch goes on.
__attribute__((always_inline)) inline bool OfferQuietArrival(Simulation& sim, uint64_t tick,
                                                             int32_t k, int32_t& flow) {
  if (!IsQuietArrival(sim, k)) {
    flow = k;
    return false;
  }
  sim.g_sim_time = tick;
  OfferPacket(sim, k);
  sim.events.sums.Refresh(sim, NodeBit(sim.plan.flow[k].src));
  return true;
}

// Draws the arrival trials of up to `horizon` quiet ticks. The draws come
// from the point's chunks: the ticks before the next arrival are found by
// one scan. Returns the number of quiet ticks; `flow` as for
// OfferQuietArrival.
uint64_t DrawQuietStretch(Simulation& sim, uint64_t horizon, int32_t& flow) {
  const uint64_t start = sim.g_sim_time;
  // IsArrival(flows, rate, u) for every draw u, with the product made once.
  const double bound = ArrivalBound(sim.plan.num_flow, sim.g_ariv_rate);
  ChunkedUniforms& draws = sim.draws;
  uint64_t quiet = 0;
  while (quiet < horizon) {
    if (draws.empty()) sim.RefillDraws();
    const size_t scanned = static_cast<size_t>(std::min<uint64_t>(draws.size(), horizon - quiet));
    const size_t without = draws.CountNotBelow(bound, scanned);
    draws.Skip(without);
    quiet += without;
    if (without == scanned) continue;  // no arrival among them
    draws.Skip(1);                     // the arrival's draw
    if (!OfferQuietArrival(sim, start + quiet, DrawFlow(sim), flow)) break;
    ++quiet;
  }
  return quiet;
}

// The same stretch with ran1 drawn on this thread one tick at a time, the
// draw and its test in one loop. A chunk filled first and scanned after
// would add the scan to the generator's own work. The event ticks take their
// draws one at a time from the same generator, so the stream is the one the
// chunks would give.
uint64_t DrawQuietStretchInline(Simulation& sim, uint64_t horizon, int32_t& flow) {
  const uint64_t start = sim.g_sim_time;
  const double bound = ArrivalBound(sim.plan.num_flow, sim.g_ariv_rate);
  const bool steady = IsSteady(sim.rng);
  SteadyStream stream(sim.rng);
  uint64_t quiet = 0;
  while (quiet < horizon) {
    // The common case: ticks without an arrival.
    bool arrival = false;
    for (; quiet < horizon; ++quiet) {
      const double u = steady ? stream.Uniform01() : RandUniformBasic(sim.rng, &sim.rng.idum);
      if (bound > u) {
        arrival = true;
        break;
      }
    }
    if (!arrival) break;
    if (steady) stream.Sync();
    const int32_t k = DrawFlow(sim);
    if (steady) stream.Reload();
    if (!OfferQuietArrival(sim, start + quiet, k, flow)) break;
    ++quiet;
  }
  if (steady) stream.Sync();
  return quiet;
}

// A stretch from the point's chunks, or drawn on this thread.
uint64_t DrawStretch(Simulation& sim, uint64_t horizon, int32_t& flow) {
  sim.events.sums.Refresh(sim, 0);  // the start of the window
  if (sim.draws.IsOpen()) return DrawQuietStretch(sim, horizon, flow);
  return DrawQuietStretchInline(sim, horizon, flow);
}

}  // namespace

bool AdvanceQuietTicks(Simulation& sim) {
  const uint64_t due = EarliestDue(sim.events.schedule);
  if (due <= sim.g_sim_time) return false;
  uint64_t horizon = due - sim.g_sim_time;
  // A node's own event ends the stretch: its tick follows at once.
  const uint64_t schedule = ScheduleQuietTicks(sim);
  const bool event_follows = horizon < schedule;
  horizon = std::min(horizon, schedule);

  const uint64_t start = sim.g_sim_time;
  int32_t flow = kNoArrival;
  // The nodes' counters catch up on the stretch when they are next read.
  sim.g_sim_time = start + DrawStretch(sim, horizon, flow);
  if (flow != kNoArrival) {
    RunEventTickWithArrival(sim, sim.events, flow);
  } else if (event_follows) {
    RunEventTick(sim, sim.events);
  }
  return true;
}

}  // namespace quorlen
