#include "stream/philox_blocks.h"

#include <Random123/philox.h>

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorlen {

namespace {

void FillPortable(uint32_t key0, uint32_t key1, uint64_t first_block, uint32_t* words) {
  using Generator = r123::Philox4x32;
  const Generator::key_type key = {{key0, key1}};
  for (int b = 0; b < PHILOX_BATCH_BLOCKS; ++b) {
    const uint64_t index = first_block + static_cast<uint64_t>(b);
    const Generator::ctr_type counter = {
        {static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32), 0, 0}};
    const Generator::ctr_type out = Generator()(counter, key);
    std::memcpy(words + b * PHILOX_WORDS_PER_BLOCK, out.v, sizeof out.v);
  }
}

#if defined(__x86_64__)

// The round function of Philox4x32: the two multipliers, whose 64-bit
// products give a high and a low word each, and the Weyl increments that
// bump the key between rounds.
constexpr uint32_t PHILOX_M0 = 0xD2511F53;
constexpr uint32_t PHILOX_M1 = 0xCD9E8D57;
constexpr uint32_t PHILOX_W0 = 0x9E3779B9;  // the golden ratio, 32 fractional bits
constexpr uint32_t PHILOX_W1 = 0xBB67AE85;  // sqrt(3) - 1, 32 fractional bits
constexpr int PHILOX_ROUNDS = 10;

constexpr int AVX2_LANES = 8;

struct HiLo {
  __m256i hi;
  __m256i lo;
};

// The high and low words of a * m in every 32-bit lane. The multiply takes
// the even lanes only, so the odd lanes are shifted down and multiplied
// apart, and the halves are merged back lane by lane.
[[gnu::target("avx2"), gnu::always_inline]] inline HiLo MulHiLoAvx2(__m256i a, __m256i m) {
  const __m256i even = _mm256_mul_epu32(a, m);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);
  constexpr int ODD_LANES = 0xaa;
  return {_mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, ODD_LANES),
          _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), ODD_LANES)};
}

// Eight blocks, one to a lane, each word in its own register.
struct Lanes8 {
  __m256i x0, x1, x2, x3;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Lanes8 StartLanes8(uint64_t first_block) {
  alignas(32) uint32_t low[AVX2_LANES];
  alignas(32) uint32_t high[AVX2_LANES];
  for (int b = 0; b < AVX2_LANES; ++b) {
    const uint64_t index = first_block + static_cast<uint64_t>(b);
    low[b] = static_cast<uint32_t>(index);
    high[b] = static_cast<uint32_t>(index >> 32);
  }
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(low)),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(high)), _mm256_setzero_si256(),
          _mm256_setzero_si256()};
}

// One round on eight blocks with the round key (k0, k1):
//   x0, x1, x2, x3 <- hi(M1 x2) ^ x1 ^ k0, lo(M1 x2), hi(M0 x0) ^ x3 ^ k1, lo(M0 x0).
[[gnu::target("avx2"), gnu::always_inline]] inline void RoundAvx2(Lanes8& s, __m256i k0,
                                                                  __m256i k1) {
  const __m256i m0 = _mm256_set1_epi32(static_cast<int>(PHILOX_M0));
  const __m256i m1 = _mm256_set1_epi32(static_cast<int>(PHILOX_M1));
  const HiLo p0 = MulHiLoAvx2(s.x0, m0);
  const HiLo p1 = MulHiLoAvx2(s.x2, m1);
  s.x0 = _mm256_xor_si256(_mm256_xor_si256(p1.hi, s.x1), k0);
  s.x1 = p1.lo;
  s.x2 = _mm256_xor_si256(_mm256_xor_si256(p0.hi, s.x3), k1);
  s.x3 = p0.lo;
}

// The eight blocks to memory in block order: the words of each register go to
// four registers of two whole blocks each.
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreLanes8(const Lanes8& s,
                                                                    uint32_t* words) {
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

// Round r takes the key plus r Weyl increments. Two groups of eight blocks, whose rounds interleave
// to hide the latency of the multiplies. Kept out of the interprocedural passes: facts derived
// about a function built for another instruction set must not let a caller drop or move the call.
[[gnu::target("avx2"), gnu::noipa]] void FillAvx2(uint32_t key0, uint32_t key1,
                                                  uint64_t first_block, uint32_t* words) {
  static_assert(PHILOX_BATCH_BLOCKS == 2 * AVX2_LANES);
  Lanes8 a = StartLanes8(first_block);
  Lanes8 b = StartLanes8(first_block + AVX2_LANES);
#pragma GCC unroll 10
  for (int r = 0; r < PHILOX_ROUNDS; ++r) {
    const uint32_t round = static_cast<uint32_t>(r);
    const __m256i k0 = _mm256_set1_epi32(static_cast<int>(key0 + round * PHILOX_W0));
    const __m256i k1 = _mm256_set1_epi32(static_cast<int>(key1 + round * PHILOX_W1));
    RoundAvx2(a, k0, k1);
    RoundAvx2(b, k0, k1);
  }
  StoreLanes8(a, words);
  StoreLanes8(b, words + AVX2_LANES * PHILOX_WORDS_PER_BLOCK);
}

#endif  // __x86_64__

}  // namespace

bool PhiloxPathIsAvailable(PhiloxPath path) {
  switch (path) {
    case PhiloxPath::PORTABLE:
      return true;
    case PhiloxPath::AVX2:
#if defined(__x86_64__)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

PhiloxPath FastestPhiloxPath() {
  static const PhiloxPath fastest =
      PhiloxPathIsAvailable(PhiloxPath::AVX2) ? PhiloxPath::AVX2 : PhiloxPath::PORTABLE;
  return fastest;
}

void FillPhiloxBatch(PhiloxPath path, uint32_t key0, uint32_t key1, uint64_t first_block,
                     uint32_t* words) {
  switch (path) {
#if defined(__x86_64__)
    case PhiloxPath::AVX2:
      FillAvx2(key0, key1, first_block, words);
      return;
#endif
    default:
      FillPortable(key0, key1, first_block, words);
      return;
  }
}

}  // namespace quorlen
