// The AVX-512 path of the Philox refill, on 256-bit registers; this file is
// built with -mavx2 -mavx512f -mavx512vl.
#include "stream/philox_kernels.h"

#if defined(__x86_64__)

#include "stream/philox_lanes.h"

namespace quorlen {

namespace {

// The same multiply with the AVX-512 instructions on 256-bit registers: one
// two-source permute takes the high (or low) words of both products back to
// their lanes. (Their 512-bit form was faster per draw, but lowered the
// clock of the core for the simulation around it.)
[[gnu::always_inline]] inline HiLo MulHiLoAvx512Vl(__m256i a, __m256i m) {
  const __m256i even = _mm256_mul_epu32(a, m);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);
  // Index k < 8 takes word k of `even`, 8 + k word k of `odd`.
  const __m256i high_words = _mm256_setr_epi32(1, 9, 3, 11, 5, 13, 7, 15);
  const __m256i low_words = _mm256_setr_epi32(0, 8, 2, 10, 4, 12, 6, 14);
  return {_mm256_permutex2var_epi32(even, high_words, odd),
          _mm256_permutex2var_epi32(even, low_words, odd)};
}

// One round on eight blocks with the round key (k0, k1), as the AVX2 path
// does it, with a three-way exclusive or in one instruction.
[[gnu::always_inline]] inline void RoundAvx512Vl(Lanes8& s, __m256i k0, __m256i k1) {
  constexpr int XOR3 = 0x96;  // the truth table of a ^ b ^ c
  const HiLo p0 = MulHiLoAvx512Vl(s.x0, _mm256_set1_epi32(static_cast<int>(PHILOX_M0)));
  const HiLo p1 = MulHiLoAvx512Vl(s.x2, _mm256_set1_epi32(static_cast<int>(PHILOX_M1)));
  s.x0 = _mm256_ternarylogic_epi32(p1.hi, s.x1, k0, XOR3);
  s.x1 = p1.lo;
  s.x2 = _mm256_ternarylogic_epi32(p0.hi, s.x3, k1, XOR3);
  s.x3 = p0.lo;
}

}  // namespace

// Kept out of the interprocedural passes: facts derived about a function built
// for another instruction set must not let a caller drop or move the call.
[[gnu::noipa]] void FillPhiloxAvx512Vl(uint32_t key0, uint32_t key1, uint64_t first_block,
                                       uint32_t* words) {
  FillLanes<RoundAvx512Vl>(key0, key1, first_block, words);
}

}  // namespace quorlen

#endif  // __x86_64__
