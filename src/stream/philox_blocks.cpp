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

// Round r takes the key plus r Weyl increments.
[[gnu::always_inline]] inline uint32_t RoundKey0(uint32_t key0, int r) {
  return key0 + static_cast<uint32_t>(r) * PHILOX_W0;
}
[[gnu::always_inline]] inline uint32_t RoundKey1(uint32_t key1, int r) {
  return key1 + static_cast<uint32_t>(r) * PHILOX_W1;
}

// Two groups of eight blocks at a time, whose rounds interleave to hide the
// latency of the multiplies. The vector paths are kept out of the
// interprocedural passes: facts derived about a function built for another
// instruction set must not let a caller drop or move the call.
[[gnu::target("avx2"), gnu::noipa]] void FillAvx2(uint32_t key0, uint32_t key1,
                                                  uint64_t first_block, uint32_t* words) {
  static_assert(PHILOX_BATCH_BLOCKS % (2 * AVX2_LANES) == 0);
  for (int start = 0; start < PHILOX_BATCH_BLOCKS; start += 2 * AVX2_LANES) {
    Lanes8 a = StartLanes8(first_block + static_cast<uint64_t>(start));
    Lanes8 b = StartLanes8(first_block + static_cast<uint64_t>(start + AVX2_LANES));
#pragma GCC unroll 10
    for (int r = 0; r < PHILOX_ROUNDS; ++r) {
      const __m256i k0 = _mm256_set1_epi32(static_cast<int>(RoundKey0(key0, r)));
      const __m256i k1 = _mm256_set1_epi32(static_cast<int>(RoundKey1(key1, r)));
      RoundAvx2(a, k0, k1);
      RoundAvx2(b, k0, k1);
    }
    StoreLanes8(a, words + start * PHILOX_WORDS_PER_BLOCK);
    StoreLanes8(b, words + (start + AVX2_LANES) * PHILOX_WORDS_PER_BLOCK);
  }
}

// The same rounds on sixteen blocks to a 512-bit register.
constexpr int AVX512_LANES = 16;

struct Lanes16 {
  __m512i x0, x1, x2, x3;
};

struct HiLo16 {
  __m512i hi;
  __m512i lo;
};

[[gnu::target("avx512f"), gnu::always_inline]] inline Lanes16 StartLanes16(uint64_t first_block) {
  alignas(64) uint32_t low[AVX512_LANES];
  alignas(64) uint32_t high[AVX512_LANES];
  for (int b = 0; b < AVX512_LANES; ++b) {
    const uint64_t index = first_block + static_cast<uint64_t>(b);
    low[b] = static_cast<uint32_t>(index);
    high[b] = static_cast<uint32_t>(index >> 32);
  }
  return {_mm512_load_si512(low), _mm512_load_si512(high), _mm512_setzero_si512(),
          _mm512_setzero_si512()};
}

// As MulHiLoAvx2, but one two-source permute takes the high (or low) words of
// both products back to their lanes.
[[gnu::target("avx512f"), gnu::always_inline]] inline HiLo16 MulHiLoAvx512(__m512i a, __m512i m) {
  const __m512i even = _mm512_mul_epu32(a, m);
  const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(a, 32), m);
  // Index k < 16 takes word k of `even`, 16 + k word k of `odd`.
  const __m512i high_words =
      _mm512_set_epi32(31, 15, 29, 13, 27, 11, 25, 9, 23, 7, 21, 5, 19, 3, 17, 1);
  const __m512i low_words =
      _mm512_set_epi32(30, 14, 28, 12, 26, 10, 24, 8, 22, 6, 20, 4, 18, 2, 16, 0);
  return {_mm512_permutex2var_epi32(even, high_words, odd),
          _mm512_permutex2var_epi32(even, low_words, odd)};
}

[[gnu::target("avx512f"), gnu::always_inline]] inline void RoundAvx512(Lanes16& s, __m512i k0,
                                                                       __m512i k1) {
  constexpr int XOR3 = 0x96;  // the truth table of a ^ b ^ c
  const __m512i m0 = _mm512_set1_epi32(static_cast<int>(PHILOX_M0));
  const __m512i m1 = _mm512_set1_epi32(static_cast<int>(PHILOX_M1));
  const HiLo16 p0 = MulHiLoAvx512(s.x0, m0);
  const HiLo16 p1 = MulHiLoAvx512(s.x2, m1);
  s.x0 = _mm512_ternarylogic_epi32(p1.hi, s.x1, k0, XOR3);
  s.x1 = p1.lo;
  s.x2 = _mm512_ternarylogic_epi32(p0.hi, s.x3, k1, XOR3);
  s.x3 = p0.lo;
}

