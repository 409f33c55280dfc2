/*
 * Moves a full ring into larger storage, with entry 0 at slot 0.
 */
#include "model/packet_ring.h"

#include <algorithm>
#include <new>

namespace quorlen {

void PacketRing::Grow(int32_t count) {
  const uint32_t larger = std::min<uint32_t>(2 * capacity_, BUFFER_CAPACITY);
  std::unique_ptr<PACKET[]> moved(new (std::nothrow) PACKET[larger]);
  if (moved == nullptr) throw std::bad_alloc();
  // at() needs the old head_ and capacity_ until the copy ends.
  for (int32_t k = 0; k < count; ++k) moved[k] = at(k);
  slots_ = std::move(moved);
  capacity_ = larger;
  head_ = 0;
}

}  // namespace quorlen
