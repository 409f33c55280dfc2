// The per-load block of collision.txt.
#pragma once

#include <cstdint>
#include <string>

namespace quorlen {

struct ChannelNetwork;

// The collision counts and probabilities of every link between consecutive
// node ids. trial is 0-based, load in kbit/s.
std::string FormatCollision(const ChannelNetwork& sim, int32_t trial, int32_t load);

}  // namespace quorlen
