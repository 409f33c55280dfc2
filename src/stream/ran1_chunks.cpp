#include "stream/ran1_chunks.h"

#include <new>
#include <system_error>
#include <utility>

#include "stream/helper_thread.h"

namespace quorlen {

void FillRan1Draws(Random& g, double* u, int32_t count) {
  int32_t k = 0;
  // From idum = 0 and iy = 0, one checked draw fills the table, and the rest take the unchecked
  // path.
  for (; k < count && !IsSteady(g); ++k) u[k] = RandUniformBasic(g, &g.idum);
  SteadyStream steady(g);
  for (; k < count; ++k) u[k] = steady.Uniform01();
  steady.Sync();
}

void SkipRan1Draws(Random& g, int64_t count) {
  for (int64_t k = 0; k < count; ++k) RandUniformBasic(g, &g.idum);
}

namespace {

void FillChunk(Random& g, Ran1Chunk& chunk) {
  chunk.start = g;
  FillRan1Draws(g, chunk.u, RAN1_CHUNK_DRAWS);
}

}  // namespace

std::unique_ptr<Ran1Chunks> Ran1Chunks::Make(const Random& start, bool thread) {
  const int32_t slots = thread ? RAN1_RING_CHUNKS : 1;
  std::unique_ptr<Ran1Chunk[]> ring(new (std::nothrow) Ran1Chunk[slots]);
  if (ring == nullptr) return nullptr;
  std::unique_ptr<Ran1Chunks> chunks(new (std::nothrow) Ran1Chunks(std::move(ring), slots, start));
  if (chunks != nullptr && thread) chunks->StartThread();
  return chunks;
}

Ran1Chunks::Ran1Chunks(std::unique_ptr<Ran1Chunk[]> ring, int32_t slots, const Random& start)
    : ring_(std::move(ring)), slots_(slots), generator_(start) {}

void Ran1Chunks::StartThread() {
  try {
    producer_ = StartHelperThread([this] { Produce(); });
  } catch (const std::system_error&) {
    slots_ = 1;  // no thread to be had: Take() draws each chunk itself
  }
}

Ran1Chunks::~Ran1Chunks() {
  if (!producer_.joinable()) return;
  {
    // Set under the mutex, so the producer cannot miss it between testing its wait condition and
    // going to sleep.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  space_.notify_one();
  producer_.join();
}

const Ran1Chunk& Ran1Chunks::Take() {
  if (!DrawsAhead()) {
    FillChunk(generator_, ring_[0]);
    return ring_[0];
  }
  if (taken_ == ready_) WaitForChunks();
  return ring_[taken_++ % static_cast<uint64_t>(slots_)];
}

void Ran1Chunks::WaitForChunks() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Every chunk handed out is given up: the one in use is being replaced.
  released_ = taken_;
  if (producer_waits_ && FreeSlots() >= RAN1_WAKE_CHUNKS) {
    producer_waits_ = false;
    // Woken outside the lock, so that it does not wake only to wait for it.
    lock.unlock();
    space_.notify_one();
    lock.lock();
  }
  if (produced_ == taken_) {
    taker_waits_ = true;
    filled_.wait(lock, [&] { return produced_ - taken_ >= RAN1_WAKE_CHUNKS; });
  }
  ready_ = produced_;
}

// One lock per chunk drawn: the chunk counted as drawn, the taker woken if
// it waits for enough of them, and the next slot found (after a wait for
// room when the ring is full).
void Ran1Chunks::Produce() {
  Ran1Chunk* chunk = &ring_[0];
  for (;;) {
    FillChunk(generator_, *chunk);
    bool wake = false;
    bool stop = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++produced_;
      // A waiting taker has given up every chunk it took.
      wake = taker_waits_ && produced_ - released_ >= RAN1_WAKE_CHUNKS;
      if (wake) taker_waits_ = false;
      stop = stop_;
      if (!stop && FreeSlots() == 0) {
        if (wake) {
          lock.unlock();
          filled_.notify_one();
          lock.lock();
          wake = false;
        }
        producer_waits_ = true;
        space_.wait(lock, [&] { return stop_ || FreeSlots() >= RAN1_WAKE_CHUNKS; });
        stop = stop_;
      }
      chunk = &ring_[produced_ % static_cast<uint64_t>(slots_)];
    }
    if (wake) filled_.notify_one();
    if (stop) return;
  }
}

}  // namespace quorlen
