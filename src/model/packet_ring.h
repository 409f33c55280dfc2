// FIFO storage for a node's transmit buffer.
//
// The buffer behaves like an array whose head is entry 0 and whose removals
// shift every later entry down by one, but costs O(1) per append and removal.
// The node's `num_buffer` is the element count; the ring only keeps where
// entry 0 lives. One detail of the shifting array is kept on purpose: when
// the last packet leaves, entry 0 still shows it until the next append, since
// a few readers look at entry 0 of an empty buffer.
//
// The storage grows with the queue it holds, doubling up to BUFFER_CAPACITY,
// so that a lightly loaded node costs a few kilobytes instead of 8 MB. A queue
// reaches its full size in about a dozen growth steps per load point.
#pragma once

#include <cstdint>
#include <memory>

#include "model/packet.h"

namespace quorlen {

constexpr int32_t BUFFER_CAPACITY = 100000;  // packets; one more is refused

class PacketRing {
 public:
  // Returns false when the storage cannot be allocated.
  bool Allocate() {
    slots_.reset(new (std::nothrow) PACKET[kInitialSlots]);
    capacity_ = kInitialSlots;
    head_ = 0;
    return slots_ != nullptr;
  }
  // Empties the ring; entry 0 reads as an empty packet.
  void Reset() {
    head_ = 0;
    InitPacket(slots_[0]);
  }
  PACKET& at(int32_t k) { return slots_[Wrap(head_ + static_cast<uint32_t>(k))]; }
  const PACKET& at(int32_t k) const { return slots_[Wrap(head_ + static_cast<uint32_t>(k))]; }
  PACKET& head() { return slots_[head_]; }
  const PACKET& head() const { return slots_[head_]; }
  // Stores p behind the `count` packets held; the caller keeps count below
  // BUFFER_CAPACITY.
  void Append(int32_t count, const PACKET& p) {
    if (static_cast<uint32_t>(count) == capacity_) Grow(count);
    at(count) = p;
  }
  // Drops entry 0 of `count` packets (count >= 1).
  void RemoveHead(int32_t count) {
    if (count > 1) head_ = Wrap(head_ + 1);
  }
  uint32_t capacity() const { return capacity_; }

 private:
  static constexpr uint32_t kInitialSlots = 64;

  uint32_t Wrap(uint32_t k) const { return k >= capacity_ ? k - capacity_ : k; }
  // Moves the `count` packets held into storage twice as large (at most
  // BUFFER_CAPACITY), entry 0 first. A failed allocation ends the process with
  // status 1, as every failed allocation of the run does.
  void Grow(int32_t count);

  std::unique_ptr<PACKET[]> slots_;
  uint32_t head_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace quorlen
