// Fast-forwarding over quiet ticks.
//
// Most ticks of a load point change nothing but counters that move by one per
// tick: no handler fires, nothing starts or ends on the air, no NAV runs out.
// Such a stretch is run with only its arrival draws and the buffer-occupancy
// sums tick by tick; everything else advances in bulk at its end. The files
// are the same byte for byte as when every tick runs through the full passes.
#pragma once

#include <cstdint>

namespace quorlen {

struct Simulation;

// How node i's counters move in a quiet tick.
struct QuietMotion {
  bool idle_counts;  // idle_time grows by one per tick
  bool rx_counts;    // rx_time grows by one per tick
};

// The number of ticks from g_sim_time on in which node i is guaranteed to do
// nothing but count, given that no packet arrives and no other node acts.
// Fills `motion` with how its counters move meanwhile.
// `carrier_sources` has bit k set for every node k in a carrier source state.
uint64_t NodeQuietTicks(const Simulation& sim, int32_t i, uint32_t carrier_sources,
                        QuietMotion& motion);

// Runs the quiet ticks that follow from the current state, up to and
// including a tick with an arrival, which it runs through the full passes.
// Returns false, having done nothing, when the current tick is not quiet.
bool AdvanceQuietTicks(Simulation& sim);

}  // namespace quorlen
