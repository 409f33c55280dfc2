// The search of a run of draws for the first one below a bound: the arrival
// test of the quiet ticks over a whole chunk at once. Every path gives the
// same index; the path is chosen at run time from what the processor reports.
#pragma once

#include <cstddef>

namespace quorlen {

enum class ScanPath {
  PORTABLE,  // one draw after another; runs everywhere
  AVX2,      // sixteen draws to a test in 256-bit lanes
};

// Whether this processor can run `path`.
bool ScanPathIsAvailable(ScanPath path);

// The fastest path this processor runs, found once.
ScanPath FastestScanPath();

// The index of the first of u[0], ..., u[n - 1] with bound > u[i], or n if
// there is none. `path` must be available.
size_t FindFirstBelow(ScanPath path, const double* u, size_t n, double bound);

}  // namespace quorlen
