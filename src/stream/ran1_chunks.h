// The ran1 stream in chunks of consecutive draws, each tagged with the
// generator as it stood before the chunk's first draw, so that the state
// after any draw of a chunk can be rebuilt by drawing again from the tag.
//
// The chunks can be drawn ahead on a thread of their own into a small ring:
// the generator is a serial chain of about 2 ns per draw, which then runs
// beside the ticks instead of before each of them. Without the thread the
// same code draws each chunk when it is taken, with the same draws.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "stream/ran1.h"

namespace quorlen {

// 16 KB of draws: a chunk stays in the level-1 cache while it is read.
constexpr int32_t RAN1_CHUNK_DRAWS = 2048;
// The ring of the drawing thread (1 MB), and the chunks a sleeping side
// waits for: half the ring, so that the slower side wakes the other once per
// 32 chunks instead of once per chunk. Each wake costs the waking side a few
// microseconds, and in a virtual machine it slowed the drawing thread by a
// fifth with a ring of 16 chunks.
constexpr int32_t RAN1_RING_CHUNKS = 64;
constexpr int32_t RAN1_WAKE_CHUNKS = RAN1_RING_CHUNKS / 2;

// The drawing thread writes one chunk while the ticks' thread reads another:
// each chunk, and its draws after the tag, start on a cache line of their
// own, so that no line holds both what one side writes and what the other
// reads.
constexpr size_t CACHE_LINE_BYTES = 64;

struct alignas(CACHE_LINE_BYTES) Ran1Chunk {
  Random start;  // the generator before u[0] was drawn
  alignas(CACHE_LINE_BYTES) double u[RAN1_CHUNK_DRAWS];
};

// The next `count` draws of g, RandUniformBasic(g, &g.idum) after another.
void FillRan1Draws(Random& g, double* u, int32_t count);

// g after `count` more draws.
void SkipRan1Draws(Random& g, int64_t count);

class Ran1Chunks {
 public:
  // The chunks of the stream from `start` on, drawn ahead by a thread of
  // their own when `thread` is set and a thread can be started. Null when
  // the chunks cannot be allocated.
  static std::unique_ptr<Ran1Chunks> Make(const Random& start, bool thread);

  // Stops the thread, wherever it is.
  ~Ran1Chunks();
  Ran1Chunks(const Ran1Chunks&) = delete;
  Ran1Chunks& operator=(const Ran1Chunks&) = delete;

  // The next chunk. The chunk taken before it is given up and may be drawn
  // over from now on; this one stays as it is until the next Take().
  const Ran1Chunk& Take();

  bool DrawsAhead() const { return producer_.joinable(); }

 private:
  Ran1Chunks(std::unique_ptr<Ran1Chunk[]> ring, int32_t slots, const Random& start);
  void StartThread();
  void Produce();
  // Taken up to the chunks known to be drawn: gives up those taken, wakes a
  // drawing thread that waits for room, and waits for chunks if none is
  // drawn. Sets ready_.
  void WaitForChunks();
  int32_t FreeSlots() const { return slots_ - static_cast<int32_t>(produced_ - released_); }

  std::unique_ptr<Ran1Chunk[]> ring_;
  int32_t slots_;
  // After the last chunk drawn; the drawing thread's own, written as it
  // draws, on lines that the ticks' thread does not read.
  alignas(CACHE_LINE_BYTES) Random generator_;

  // The taking side's own counts, on a line the drawing thread does not
  // touch: Take() locks only once it has taken every chunk it knew to be
  // drawn, so that the line below moves between the threads once per batch
  // of chunks instead of once per chunk wherever the ticks lag behind.
  alignas(CACHE_LINE_BYTES) uint64_t taken_ = 0;  // handed out by Take()
  uint64_t ready_ = 0;                            // drawn, as last seen

  // Chunk n goes to slot n % slots_. Counts of chunks, guarded by mutex_.
  alignas(CACHE_LINE_BYTES) std::mutex mutex_;
  std::condition_variable filled_;  // the taking side waits for chunks
  std::condition_variable space_;   // the drawing side waits for free slots
  uint64_t produced_ = 0;           // drawn into the ring
  // Given up again, as the taking side last said: every chunk before the
  // ones it still reads.
  uint64_t released_ = 0;
  bool taker_waits_ = false;
  bool producer_waits_ = false;
  bool stop_ = false;
  alignas(CACHE_LINE_BYTES) std::thread producer_;
};

}  // namespace quorlen
