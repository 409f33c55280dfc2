// Philox4x32-10 over a run of consecutive block indices at once, so that the
// per-point stream refills its buffer in vector lanes instead of one block per
// call. Every path gives exactly the blocks of Random123's r123::Philox4x32,
// which stays the portable path and the reference the others are tested
// against.
#pragma once

#include <cstdint>

namespace quorlen {

// The blocks of one refill: 32 blocks of four words, twice two groups of
// eight lanes for the vector paths.
constexpr int PHILOX_BATCH_BLOCKS = 32;
constexpr int PHILOX_WORDS_PER_BLOCK = 4;
constexpr int PHILOX_BATCH_WORDS = PHILOX_BATCH_BLOCKS * PHILOX_WORDS_PER_BLOCK;

enum class PhiloxPath {
  PORTABLE,  // Random123, one block per call; runs everywhere
  AVX2,      // eight blocks per round in 256-bit lanes
  AVX512VL,  // the same with AVX-512 instructions on 256-bit registers
};

// Whether this processor can run `path`.
bool PhiloxPathIsAvailable(PhiloxPath path);

// The path a stream takes unless told otherwise: the first of AVX512VL, AVX2
// and PORTABLE that this processor runs (the fastest in the benchmark), found
// once.
PhiloxPath FastestPhiloxPath();

// Writes blocks first_block to first_block + PHILOX_BATCH_BLOCKS - 1 of the
// stream keyed (key0, key1) to `words`, block after block, four words each.
// Block b has counter {b low word, b high word, 0, 0}; the index wraps
// modulo 2^64. `path` must be available.
void FillPhiloxBatch(PhiloxPath path, uint32_t key0, uint32_t key1, uint64_t first_block,
                     uint32_t* words);

}  // namespace quorlen
