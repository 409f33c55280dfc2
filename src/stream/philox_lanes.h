// The vector paths of Philox4x32-10: eight blocks to a 256-bit register, two
// groups at a time. Included by the file of each path, which is built for
// its instruction set (AVX2, or AVX-512 on 256-bit registers) and gives the
// round; the rest is this one loop. Everything here has internal linkage, so
// that each path keeps its own copy, built with its own instructions.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

#include "stream/philox_blocks.h"

namespace quorlen {
namespace {

// The round function of Philox4x32: the two multipliers, whose 64-bit
// products give a high and a low word each, and the Weyl increments that
// bump the key between rounds.
constexpr uint32_t PHILOX_M0 = 0xD2511F53;
constexpr uint32_t PHILOX_M1 = 0xCD9E8D57;
constexpr uint32_t PHILOX_W0 = 0x9E3779B9;  // the golden ratio, 32 fractional bits
constexpr uint32_t PHILOX_W1 = 0xBB67AE85;  // sqrt(3) - 1, 32 fractional bits
constexpr int PHILOX_ROUNDS = 10;

constexpr int LANES = 8;  // blocks to a 256-bit register

// Round r takes the key plus r Weyl increments.
struct RoundKeys {
  uint32_t k0[PHILOX_ROUNDS];
  uint32_t k1[PHILOX_ROUNDS];
};

RoundKeys MakeRoundKeys(uint32_t key0, uint32_t key1) {
  RoundKeys keys{};
  for (int r = 0; r < PHILOX_ROUNDS; ++r) {
    keys.k0[r] = key0 + static_cast<uint32_t>(r) * PHILOX_W0;
    keys.k1[r] = key1 + static_cast<uint32_t>(r) * PHILOX_W1;
  }
  return keys;
}

// Eight blocks, one to a lane, each word in its own register.
struct Lanes8 {
  __m256i x0, x1, x2, x3;
};

// The counters of blocks first_block + 0 to 7: the low words count up, and a
// lane whose low word wrapped carries one into its high word.
[[gnu::always_inline]] inline Lanes8 StartLanes8(uint64_t first_block) {
  const __m256i low = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(first_block)));
  const __m256i high =
      _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(first_block >> 32)));
  const __m256i lows = _mm256_add_epi32(low, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  // Unsigned low > lows, as a signed comparison with the sign bits flipped.
  const __m256i sign = _mm256_set1_epi32(INT32_MIN);
  const __m256i wrapped =
      _mm256_cmpgt_epi32(_mm256_xor_si256(low, sign), _mm256_xor_si256(lows, sign));
  return {lows, _mm256_sub_epi32(high, wrapped), _mm256_setzero_si256(), _mm256_setzero_si256()};
}

// The eight blocks to memory in block order: the words of each register go to
// four registers of two whole blocks each.
[[gnu::always_inline]] inline void StoreLanes8(const Lanes8& s, uint32_t* words) {
  const __m256i w01_lo = _mm256_unpacklo_epi32(s.x0, s.x1);  // blocks 0 1 | 4 5
  const __m256i w01_hi = _mm256_unpackhi_epi32(s.x0, s.x1);  // blocks 2 3 | 6 7
  const __m256i w23_lo = _mm256_unpacklo_epi32(s.x2, s.x3);
  const __m256i w23_hi = _mm256_unpackhi_epi32(s.x2, s.x3);
  const __m256i b0_b4 = _mm256_unpacklo_epi64(w01_lo, w23_lo);
  const __m256i b1_b5 = _mm256_unpackhi_epi64(w01_lo, w23_lo);
  const __m256i b2_b6 = _mm256_unpacklo_epi64(w01_hi, w23_hi);
  const __m256i b3_b7 = _mm256_unpackhi_epi64(w01_hi, w23_hi);
  constexpr int LOW_HALVES = 0x20;
  constexpr int HIGH_HALVES = 0x31;
  auto* out = reinterpret_cast<__m256i*>(words);
  _mm256_storeu_si256(out + 0, _mm256_permute2x128_si256(b0_b4, b1_b5, LOW_HALVES));
  _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(b2_b6, b3_b7, LOW_HALVES));
  _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(b0_b4, b1_b5, HIGH_HALVES));
  _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(b2_b6, b3_b7, HIGH_HALVES));
}

struct HiLo {
  __m256i hi;
  __m256i lo;
};

// Two groups of eight blocks at a time, whose rounds interleave to hide the
// latency of the multiplies.
static_assert(PHILOX_BATCH_BLOCKS % (2 * LANES) == 0);

template <void (*Round)(Lanes8& s, __m256i k0, __m256i k1)>
[[gnu::always_inline]] inline void FillLanes(uint32_t key0, uint32_t key1, uint64_t first_block,
                                             uint32_t* words) {
  const RoundKeys keys = MakeRoundKeys(key0, key1);
  for (int start = 0; start < PHILOX_BATCH_BLOCKS; start += 2 * LANES) {
    Lanes8 a = StartLanes8(first_block + static_cast<uint64_t>(start));
    Lanes8 b = StartLanes8(first_block + static_cast<uint64_t>(start + LANES));
#pragma GCC unroll 10
    for (int r = 0; r < PHILOX_ROUNDS; ++r) {
      const __m256i k0 = _mm256_set1_epi32(static_cast<int>(keys.k0[r]));
      const __m256i k1 = _mm256_set1_epi32(static_cast<int>(keys.k1[r]));
      Round(a, k0, k1);
      Round(b, k0, k1);
    }
    StoreLanes8(a, words + start * PHILOX_WORDS_PER_BLOCK);
    StoreLanes8(b, words + (start + LANES) * PHILOX_WORDS_PER_BLOCK);
  }
}

}  // namespace
}  // namespace quorlen

#endif  // __x86_64__
