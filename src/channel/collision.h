// Collision and concurrency counters of the channel model.
#pragma once

#include <cstdint>

#include "model/packet.h"

namespace quorlen {

// Counters of one class of collision pairs. Pairs that involve an RTS or a
// CTS count in `total` only; the four type fields name the wanted frame first.
struct COLREC {
  uint32_t total;
  uint32_t dd;  // wanted DATA, interfering DATA
  uint32_t da;  // wanted DATA, interfering ACK
  uint32_t ad;  // wanted ACK, interfering DATA
  uint32_t aa;  // wanted ACK, interfering ACK
};

// The classes of one link. Field by field hid == phy + pro + hcon and
// col == con + hid, except for the same-start pairs that only feed the totals
// of col and con.
struct COLBLOCK {
  COLREC col;   // every counted pair
  COLREC con;   // the two senders hear each other
  COLREC hid;   // they do not
  COLREC phy;   // hidden, the wanted frame started first
  COLREC pro;   // hidden, the interfering frame started first
  COLREC hcon;  // hidden, both started in the same tick
};

}  // namespace quorlen
