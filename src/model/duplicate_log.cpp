/*
 * Allocates the hash set and doubles it by re-placing the slots stamped with the current
 * generation, which drops older epochs' pairs.
 */
#include "model/duplicate_log.h"

#include <cstdlib>
#include <new>

namespace quorlen {

bool DuplicateLog::Reserve(uint32_t log2) {
  slots_.reset(new (std::nothrow) Slot[size_t{1} << log2]);
  if (slots_ == nullptr) return false;
  // Stamp 0 marks a slot as empty, since generations start at 1.
  std::memset(slots_.get(), 0, sizeof(Slot) << log2);
  log2_slots_ = log2;
  generation_ = 1;
  count_ = 0;
  return true;
}

void DuplicateLog::Grow() {
  std::unique_ptr<Slot[]> old = std::move(slots_);
  const uint32_t old_slots = Slots();
  const uint32_t generation = generation_;
  const uint32_t count = count_;
  if (!Reserve(log2_slots_ + 1)) std::exit(1);
  // Reserve has reset both values.
  generation_ = generation;
  count_ = count;
  for (uint32_t k = 0; k < old_slots; ++k) {
    if (old[k].generation == generation) Place(old[k]);
  }
}

}  // namespace quorlen
