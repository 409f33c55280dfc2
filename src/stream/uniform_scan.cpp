#include "stream/uniform_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorlen {

namespace {

size_t FindPortable(const double* u, size_t n, double bound) {
  for (size_t i = 0; i < n; ++i) {
    if (bound > u[i]) return i;
  }
  return n;
}

#if defined(__x86_64__)

// bound > u in each lane, false for a NaN as in the scalar test: ordered, quiet.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d Below(__m256d bound, __m256d u) {
  return _mm256_cmp_pd(bound, u, _CMP_GT_OQ);
}

// The lanes of a comparison as bits, lane 0 lowest.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned Lanes(__m256d c) {
  return static_cast<unsigned>(_mm256_movemask_pd(c));
}

// Kept out of every caller: a caller compiled for the baseline processor must
// not take in, or drop, code for another one through interprocedural passes.
// Most stretches of a loaded point are a few dozen ticks and end on an
// arrival, so the draw is found in the lanes of the block that holds it and
// the last one to three draws are read by a masked load: no draw is tested
// one at a time.
[[gnu::target("avx2"), gnu::noipa]] size_t FindAvx2(const double* u, size_t n, double bound) {
  constexpr size_t BLOCK = 16;  // four registers of four draws, one test
  const __m256d b = _mm256_set1_pd(bound);
  size_t i = 0;
  for (; i + BLOCK <= n; i += BLOCK) {
    const __m256d c0 = Below(b, _mm256_loadu_pd(u + i));
    const __m256d c1 = Below(b, _mm256_loadu_pd(u + i + 4));
    const __m256d c2 = Below(b, _mm256_loadu_pd(u + i + 8));
    const __m256d c3 = Below(b, _mm256_loadu_pd(u + i + 12));
    const __m256d any = _mm256_or_pd(_mm256_or_pd(c0, c1), _mm256_or_pd(c2, c3));
    if (!_mm256_testz_pd(any, any)) {
      const unsigned found = Lanes(c0) | Lanes(c1) << 4 | Lanes(c2) << 8 | Lanes(c3) << 12;
      return i + static_cast<size_t>(__builtin_ctz(found));
    }
  }
  for (; i + 4 <= n; i += 4) {
    const unsigned found = Lanes(Below(b, _mm256_loadu_pd(u + i)));
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
  }
  if (i < n) {
    // Lanes past the end are neither read nor counted (a masked lane loads 0).
    const __m256i live = _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(n - i)),
                                            _mm256_setr_epi64x(0, 1, 2, 3));
    const unsigned found =
        Lanes(Below(b, _mm256_maskload_pd(u + i, live))) & Lanes(_mm256_castsi256_pd(live));
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(found));
  }
  return n;
}

#endif  // __x86_64__

}  // namespace

bool ScanPathIsAvailable(ScanPath path) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return path == ScanPath::PORTABLE || __builtin_cpu_supports("avx2");
#else
  return path == ScanPath::PORTABLE;
#endif
}

ScanPath FastestScanPath() {
  static const ScanPath fastest =
      ScanPathIsAvailable(ScanPath::AVX2) ? ScanPath::AVX2 : ScanPath::PORTABLE;
  return fastest;
}

size_t FindFirstBelow(ScanPath path, const double* u, size_t n, double bound) {
#if defined(__x86_64__)
  if (path == ScanPath::AVX2) return FindAvx2(u, n, bound);
#endif
  (void)path;
  return FindPortable(u, n, bound);
}

}  // namespace quorlen
