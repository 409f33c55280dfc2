#include "model/repeated_sum.h"

#include <algorithm>
#include <bit>

namespace quorlen {

namespace {

constexpr int FRACTION_BITS = 52;
constexpr uint64_t FRACTION_MASK = (uint64_t{1} << FRACTION_BITS) - 1;
constexpr uint64_t HIDDEN_BIT = uint64_t{1} << FRACTION_BITS;
// The significand, counted in ulps of the binade, of the next binade's first
// double: a sum may land on it, but not go past it, in closed form.
constexpr uint64_t BINADE_TOP = uint64_t{1} << (FRACTION_BITS + 1);
constexpr uint64_t LARGEST_FINITE_EXPONENT = 2046;

// `steps` additions that add `ulps` ulps each.
struct UlpRun {
  uint64_t steps;
  uint64_t ulps;
};

// The run of the next additions (at most `times`) that provably add the same
// whole number of ulps of s; no steps when that cannot be shown for the first.
UlpRun SameUlpRun(double s, double x, uint64_t times) {
  const uint64_t sum_bits = std::bit_cast<uint64_t>(s);
  const uint64_t x_bits = std::bit_cast<uint64_t>(x);
  const uint64_t sum_exponent = sum_bits >> FRACTION_BITS;  // with the sign: s > 0 only
  const uint64_t x_exponent = x_bits >> FRACTION_BITS;
  // A positive normal s below the largest binade, a positive normal x no
  // larger in exponent.
  if (sum_exponent == 0 || sum_exponent >= LARGEST_FINITE_EXPONENT) return {0, 0};
  if (x_exponent == 0 || x_exponent > sum_exponent) return {0, 0};
  const uint64_t sum_ulps = (sum_bits & FRACTION_MASK) | HIDDEN_BIT;
  const uint64_t x_significand = (x_bits & FRACTION_MASK) | HIDDEN_BIT;
  // x in ulps of s: q whole ones and a remainder below one ulp, against half
  // an ulp. From 54 binades down, x is less than half an ulp and s + x
  // rounds back to s, whatever s is; above, x rounds to one ulp or more.
  const uint64_t shift = sum_exponent - x_exponent;
  if (shift > FRACTION_BITS + 1) return {times, 0};
  uint64_t ulps = x_significand >> shift;  // q
  if (shift > 0) {
    const uint64_t remainder = x_significand & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (remainder == half) return {0, 0};  // a tie: the sum's last bit decides
    if (remainder > half) ulps += 1;
  }
  // Addition k starts at sum_ulps + k * ulps and stays below the binade top
  // before rounding while sum_ulps + k * ulps + q + 1 <= BINADE_TOP.
  const uint64_t q = x_significand >> shift;
  if (sum_ulps + q + 1 > BINADE_TOP) return {0, 0};
  const uint64_t room = BINADE_TOP - (sum_ulps + q + 1);
  if (static_cast<unsigned __int128>(times - 1) * ulps <= room) return {times, ulps};
  return {room / ulps + 1, ulps};
}

}  // namespace

double AddRepeatedly(double s, double x, uint64_t times) {
  while (times > 0) {
    const UlpRun run = SameUlpRun(s, x, times);
    if (run.steps == 0) {
      s = s + x;
      times -= 1;
      continue;
    }
    // At most up to the binade top, where the carry out of the fraction
    // moves the exponent on: the first double of the next binade.
    s = std::bit_cast<double>(std::bit_cast<uint64_t>(s) + run.steps * run.ulps);
    times -= run.steps;
  }
  return s;
}

}  // namespace quorlen
