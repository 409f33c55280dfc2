// The whole state of one load point: the network with the MAC's and the
// channel's state. Every pass takes the part of it that its layer owns, so
// tests can build a network by hand and points can run side by side.
#pragma once

#include <cstdint>

#include "channel/channel_network.h"
#include "event/event_tick.h"

namespace quorlen {

struct Simulation : ChannelNetwork {
  EventBook events;         // the fast tick loop's bookkeeping
  uint64_t quiet_stop = 0;  // the next tick a quiet stretch must stop at; 0 at the start

  // Allocates the node records with their buffers and logs and the collision
  // tables. Returns false if any allocation fails.
  bool AllocateNetwork();
};

// Clears the per-load counters and every collision record.
void ClearLoadPointCounters(Simulation& sim);

// Sets the arrival rate and mean inter-arrival time for a load in kbit/s.
void SetOfferedLoad(Network& net, int32_t load_kbps);

}  // namespace quorlen
