#include "stream/uniform_chunks.h"

#include <new>

namespace quorlen {

void ChunkedUniforms::OpenRan1(Random& g, bool thread) {
  Close();
  ran1_chunks_ = Ran1Chunks::Make(g, thread);
  if (ran1_chunks_ == nullptr) return;
  ran1_ = &g;
  next_ = end_ = nullptr;
}

void ChunkedUniforms::OpenPhilox(PhiloxStream& stream) {
  Close();
  philox_chunk_.reset(new (std::nothrow) double[PHILOX_CHUNK_DRAWS]);
  if (philox_chunk_ == nullptr) return;
  philox_ = &stream;
  next_ = end_ = nullptr;
}

void ChunkedUniforms::NextChunk() {
  below_ = nullptr;  // the chunk's memory may be the last one's
  if (ran1_ != nullptr) {
    ran1_chunk_ = &ran1_chunks_->Take();
    next_ = ran1_chunk_->u;
    end_ = next_ + RAN1_CHUNK_DRAWS;
  } else {
    philox_->FillUniform01(philox_chunk_.get(), PHILOX_CHUNK_DRAWS);
    next_ = philox_chunk_.get();
    end_ = next_ + PHILOX_CHUNK_DRAWS;
  }
}

void ChunkedUniforms::Close() {
  if (ran1_ != nullptr && ran1_chunk_ != nullptr) {
    // The generator the chunk started from, moved on by the draws taken.
    *ran1_ = ran1_chunk_->start;
    SkipRan1Draws(*ran1_, next_ - ran1_chunk_->u);
  }
  if (philox_ != nullptr) philox_->Rewind(size());
  ran1_chunks_.reset();  // before the ring goes, its thread stops
  ran1_ = nullptr;
  ran1_chunk_ = nullptr;
  philox_ = nullptr;
  philox_chunk_.reset();
  next_ = end_ = below_ = nullptr;
}

}  // namespace quorlen
