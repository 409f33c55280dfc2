// The two passes that close every tick: same-start DATA pairs, and the time
// categories X, Y and Z with the queueing time.
#pragma once

#include <cstdint>

namespace quorlen {

struct ChannelNetwork;

// Counts, for each sender flagged by a same-tick DATA start, one concurrent
// pair on its own link; counted in every tick, not only in the window.
void check_flag(ChannelNetwork& sim);

// Inside the window: queue time and the X/Y/Z category of every node.
void WriteNodeStateAll(ChannelNetwork& sim);

// The same counts for `ticks` window ticks in which every node keeps its
// current category.
void WriteNodeStateTicks(ChannelNetwork& sim, uint64_t ticks);

}  // namespace quorlen
