// The per-load blocks of trans_con.txt and node_stat.txt.
#pragma once

#include <cstdint>

namespace quorlen {

struct Simulation;

// Appends the load point's concurrency table to trans_con.txt and its
// per-node counters to node_stat.txt. trial is 0-based, load in kbit/s.
void WriteNodeStat(Simulation& sim, int32_t trial, int32_t load);

}  // namespace quorlen
