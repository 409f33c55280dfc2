// Putting frames on the air and taking them off again.
#pragma once

#include "model/packet.h"

namespace quorlen {

struct ONAIR;
struct MacNetwork;

// Starts a frame of `kind` at node i: loads the sender's state and timer,
// delivers the frame into rx_frame of every node in range that is not in a
// collision, and registers it in the on-air list of every interferer.
void TxPacket(MacNetwork& sim, int32_t i, int32_t kind);

// Closes the gap at entry k of node i's on-air list; the caller decrements
// num_onair.
void ArrangeArray(MacNetwork& sim, int32_t i, ONAIR* list, int32_t k);

// Takes node i's current frame off the on-air list of every interferer.
void RemoveFromAir(MacNetwork& sim, int32_t i);

}  // namespace quorlen
