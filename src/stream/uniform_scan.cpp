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

// Kept out of every caller: a caller compiled for the baseline processor must
// not take in, or drop, code for another one through interprocedural passes.
[[gnu::target("avx2"), gnu::noipa]] size_t FindAvx2(const double* u, size_t n, double bound) {
  constexpr size_t BLOCK = 16;  // four registers of four draws, one test
  const __m256d b = _mm256_set1_pd(bound);
  size_t i = 0;
  for (; i + BLOCK <= n; i += BLOCK) {
    // bound > u, false for a NaN as in the scalar test: ordered, quiet.
    const __m256d c0 = _mm256_cmp_pd(b, _mm256_loadu_pd(u + i), _CMP_GT_OQ);
    const __m256d c1 = _mm256_cmp_pd(b, _mm256_loadu_pd(u + i + 4), _CMP_GT_OQ);
    const __m256d c2 = _mm256_cmp_pd(b, _mm256_loadu_pd(u + i + 8), _CMP_GT_OQ);
    const __m256d c3 = _mm256_cmp_pd(b, _mm256_loadu_pd(u + i + 12), _CMP_GT_OQ);
    const __m256d any = _mm256_or_pd(_mm256_or_pd(c0, c1), _mm256_or_pd(c2, c3));
    if (!_mm256_testz_pd(any, any)) break;  // the block holds the first one
  }
  for (; i < n; ++i) {
    if (bound > u[i]) return i;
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
