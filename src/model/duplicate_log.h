// The receive log of a node: which (src, seq) pairs it has accepted.
//
// A node logs at most RX_LOG_CAPACITY entries and then starts again from
// entry 0, after which only the entries written since the restart count. Only
// membership is ever asked, so the log is a set of the current epoch.
// Starting an epoch bumps a generation stamp instead of clearing anything.
//
// A source numbers its packets in increasing order and a hop delivers them
// in that order, so nearly every pair logged is newer than every earlier one
// of its source, and nearly every query is for the newest number of its
// source or a newer one. Such pairs go into one sorted run per source: a
// query above the run's end is new, at its end seen, below it found by a
// binary search. The few other pairs (older than the run's end when logged,
// or from a source that is no node id) go into an open-addressing hash set.
// Both grow with what they hold, so a node that receives little costs
// little, and the common query touches no memory that is not already in use.
#pragma once

#include <cstdint>
#include <memory>

#include "model/packet.h"

namespace quorlen {

constexpr int32_t RX_LOG_CAPACITY = 100000;  // entries per epoch

class DuplicateLog {
 public:
  // Returns false when the storage cannot be allocated.
  bool Allocate();
  // Forgets every entry.
  void StartEpoch();
  bool Contains(int32_t src, uint64_t seq) const;
  // Adds a pair that is not yet present. A failed allocation throws
  // std::bad_alloc, which ends the load point with an error (RunLoadPoint).
  void Insert(int32_t src, uint64_t seq);

 private:
  struct Slot {
    uint64_t seq;
    int32_t src;
    uint32_t generation;
  };
  // The pairs of one source logged in increasing order, in the epoch of
  // `generation`.
  struct Run {
    std::unique_ptr<uint64_t[]> seqs;
    uint32_t size = 0;
    uint32_t capacity = 0;
    uint32_t generation = 0;
  };
  // Out of line, so that the node record keeps its size.
  struct Storage {
    std::unique_ptr<Slot[]> slots;
    uint32_t log2_slots = 0;
    uint32_t count = 0;  // pairs in the hash set in the current epoch
    Run runs[MAX_NODES];
  };
  static constexpr uint32_t kInitialLog2Slots = 6;
  static constexpr uint32_t kInitialRun = 256;
  static_assert(8 * RX_LOG_CAPACITY <= 3 * (1u << 19), "an epoch fits a table of 2^19 slots");

  uint32_t Slots() const { return 1u << storage_->log2_slots; }
  uint32_t Mask() const { return Slots() - 1; }
  uint32_t Hash(int32_t src, uint64_t seq) const;
  bool SetContains(int32_t src, uint64_t seq) const;
  void SetInsert(int32_t src, uint64_t seq);
  void Place(const Slot& slot);
  // A zeroed hash set of 2^log2 slots; false when it cannot be allocated.
  bool Reserve(uint32_t log2);
  // Doubles the hash set and re-inserts the pairs of the current epoch.
  void Grow();
  // The run of node `src` in the current epoch, emptied if it is older.
  Run& CurrentRun(int32_t src);
  void Append(Run& run, uint64_t seq);

  std::unique_ptr<Storage> storage_;
  uint32_t generation_ = 1;
};

}  // namespace quorlen