// Sixteen blocks to memory in block order: within each 128-bit quarter as in
// StoreLanes8, then the quarters of four registers transposed.
[[gnu::target("avx512f"), gnu::always_inline]] inline void StoreLanes16(const Lanes16& s,
                                                                        uint32_t* words) {
  const __m512i w01_lo = _mm512_unpacklo_epi32(s.x0, s.x1);
  const __m512i w01_hi = _mm512_unpackhi_epi32(s.x0, s.x1);
  const __m512i w23_lo = _mm512_unpacklo_epi32(s.x2, s.x3);
  const __m512i w23_hi = _mm512_unpackhi_epi32(s.x2, s.x3);
  const __m512i b0 = _mm512_unpacklo_epi64(w01_lo, w23_lo);  // blocks 0 4 8 12
  const __m512i b1 = _mm512_unpackhi_epi64(w01_lo, w23_lo);  // blocks 1 5 9 13
  const __m512i b2 = _mm512_unpacklo_epi64(w01_hi, w23_hi);  // blocks 2 6 10 14
  const __m512i b3 = _mm512_unpackhi_epi64(w01_hi, w23_hi);  // blocks 3 7 11 15
  constexpr int QUARTERS_0101 = 0x44;
  constexpr int QUARTERS_2323 = 0xee;
  constexpr int QUARTERS_EVEN = 0x88;
  constexpr int QUARTERS_ODD = 0xdd;
  const __m512i b0415 = _mm512_shuffle_i32x4(b0, b1, QUARTERS_0101);  // blocks 0 4 1 5
  const __m512i b2637 = _mm512_shuffle_i32x4(b2, b3, QUARTERS_0101);  // blocks 2 6 3 7
  const __m512i b8c9d = _mm512_shuffle_i32x4(b0, b1, QUARTERS_2323);  // blocks 8 12 9 13
  const __m512i baebf = _mm512_shuffle_i32x4(b2, b3, QUARTERS_2323);  // blocks 10 14 11 15
  _mm512_storeu_si512(words + 0, _mm512_shuffle_i32x4(b0415, b2637, QUARTERS_EVEN));
  _mm512_storeu_si512(words + 16, _mm512_shuffle_i32x4(b0415, b2637, QUARTERS_ODD));
  _mm512_storeu_si512(words + 32, _mm512_shuffle_i32x4(b8c9d, baebf, QUARTERS_EVEN));
  _mm512_storeu_si512(words + 48, _mm512_shuffle_i32x4(b8c9d, baebf, QUARTERS_ODD));
}

[[gnu::target("avx512f"), gnu::noipa]] void FillAvx512(uint32_t key0, uint32_t key1,
                                                       uint64_t first_block, uint32_t* words) {
  static_assert(PHILOX_BATCH_BLOCKS % (2 * AVX512_LANES) == 0);
  for (int start = 0; start < PHILOX_BATCH_BLOCKS; start += 2 * AVX512_LANES) {
    Lanes16 a = StartLanes16(first_block + static_cast<uint64_t>(start));
    Lanes16 b = StartLanes16(first_block + static_cast<uint64_t>(start + AVX512_LANES));
#pragma GCC unroll 10
    for (int r = 0; r < PHILOX_ROUNDS; ++r) {
      const __m512i k0 = _mm512_set1_epi32(static_cast<int>(RoundKey0(key0, r)));
      const __m512i k1 = _mm512_set1_epi32(static_cast<int>(RoundKey1(key1, r)));
      RoundAvx512(a, k0, k1);
      RoundAvx512(b, k0, k1);
    }
    StoreLanes16(a, words + start * PHILOX_WORDS_PER_BLOCK);
    StoreLanes16(b, words + (start + AVX512_LANES) * PHILOX_WORDS_PER_BLOCK);
  }
}

#endif  // __x86_64__

}  // namespace

bool PhiloxPathIsAvailable(PhiloxPath path) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  switch (path) {
    case PhiloxPath::PORTABLE:
      return true;
    case PhiloxPath::AVX2:
      return __builtin_cpu_supports("avx2");
    case PhiloxPath::AVX512:
      return __builtin_cpu_supports("avx512f");
  }
  return false;
#else
  return path == PhiloxPath::PORTABLE;
#endif
}

PhiloxPath FastestPhiloxPath() {
  static const PhiloxPath fastest = [] {
    for (const PhiloxPath path : {PhiloxPath::AVX512, PhiloxPath::AVX2}) {
      if (PhiloxPathIsAvailable(path)) return path;
    }
    return PhiloxPath::PORTABLE;
  }();
  return fastest;
}

void FillPhiloxBatch(PhiloxPath path, uint32_t key0, uint32_t key1, uint64_t first_block,
                     uint32_t* words) {
  switch (path) {
#if defined(__x86_64__)
    case PhiloxPath::AVX2:
      FillAvx2(key0, key1, first_block, words);
      return;
    case PhiloxPath::AVX512:
      FillAvx512(key0, key1, first_block, words);
      return;
#endif
    default:
      FillPortable(key0, key1, first_block, words);
      return;
  }
}

}  // namespace quorlen
