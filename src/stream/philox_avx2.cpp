// The AVX2 path of the Philox refill; this file is built with -mavx2.
#include "stream/philox_kernels.h"

#if defined(__x86_64__)

#include "stream/philox_lanes.h"

namespace quorlen {

namespace {

// The high and low words of a * m in every 32-bit lane. The multiply takes
// the even lanes only, so the odd lanes are shifted down and multiplied
// apart, and the halves are merged back lane by lane.
[[gnu::always_inline]] inline HiLo MulHiLoAvx2(__m256i a, __m256i m) {
  const __m256i even = _mm256_mul_epu32(a, m);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);
  constexpr int ODD_LANES = 0xaa;
  return {_mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, ODD_LANES),
          _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), ODD_LANES)};
}

// One round on eight blocks with the round key (k0, k1):
//   x0, x1, x2, x3 <- hi(M1 x2) ^ x1 ^ k0, lo(M1 x2), hi(M0 x0) ^ x3 ^ k1, lo(M0 x0).
[[gnu::always_inline]] inline void RoundAvx2(Lanes8& s, __m256i k0, __m256i k1) {
  const HiLo p0 = MulHiLoAvx2(s.x0, _mm256_set1_epi32(static_cast<int>(PHILOX_M0)));
  const HiLo p1 = MulHiLoAvx2(s.x2, _mm256_set1_epi32(static_cast<int>(PHILOX_M1)));
  s.x0 = _mm256_xor_si256(_mm256_xor_si256(p1.hi, s.x1), k0);
  s.x1 = p1.lo;
  s.x2 = _mm256_xor_si256(_mm256_xor_si256(p0.hi, s.x3), k1);
  s.x3 = p0.lo;
}

}  // namespace

// Kept out of the interprocedural passes: facts derived about a function built
// for another instruction set must not let a caller drop or move the call.
[[gnu::noipa]] void FillPhiloxAvx2(uint32_t key0, uint32_t key1, uint64_t first_block,
                                   uint32_t* words) {
  FillLanes<RoundAvx2>(key0, key1, first_block, words);
}

}  // namespace quorlen

#endif  // __x86_64__
