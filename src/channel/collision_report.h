// The per-load block of collision.txt.
#pragma once

#include <cstdint>

namespace quorlen {

struct Simulation;

// Appends the collision counts and probabilities of every link between
// consecutive node ids. trial is 0-based, load in kbit/s.
void WriteCollision(Simulation& sim, int32_t trial, int32_t load);

}  // namespace quorlen
