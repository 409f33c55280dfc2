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
//
// The ring also knows, per source, how many packets it holds, where the
// newest of them lies and whether their sequence numbers rise from head to
// tail, so that the copies of one packet are found without a scan of a long
// queue (ForEachCopy).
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
    sources_.reset(new (std::nothrow) SourceRun[MAX_NODES]);
    capacity_ = kInitialSlots;
    head_ = 0;
    appended_ = 0;
    return slots_ != nullptr && sources_ != nullptr;
  }
  // Empties the ring; entry 0 reads as an empty packet.
  void Reset() {
    head_ = 0;
    appended_ = 0;
    InitPacket(slots_[0]);
    for (int32_t s = 0; s < MAX_NODES; ++s) sources_[s] = SourceRun{};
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
    if (IsNodeId(p.src)) {
      SourceRun& run = sources_[p.src];
      run.rising = run.count == 0 || (run.rising && p.seq > run.newest_seq);
      run.count += 1;
      run.newest_seq = p.seq;
      run.newest_serial = appended_;
    }
    appended_ += 1;
  }
  // Drops entry 0 of `count` packets (count >= 1).
  void RemoveHead(int32_t count) {
    const int32_t src = head().src;
    if (IsNodeId(src) && sources_[src].count > 0) sources_[src].count -= 1;
    if (count > 1) head_ = Wrap(head_ + 1);
  }
  uint32_t capacity() const { return capacity_; }

  // Calls visit(packet) for each of the `count` packets held whose src and
  // seq are these, from the tail towards the head: exactly the packets a scan
  // of every entry finds. The copy a relay has just queued is found at once,
  // and a packet that the ring cannot hold (a newer sequence number than the
  // newest of its source, or none of its source at all) without any look.
  template <typename Visit>
  void ForEachCopy(int32_t count, int32_t src, uint64_t seq, Visit visit) {
    const int32_t newest = IsNodeId(src) ? NewestOf(count, src) : kUnknown;
    if (newest == kUnknown) {
      ForEachCopyByScan(count, src, seq, visit);
      return;
    }
    const SourceRun& run = sources_[src];
    if (run.count == 0 || (run.rising && seq > run.newest_seq)) return;
    // The packets of src lie at `newest` and before it; there are run.count
    // of them. While their numbers rise, the first one below seq ends the
    // search, and the one equal to it is the only one.
    int32_t left = run.count;
    for (int32_t k = newest; k >= 0 && left > 0; --k) {
      PACKET& p = at(k);
      if (p.src != src) continue;
      left -= 1;
      if (p.seq == seq) {
        visit(p);
        if (run.rising) return;
      } else if (run.rising && p.seq < seq) {
        return;
      }
    }
  }

  // The same by a look at every entry, tail first.
  template <typename Visit>
  void ForEachCopyByScan(int32_t count, int32_t src, uint64_t seq, Visit visit) {
    for (int32_t k = count - 1; k >= 0; --k) {
      PACKET& p = at(k);
      if (p.src == src && p.seq == seq) visit(p);
    }
  }

 private:
  static constexpr uint32_t kInitialSlots = 64;
  static constexpr int32_t kUnknown = -1;

  // What the ring holds of one source.
  struct SourceRun {
    int32_t count = 0;         // packets held
    bool rising = true;        // their seq rises strictly from head to tail
    uint64_t newest_seq = 0;   // of the one appended last
    uint64_t newest_serial = 0;  // its place in the order of every append
  };

  // The entry of the newest packet of src among the `count` held, or
  // kUnknown when the ring's own count does not say it (a caller that set the
  // element count by hand) and only a scan can answer; an entry when src has
  // no packet held is never read.
  int32_t NewestOf(int32_t count, int32_t src) const {
    const SourceRun& run = sources_[src];
    if (run.count == 0) return 0;
    const uint64_t first_serial = appended_ - static_cast<uint64_t>(count);
    if (appended_ < static_cast<uint64_t>(count) || run.newest_serial < first_serial ||
        run.newest_serial - first_serial >= static_cast<uint64_t>(count)) {
      return kUnknown;
    }
    const int32_t k = static_cast<int32_t>(run.newest_serial - first_serial);
    const PACKET& p = at(k);
    return p.src == src && p.seq == run.newest_seq ? k : kUnknown;
  }

  uint32_t Wrap(uint32_t k) const { return k >= capacity_ ? k - capacity_ : k; }
  // Moves the `count` packets held into storage twice as large (at most
  // BUFFER_CAPACITY), entry 0 first. A failed allocation throws
  // std::bad_alloc, which ends the load point with an error (RunLoadPoint).
  void Grow(int32_t count);

  std::unique_ptr<PACKET[]> slots_;
  std::unique_ptr<SourceRun[]> sources_;  // per source node, out of line like the slots
  uint32_t head_ = 0;
  uint32_t capacity_ = 0;
  uint64_t appended_ = 0;  // appends since the last Reset
};

}  // namespace quorlen
