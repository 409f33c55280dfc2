#include "stream/philox_blocks.h"

#include <Random123/philox.h>

#include <cstdint>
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
[[gnu::target("avx2"), gnu::always_inline]] inline Lanes8 StartLanes8(uint64_t first_block) {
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

// One round on eight blocks with the round key (k0, k1):
//   x0, x1, x2, x3 <- hi(M1 x2) ^ x1 ^ k0, lo(M1 x2), hi(M0 x0) ^ x3 ^ k1, lo(M0 x0).
[[gnu::target("avx2"), gnu::always_inline]] inline void RoundAvx2(Lanes8& s, __m256i k0,
                                                                  __m256i k1) {
  const HiLo p0 = MulHiLoAvx2(s.x0, _mm256_set1_epi32(static_cast<int>(PHILOX_M0)));
  const HiLo p1 = MulHiLoAvx2(s.x2, _mm256_set1_epi32(static_cast<int>(PHILOX_M1)));
  s.x0 = _mm256_xor_si256(_mm256_xor_si256(p1.hi, s.x1), k0);
  s.x1 = p1.lo;
  s.x2 = _mm256_xor_si256(_mm256_xor_si256(p0.hi, s.x3), k1);
  s.x3 = p0.lo;
}

// The same multiply with the AVX-512 instructions on 256-bit registers: one
// two-source permute takes the high (or low) words of both products back to
// their lanes. (Their 512-bit form was faster per draw, but lowered the
// clock of the core for the simulation around it.)
[[gnu::target("avx2,avx512f,avx512vl"), gnu::always_inline]] inline HiLo MulHiLoAvx512Vl(
    __m256i a, __m256i m) {
  const __m256i even = _mm256_mul_epu32(a, m);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);
  // Index k < 8 takes word k of `even`, 8 + k word k of `odd`.
  const __m256i high_words = _mm256_setr_epi32(1, 9, 3, 11, 5, 13, 7, 15);
  const __m256i low_words = _mm256_setr_epi32(0, 8, 2, 10, 4, 12, 6, 14);
  return {_mm256_permutex2var_epi32(even, high_words, odd),
          _mm256_permutex2var_epi32(even, low_words, odd)};
}

// RoundAvx2 with a three-way exclusive or in one instruction.
[[gnu::target("avx2,avx512f,avx512vl"), gnu::always_inline]] inline void RoundAvx512Vl(Lanes8& s,
                                                                                       __m256i k0,
                                                                                       __m256i k1) {
  constexpr int XOR3 = 0x96;  // the truth table of a ^ b ^ c
  const HiLo p0 = MulHiLoAvx512Vl(s.x0, _mm256_set1_epi32(static_cast<int>(PHILOX_M0)));
  const HiLo p1 = MulHiLoAvx512Vl(s.x2, _mm256_set1_epi32(static_cast<int>(PHILOX_M1)));
  s.x0 = _mm256_ternarylogic_epi32(p1.hi, s.x1, k0, XOR3);
  s.x1 = p1.lo;
  s.x2 = _mm256_ternarylogic_epi32(p0.hi, s.x3, k1, XOR3);
  s.x3 = p0.lo;
}

// Two groups of eight blocks at a time, whose rounds interleave to hide the
// latency of the multiplies. The vector paths are kept out of the
// interprocedural passes: facts derived about a function built for another
// instruction set must not let a caller drop or move the call.
static_assert(PHILOX_BATCH_BLOCKS % (2 * LANES) == 0);

[[gnu::target("avx2"), gnu::noipa]] void FillAvx2(uint32_t key0, uint32_t key1,
                                                  uint64_t first_block, uint32_t* words) {
  const RoundKeys keys = MakeRoundKeys(key0, key1);
  for (int start = 0; start < PHILOX_BATCH_BLOCKS; start += 2 * LANES) {
    Lanes8 a = StartLanes8(first_block + static_cast<uint64_t>(start));
    Lanes8 b = StartLanes8(first_block + static_cast<uint64_t>(start + LANES));
#pragma GCC unroll 10
    for (int r = 0; r < PHILOX_ROUNDS; ++r) {
      const __m256i k0 = _mm256_set1_epi32(static_cast<int>(keys.k0[r]));
      const __m256i k1 = _mm256_set1_epi32(static_cast<int>(keys.k1[r]));
      RoundAvx2(a, k0, k1);
      RoundAvx2(b, k0, k1);
    }
    StoreLanes8(a, words + start * PHILOX_WORDS_PER_BLOCK);
    StoreLanes8(b, words + (start + LANES) * PHILOX_WORDS_PER_BLOCK);
  }
}

[[gnu::target("avx2,avx512f,avx512vl"), gnu::noipa]] void FillAvx512Vl(uint32_t key0, uint32_t key1,
                                                                       uint64_t first_block,
                                                                       uint32_t* words) {
  const RoundKeys keys = MakeRoundKeys(key0, key1);
  for (int start = 0; start < PHILOX_BATCH_BLOCKS; start += 2 * LANES) {
    Lanes8 a = StartLanes8(first_block + static_cast<uint64_t>(start));
    Lanes8 b = StartLanes8(first_block + static_cast<uint64_t>(start + LANES));
#pragma GCC unroll 10
    for (int r = 0; r < PHILOX_ROUNDS; ++r) {
      const __m256i k0 = _mm256_set1_epi32(static_cast<int>(keys.k0[r]));
      const __m256i k1 = _mm256_set1_epi32(static_cast<int>(keys.k1[r]));
      RoundAvx512Vl(a, k0, k1);
      RoundAvx512Vl(b, k0, k1);
    }
    StoreLanes8(a, words + start * PHILOX_WORDS_PER_BLOCK);
    StoreLanes8(b, words + (start + LANES) * PHILOX_WORDS_PER_BLOCK);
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
    case PhiloxPath::AVX512VL:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  }
  return false;
#else
  return path == PhiloxPath::PORTABLE;
#endif
}

PhiloxPath FastestPhiloxPath() {
  static const PhiloxPath fastest = [] {
    for (const PhiloxPath path : {PhiloxPath::AVX512VL, PhiloxPath::AVX2}) {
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
    case PhiloxPath::AVX512VL:
      FillAvx512Vl(key0, key1, first_block, words);
      return;
#endif
    default:
      FillPortable(key0, key1, first_block, words);
      return;
  }
}

}  // namespace quorlen
