// The per-load blocks of trans_con.txt and node_stat.txt.
#pragma once

#include <cstdint>
#include <string>

namespace quorlen {

struct ChannelNetwork;

// Appends the load point's concurrency table to `trans_con` and its per-node
// counters to `node_stat`. trial is 0-based, load in kbit/s.
void FormatNodeStat(const ChannelNetwork& sim, int32_t trial, int32_t load, std::string* trans_con,
                    std::string* node_stat);

}  // namespace quorlen
