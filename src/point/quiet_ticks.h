// Fast-forwarding over quiet ticks.
//
// Most ticks of a load point change nothing but counters that move by one per
// tick: no handler fires, nothing starts or ends on the air, no NAV runs out.
// Such a stretch is run with only its arrival draws tick by tick; everything
// else advances in bulk when it is next read. The files
// are the same byte for byte as when every tick runs through the full passes.
#pragma once

#include <cstdint>

namespace quorlen {

struct Simulation;

// Runs the quiet ticks that follow from the schedule of the nodes, up to and
// including the tick that ends them, which it runs as an event tick.
// Returns false, having done nothing, when some node is due in the current
// tick.
bool AdvanceQuietTicks(Simulation& sim);

}  // namespace quorlen
