// What became of the packets of one flow over a load point's window: the
// flow is told by a packet's source and destination, at every hop.
#pragma once

#include <cstdint>

namespace quorlen {

struct FlowCounters {
  uint64_t offered = 0;          // arrivals, refused ones included
  uint64_t delivered = 0;        // accepted at the destination, duplicates not counted
  uint64_t delay_sum_ticks = 0;  // end-to-end delays of the delivered packets
  uint64_t dropped = 0;          // dropped at the retry limit at any hop
  uint64_t lost = 0;             // refused by a full buffer, at the source or a relay

  friend bool operator==(const FlowCounters&, const FlowCounters&) = default;
};

}  // namespace quorlen
