// The receive log of a node: which (src, seq) pairs it has accepted.
//
// A node logs at most RX_LOG_CAPACITY entries and then starts again from
// entry 0, after which only the entries written since the restart count. Only
// membership is ever asked, so the log is an open-addressing hash set of the
// current epoch. Starting an epoch bumps a generation stamp instead of
// clearing the table. The table grows with the entries of the epoch, so a
// node that receives little costs little.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace quorlen {

constexpr int32_t RX_LOG_CAPACITY = 100000;  // entries per epoch

class DuplicateLog {
 public:
  bool Allocate() { return Reserve(kInitialLog2Slots); }
  // Forgets every entry.
  void StartEpoch() {
    count_ = 0;
    if (++generation_ == 0) {  // stamps wrapped: clear for real once
      std::memset(slots_.get(), 0, sizeof(Slot) * Slots());
      generation_ = 1;
    }
  }
  bool Contains(int32_t src, uint64_t seq) const {
    for (uint32_t k = Hash(src, seq);; k = (k + 1) & Mask()) {
      const Slot& s = slots_[k];
      if (s.generation != generation_) return false;
      if (s.src == src && s.seq == seq) return true;
    }
  }
  // Adds a pair that is not yet present.
  void Insert(int32_t src, uint64_t seq) {
    if (8 * (static_cast<uint32_t>(count_) + 1) > 3 * Slots()) Grow();  // keep the load factor at most 3/8
    Place(Slot{seq, src, generation_});
    count_ += 1;
  }

 private:
  struct Slot {
    uint64_t seq;
    int32_t src;
    uint32_t generation;
  };
  static constexpr uint32_t kInitialLog2Slots = 10;
  static_assert(8 * RX_LOG_CAPACITY <= 3 * (1u << 19), "an epoch fits a table of 2^19 slots");

  uint32_t Slots() const { return 1u << log2_slots_; }
  uint32_t Mask() const { return Slots() - 1; }
  uint32_t Hash(int32_t src, uint64_t seq) const {
    uint64_t h =
        (seq ^ (static_cast<uint64_t>(static_cast<uint32_t>(src)) << 40)) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> (64 - log2_slots_));
  }
  void Place(const Slot& slot) {
    uint32_t k = Hash(slot.src, slot.seq);
    while (slots_[k].generation == generation_) k = (k + 1) & Mask();
    slots_[k] = slot;
  }
  // A zeroed table of 2^log2 slots; false when it cannot be allocated.
  bool Reserve(uint32_t log2);
  // Doubles the table and re-inserts the entries of the current epoch. A
  // failed allocation ends the process with status 1.
  void Grow();

  std::unique_ptr<Slot[]> slots_;
  uint32_t generation_ = 1;
  uint32_t count_ : 24 = 0;       // entries of the current epoch
  uint32_t log2_slots_ : 8 = 0;
};

}  // namespace quorlen
