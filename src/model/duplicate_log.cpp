/*
 * Records the (src, seq) pairs of the current epoch and answers whether one is among them. Insert
 * appends a pair newer than its source's run to that run and sends the others to the hash set;
 * Contains looks in the same order. An entry counts only while its stamp equals generation_, so
 * StartEpoch empties both stores by changing that number. Allocate must succeed before any other
 * call, since they all dereference storage_.
 */
#include "model/duplicate_log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quorlen {

bool DuplicateLog::Allocate() {
  storage_.reset(new (std::nothrow) Storage);
  return storage_ != nullptr && Reserve(kInitialLog2Slots);
}

void DuplicateLog::StartEpoch() {
  storage_->count = 0;
  // Without the clearing, a stamp left from 2^32 epochs ago would match again and bring old pairs
  // back.
  if (++generation_ == 0) {  // stamps wrapped: clear for real once
    std::memset(storage_->slots.get(), 0, sizeof(Slot) * Slots());
    for (Run& run : storage_->runs) run.generation = 0;
    generation_ = 1;
  }
}

bool DuplicateLog::Contains(int32_t src, uint64_t seq) const {
  if (!IsNodeId(src)) return SetContains(src, seq);
  const Run& run = storage_->runs[src];
  // Every pair of the source in the hash set is older than the run's end.
  if (run.generation != generation_ || run.size == 0) return false;
  const uint64_t newest = run.seqs[run.size - 1];
  if (seq >= newest) return seq == newest;
  return std::binary_search(run.seqs.get(), run.seqs.get() + run.size, seq) ||
         SetContains(src, seq);
}

void DuplicateLog::Insert(int32_t src, uint64_t seq) {
  if (IsNodeId(src)) {
    Run& run = CurrentRun(src);
    if (run.size == 0 || seq > run.seqs[run.size - 1]) {
      Append(run, seq);
      return;
    }
  }
  SetInsert(src, seq);
}

DuplicateLog::Run& DuplicateLog::CurrentRun(int32_t src) {
  Run& run = storage_->runs[src];
  if (run.generation != generation_) {
    run.generation = generation_;
    // Only the size is reset; the array and its capacity serve the new epoch.
    run.size = 0;
  }
  return run;
}

void DuplicateLog::Append(Run& run, uint64_t seq) {
  if (run.size == run.capacity) {
    // Capacity goes 0, 256, 512 and so on.
    const uint32_t larger = std::max(kInitialRun, 2 * run.capacity);
    std::unique_ptr<uint64_t[]> seqs(new (std::nothrow) uint64_t[larger]);
    if (seqs == nullptr) throw std::bad_alloc();
    std::copy(run.seqs.get(), run.seqs.get() + run.size, seqs.get());
    run.seqs = std::move(seqs);
    run.capacity = larger;
  }
  run.seqs[run.size++] = seq;
}

uint32_t DuplicateLog::Hash(int32_t src, uint64_t seq) const {
  const uint64_t h =
      (seq ^ (static_cast<uint64_t>(static_cast<uint32_t>(src)) << 40)) * 0x9E3779B97F4A7C15ull;
  // Keeps the top log2_slots bits, so 64 slots shift by 58 and give 0..63.
  return static_cast<uint32_t>(h >> (64 - storage_->log2_slots));
}

bool DuplicateLog::SetContains(int32_t src, uint64_t seq) const {
  // The probe ends because the load limit leaves slots without the current stamp.
  for (uint32_t k = Hash(src, seq);; k = (k + 1) & Mask()) {
    const Slot& s = storage_->slots[k];
    if (s.generation != generation_) return false;
    if (s.src == src && s.seq == seq) return true;
  }
}

void DuplicateLog::SetInsert(int32_t src, uint64_t seq) {
  // With 64 slots the 24th pair still fits (192 > 192 is false); the 25th doubles the table first.
  if (8 * (storage_->count + 1) > 3 * Slots()) Grow();  // keep the load factor at most 3/8
  Place(Slot{seq, src, generation_});
  storage_->count += 1;
}

void DuplicateLog::Place(const Slot& slot) {
  uint32_t k = Hash(slot.src, slot.seq);
  while (storage_->slots[k].generation == generation_) k = (k + 1) & Mask();
  storage_->slots[k] = slot;
}

bool DuplicateLog::Reserve(uint32_t log2) {
  const size_t slots = size_t{1} << log2;
  storage_->slots.reset(new (std::nothrow) Slot[slots]);
  if (storage_->slots == nullptr) return false;
  std::memset(storage_->slots.get(), 0, sizeof(Slot) * slots);
  storage_->log2_slots = log2;
  return true;
}

void DuplicateLog::Grow() {
  std::unique_ptr<Slot[]> old = std::move(storage_->slots);
  // Read before Reserve, which changes log2_slots.
  const uint32_t old_slots = Slots();
  if (!Reserve(storage_->log2_slots + 1)) throw std::bad_alloc();
  for (uint32_t k = 0; k < old_slots; ++k) {
    // Place leaves count alone, so it stays right across the move.
    if (old[k].generation == generation_) Place(old[k]);
  }
}

}  // namespace quorlen
