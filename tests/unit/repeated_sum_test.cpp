// The closed form of m equal additions against the m additions themselves,
// bit for bit, on the sums the buffer averages make and on the cases where a
// closed form goes wrong first: exact ties, binade tops, tiny and huge terms.
#include "model/repeated_sum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace quorlen {
namespace {

double AddOneByOne(double s, double x, uint64_t times) {
  for (uint64_t k = 0; k < times; ++k) s = s + x;
  return s;
}

constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;

// A double from a 53-bit significand (the leading bit set) and a binary
// exponent: significand * 2^(exponent - 52).
double FromSignificand(uint64_t significand, int exponent) {
  return std::ldexp(static_cast<double>(significand), exponent - 52);
}

class RepeatedSumCases {
 public:
  explicit RepeatedSumCases(uint64_t seed) : rng_(seed) {}

  uint64_t Below(uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_); }
  uint64_t Significand() { return (uint64_t{1} << 52) | (rng_() & kFraction); }

  // Mostly the lengths of quiet stretches, now and then a long one.
  uint64_t Times() { return Below(64) == 0 ? 1 + Below(20000) : 1 + Below(2000); }

  // A share n / window after some ticks of it: the sums of the program.
  void Share(double& s, double& x) {
    constexpr double kWindows[] = {30000000.0, 300000.0, 1048576.0, 1000.0, 7.0, 3.6e9};
    const double window = kWindows[Below(6)];
    x = static_cast<double>(1 + Below(50)) / window;
    s = AddOneByOne(0.0, x, Below(4)) + static_cast<double>(Below(1000)) * x * (1 + Below(3));
  }
  // Random significands, x up to 60 binades below s.
  void Bits(double& s, double& x) {
    const int e = static_cast<int>(Below(60)) - 30;
    s = FromSignificand(Significand(), e);
    x = FromSignificand(Significand(), e - static_cast<int>(Below(61)));
  }
  // x an exact tie against the ulp of s: below the ulp, exactly half of one.
  void Tie(double& s, double& x) {
    const int e = static_cast<int>(Below(40)) - 20;
    const int shift = 1 + static_cast<int>(Below(53));
    const uint64_t half = uint64_t{1} << (shift - 1);
    const uint64_t low = (uint64_t{1} << shift) - 1;
    s = FromSignificand(Significand(), e);
    x = FromSignificand((Significand() & ~low) | half, e - shift);
  }
  // s a few additions below the top of its binade.
  void NearTop(double& s, double& x) {
    const int e = static_cast<int>(Below(40)) - 20;
    const int shift = 1 + static_cast<int>(Below(40));
    x = FromSignificand(Significand(), e - shift);
    const uint64_t step = (Significand() >> shift) + 1;  // about x in ulps of s
    const uint64_t below_top = 1 + Below(6 * step);
    s = FromSignificand((uint64_t{1} << 53) - std::min(below_top, (uint64_t{1} << 52)), e);
  }

 private:
  std::mt19937_64 rng_;
};

TEST(RepeatedSum, MatchesTheAdditionsOnRandomCases) {
  RepeatedSumCases cases(20261219);
  int failures = 0;
  for (int k = 0; k < 200000 && failures < 10; ++k) {
    double s = 0.0;
    double x = 0.0;
    switch (k % 4) {
      case 0:
        cases.Share(s, x);
        break;
      case 1:
        cases.Bits(s, x);
        break;
      case 2:
        cases.Tie(s, x);
        break;
      default:
        cases.NearTop(s, x);
        break;
    }
    const uint64_t times = cases.Times();
    const double expected = AddOneByOne(s, x, times);
    const double got = AddRepeatedly(s, x, times);
    if (std::bit_cast<uint64_t>(got) != std::bit_cast<uint64_t>(expected)) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << "s " << s << " x " << x << " times " << times << ": "
                    << got << " instead of " << expected;
    }
  }
}

// The cases that are stepped one addition at a time, and the ends of the
// closed form, each against the additions.
TEST(RepeatedSum, MatchesTheAdditionsAtTheEdges) {
  const double kMin = std::numeric_limits<double>::min();
  const double kDenormal = std::numeric_limits<double>::denorm_min();
  const double kMax = std::numeric_limits<double>::max();
  struct Case {
    double s;
    double x;
    uint64_t times;
  };
  const Case cases[] = {
      {0.0, 1.0 / 3e7, 5000},            // the first share of the window
      {0.0, 0.0, 10},                    // nothing to add
      {1.0, 0.0, 10},                    //
      {kDenormal, kDenormal, 3000},      // subnormal sums
      {kMin / 2, kMin / 3, 100},         // into the normal range
      {1.0, 3.0, 1000},                  // the term larger than the sum
      {1.0, 1.0, 70},                    // equal: one binade after another
      {1.0, 0x1p-53, 1000},              // a tie at the first step, whatever the parity
      {1.0 + 0x1p-52, 0x1p-53, 1000},    // the same from an odd sum
      {1.0, 0x1p-54, 1000},              // below half an ulp: the sum stays
      {1.0, 0x1.0000000000001p-53, 999}, // just above half an ulp: one ulp each
      {2.0 - 0x1p-52, 0x1p-52, 4},       // onto the binade top exactly
      {1.5, 0x1p-80, 100000},            // far below the ulp
      {kMax / 2, kMax / 8, 8},           // up to the largest binade
      {kMax, kMax / 4, 3},               // and beyond, to infinity
      {-1.0, 0x1p-20, 100},              // a negative sum
      {1.0, -0x1p-20, 100},              // a negative term
      {5.0, 1.0 / 3e7, 0},               // no addition
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.s << " + " << c.x << " x " << c.times);
    EXPECT_EQ(std::bit_cast<uint64_t>(AddRepeatedly(c.s, c.x, c.times)),
              std::bit_cast<uint64_t>(AddOneByOne(c.s, c.x, c.times)));
  }
}

}  // namespace
}  // namespace quorlen
