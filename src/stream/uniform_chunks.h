// The basic uniforms u of a load point, handed out in draw order from chunks
// of consecutive draws: the ticks read a draw from memory instead of making
// it, and a quiet stretch finds its next arrival by scanning a chunk.
//
// Closed, it holds nothing: the owner draws from its stream one draw at a
// time. Open, the chunks come from the
// stream: ran1's from Ran1Chunks (drawn ahead on a thread of their own, or
// each when it is needed), Philox's filled from its block buffer on this
// thread. Closing leaves the stream exactly after the last draw taken, as if
// every draw had been made one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "stream/philox_stream.h"
#include "stream/ran1.h"
#include "stream/ran1_chunks.h"
#include "stream/uniform_scan.h"

namespace quorlen {

// As many draws as a ran1 chunk: sixteen refills of the block buffer.
constexpr int32_t PHILOX_CHUNK_DRAWS = 16 * PHILOX_BATCH_WORDS;

class ChunkedUniforms {
 public:
  ChunkedUniforms() = default;
  ~ChunkedUniforms() { Close(); }
  ChunkedUniforms(const ChunkedUniforms&) = delete;
  ChunkedUniforms& operator=(const ChunkedUniforms&) = delete;

  // The draws left to take before the next chunk (or the next single draw).
  bool empty() const { return next_ == end_; }
  size_t size() const { return static_cast<size_t>(end_ - next_); }
  double Take() { return *next_++; }
  void Skip(size_t count) { next_ += count; }

  // The number of draws before the first of the next `count` that lies
  // below `bound`, or `count` if none does; count <= size().
  //
  // The scan runs on to that first draw even past `count`, wherever it lies
  // in the chunk, and its place is kept: most stretches of a loaded point
  // end at a node's own event a few dozen ticks on, and the next one, after
  // the event tick's own draws, then needs no scan until it passes that
  // place. No draw is scanned twice for the same bound.
  size_t CountNotBelow(double bound, size_t count) {
    if (below_ == nullptr || below_ < next_ || bound != below_bound_) FindNextBelow(bound);
    const size_t ahead = static_cast<size_t>(below_ - next_);
    return ahead < count ? ahead : count;
  }

  bool IsOpen() const { return ran1_ != nullptr || philox_ != nullptr; }

  // Opens on a ran1 generator, which is not read again until Close(); with
  // `thread`, the draws are made ahead on a thread of their own. Nothing to
  // take may be left. If the chunks cannot be had it stays closed.
  void OpenRan1(Random& g, bool thread);
  // Opens on a Philox stream, likewise.
  void OpenPhilox(PhiloxStream& stream);
  // Open and empty: the next chunk.
  void NextChunk();
  // Leaves the stream after the last draw taken, and closes.
  void Close();

 private:
  void FindNextBelow(double bound) {
    below_ = next_ + FindFirstBelow(scan_, next_, size(), bound);
    below_bound_ = bound;
  }

  const double* next_ = nullptr;
  const double* end_ = nullptr;
  ScanPath scan_ = FastestScanPath();
  // The first draw from next_ on that lies below below_bound_, or end_ if
  // none does, as far as next_ has not passed it; null when not scanned for
  // in this chunk.
  const double* below_ = nullptr;
  double below_bound_ = 0.0;

  Random* ran1_ = nullptr;
  std::unique_ptr<Ran1Chunks> ran1_chunks_;
  const Ran1Chunk* ran1_chunk_ = nullptr;  // the one being taken; null before the first

  PhiloxStream* philox_ = nullptr;
  std::unique_ptr<double[]> philox_chunk_;
};

}  // namespace quorlen
