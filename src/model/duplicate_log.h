// The receive log of a node: which (src, seq) pairs it has accepted.
//
// A node logs at most RX_LOG_CAPACITY entries and then starts again from
// entry 0, after which only the entries written since the restart count. Only
// membership is ever asked, so the log is an open-addressing hash set of the
// current epoch. Starting an epoch bumps a generation stamp instead of
// clearing the table.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace quorlen {

constexpr int32_t RX_LOG_CAPACITY = 100000;  // entries per epoch

class DuplicateLog {
 public:
  bool Allocate() {
    slots_.reset(new (std::nothrow) Slot[kSlots]);
    if (slots_ == nullptr) return false;
    std::memset(slots_.get(), 0, sizeof(Slot) * kSlots);
    generation_ = 1;
    return true;
  }

  // Forgets every entry.
  void StartEpoch() {
    if (++generation_ == 0) {  // stamps wrapped: clear for real once
      std::memset(slots_.get(), 0, sizeof(Slot) * kSlots);
      generation_ = 1;
    }
  }

  bool Contains(int32_t src, uint64_t seq) const {
    for (uint32_t k = Hash(src, seq);; k = (k + 1) & kMask) {
      const Slot& s = slots_[k];
      if (s.generation != generation_) return false;
      if (s.src == src && s.seq == seq) return true;
    }
  }

  // Adds a pair that is not yet present. At most RX_LOG_CAPACITY pairs live in
  // one epoch, so the table never fills.
  void Insert(int32_t src, uint64_t seq) {
    uint32_t k = Hash(src, seq);
    while (slots_[k].generation == generation_) k = (k + 1) & kMask;
    slots_[k] = Slot{seq, src, generation_};
  }

 private:
  struct Slot {
    uint64_t seq;
    int32_t src;
    uint32_t generation;
  };
  static constexpr uint32_t kSlots = 1u << 18;  // load factor at most 0.38
  static constexpr uint32_t kMask = kSlots - 1;
  static_assert(kSlots > 2 * RX_LOG_CAPACITY);

  static uint32_t Hash(int32_t src, uint64_t seq) {
    uint64_t h =
        (seq ^ (static_cast<uint64_t>(static_cast<uint32_t>(src)) << 40)) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 46) & kMask;
  }

  std::unique_ptr<Slot[]> slots_;
  uint32_t generation_ = 1;
};

}  // namespace quorlen
