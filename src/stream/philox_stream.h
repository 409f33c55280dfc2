// The independent stream of one load point: Philox4x32-10 keyed by the seed
// and the point, with the draw index in the counter. Every point can then run
// anywhere, in any order, and still draw exactly its own numbers.
//
// The mapping, fixed so that another tool can reproduce a stream:
//   key word 0     = seed (1 to 2147483646)
//   key word 1     = payload << 20 | trial << 10 | load (MakePointKey)
//   counter word 0 = block index, low 32 bits
//   counter word 1 = block index, high 32 bits
//   counter words 2, 3 = 0
//   draw i of the point (0-based, every draw whatever it is for) takes
//   output word i % 4 of block i / 4
//   word w -> (w + 0.5) * 2^-32, a double in (0, 1)
#pragma once

#include <Random123/philox.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "stream/philox_blocks.h"

namespace quorlen {

// Field widths of the point key: payload 29 to 2304 bytes fits 12 bits,
// trial 0 to 99 and load 0 to 1000 Mbit/s fit 10 bits each.
constexpr int POINT_KEY_TRIAL_SHIFT = 10;
constexpr int POINT_KEY_PAYLOAD_SHIFT = 20;
constexpr uint32_t POINT_KEY_FIELD_LIMIT = 1u << POINT_KEY_TRIAL_SHIFT;
constexpr uint32_t POINT_KEY_PAYLOAD_LIMIT = 1u << (32 - POINT_KEY_PAYLOAD_SHIFT);
static_assert(1000 < POINT_KEY_FIELD_LIMIT && 99 < POINT_KEY_FIELD_LIMIT);
static_assert(2304 < POINT_KEY_PAYLOAD_LIMIT);

// Key word 1 of a point; load is the offered load per flow in Mbit/s and
// trial is 0-based. Distinct points in the ranges above give distinct keys.
constexpr uint32_t MakePointKey(uint32_t payload, uint32_t trial, uint32_t load_mbps) {
  return payload << POINT_KEY_PAYLOAD_SHIFT | trial << POINT_KEY_TRIAL_SHIFT | load_mbps;
}

// 2^-32: the word plus one half, scaled by it, is exact in a double (33
// significant bits at most), so the result lies in [2^-33, 1 - 2^-33].
constexpr double PHILOX_WORD_SCALE = 1.0 / 4294967296.0;

constexpr double WordToUniform01(uint32_t w) {
  return (static_cast<double>(w) + 0.5) * PHILOX_WORD_SCALE;
}

// The same double by integer operations that vectorise: the word in the low
// bits of 2^52 gives 2^52 + w exactly, and less 2^52 - 0.5 (a double) it is
// w + 0.5, exactly as above.
constexpr uint64_t PHILOX_TWO_TO_52_BITS = 0x4330000000000000;
constexpr double PHILOX_WORD_OFFSET = 0x1p52 - 0.5;

inline void WordsToUniform01(const uint32_t* w, double* u, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    const double shifted = std::bit_cast<double>(PHILOX_TWO_TO_52_BITS | w[k]);
    u[k] = (shifted - PHILOX_WORD_OFFSET) * PHILOX_WORD_SCALE;
  }
}

// The draws come from a buffer of consecutive blocks that the fastest path of
// the processor fills at once; every path gives the same words, so the stream
// does not depend on the path. A caller may force the portable path.
class PhiloxStream {
 public:
  using Generator = r123::Philox4x32;  // 10 rounds; the reference block function
  static constexpr int WORDS_PER_BLOCK = PHILOX_WORDS_PER_BLOCK;

  PhiloxStream(uint32_t seed, uint32_t point_key, PhiloxPath path = FastestPhiloxPath())
      : key0_(seed), key1_(point_key), path_(path) {}

  uint32_t NextWord() {
    if (next_ == PHILOX_BATCH_WORDS) [[unlikely]]
      Refill();
    return words_[next_++];
  }

  double Uniform01() { return WordToUniform01(NextWord()); }

  // The same arithmetic as the ran1 RandUniform, so a caller's mapping of a
  // draw to an integer does not depend on the generator.
  double Uniform(double a, double b) {
    const double d = b - a;
    const double u = Uniform01();
    return u * d + a;
  }

  // The next `count` draws of Uniform01, straight from the buffer.
  void FillUniform01(double* u, int32_t count) {
    while (count > 0) {
      if (next_ == PHILOX_BATCH_WORDS) Refill();
      const int32_t take = std::min(count, PHILOX_BATCH_WORDS - next_);
      WordsToUniform01(words_ + next_, u, take);
      next_ += take;
      u += take;
      count -= take;
    }
  }

  // The number of draws made so far.
  uint64_t Position() const {
    return (next_block_ - PHILOX_BATCH_BLOCKS) * WORDS_PER_BLOCK + static_cast<uint64_t>(next_);
  }

  // Takes back the last `count` draws, so that they come again.
  void Rewind(uint64_t count) {
    if (count == 0) return;
    const uint64_t draw = Position() - count;
    next_block_ = draw / PHILOX_BATCH_WORDS * PHILOX_BATCH_BLOCKS;
    Refill();
    next_ = static_cast<int32_t>(draw % PHILOX_BATCH_WORDS);
  }

  PhiloxPath path() const { return path_; }

 private:
  // Out of the draws' way: one draw in 128 refills.
  [[gnu::cold, gnu::noinline]] void Refill() {
    FillPhiloxBatch(path_, key0_, key1_, next_block_, words_);
    next_block_ += PHILOX_BATCH_BLOCKS;
    next_ = 0;
  }

  uint32_t words_[PHILOX_BATCH_WORDS] = {};
  uint64_t next_block_ = 0;  // the first block after the buffer
  uint32_t key0_;
  uint32_t key1_;
  PhiloxPath path_;
  int32_t next_ = PHILOX_BATCH_WORDS;  // the buffer is empty until the first draw
};

}  // namespace quorlen
