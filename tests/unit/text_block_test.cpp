// Print writes into a block exactly the characters snprintf writes, for the
// conversions it formats itself (integers, fixed and hex floats, strings,
// with widths and flags) and for those it hands to vsnprintf; so do the
// appends of one hex float or integer without a format.
#include "output/files/text_block.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quorlen {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class... Args>
std::string ByPrintf(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<size_t>(n));
  return text;
}

template <class... Args>
std::string ByPrint(const char* format, Args... args) {
  std::string block = "kept|";  // Print appends
  Print(&block, format, args...);
  EXPECT_EQ(block.compare(0, 5, "kept|"), 0);
  return block.substr(5);
}
#pragma GCC diagnostic pop

// Doubles of every kind: the values the result files hold (shares, rates,
// sums of ticks), decimal ties of the precisions written, powers of two and
// their neighbours, subnormals, zeros, infinities and NaNs of both signs, and
// random bit patterns over the whole range.
std::vector<double> ManyDoubles() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {0.0,  -0.0,     1.0,     -1.0,     0.5,      2.5,     0.000005,
                           0.0000015, 0.1, 1.0 / 3, 2.0 / 3,  123456.5, 1e22,    1e23,
                           9.999995, 0.999999, 9.9999995, 1e-300, 5e-324, -5e-324,
                           std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(), 2.2250738585072009e-308,
                           inf,  -inf,     nan,     -nan};
  for (int e = -1074; e <= 1023; e += 7) {
    const double p = std::ldexp(1.0, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, inf)});
  }
  std::mt19937_64 g(32);
  for (int k = 0; k < 20000; ++k) {
    uint64_t bits = g();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    v.push_back(d);
  }
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (int k = 0; k < 20000; ++k) {
    v.push_back(share(g));
    v.push_back(std::round(share(g) * 4e7) / 4e7);  // a count over a window of ticks
    v.push_back(std::round(share(g) * 1e6) / 1e5 + 5e-6);  // near the ties of %.5f
    v.push_back(share(g) * 1e9);
  }
  return v;
}

TEST(TextBlockTest, DoublesAsPrintfWritesThem) {
  const char* formats[] = {"%a",       " %a",   "%f",      "%.0f",  "%.5f",
                           "%11.5f",   "%10.5f", "%-11.5f", "%.17f", "x=%f\t%a\n"};
  for (const double v : ManyDoubles()) {
    std::string hex;
    AppendHexFloat(&hex, v);
    ASSERT_EQ(hex, ByPrintf("%a", v)) << v;
    for (const char* format : formats) {
      if (std::strcmp(format, "x=%f\t%a\n") == 0) {
        ASSERT_EQ(ByPrint(format, v, v), ByPrintf(format, v, v)) << format << " " << v;
      } else {
        ASSERT_EQ(ByPrint(format, v), ByPrintf(format, v)) << format << " " << v;
      }
    }
  }
}

TEST(TextBlockTest, IntegersAsPrintfWritesThem) {
  std::vector<int64_t> values = {0, 1, -1, 9, 10, -10, 99, 100, INT32_MIN, INT32_MAX, INT64_MIN,
                                 INT64_MAX};
  std::mt19937_64 g(7);
  for (int k = 0; k < 5000; ++k) {
    const int64_t v = static_cast<int64_t>(g());
    values.push_back(v);
    values.push_back(v >> (k % 64));
  }
  for (const int64_t v : values) {
    const int i = static_cast<int>(v);
    const auto u = static_cast<uint64_t>(v);
    std::string decimal;
    AppendDecimal(&decimal, v);
    decimal += ' ';
    AppendDecimal(&decimal, u);
    ASSERT_EQ(decimal, ByPrintf("%" PRId64 " %" PRIu64, v, u));
    ASSERT_EQ(ByPrint("%d|%2d|%7d|%-4d|%05d|%i", i, i, i, i, i, i),
              ByPrintf("%d|%2d|%7d|%-4d|%05d|%i", i, i, i, i, i, i));
    ASSERT_EQ(ByPrint("%u %x %08x %08" PRIx32, static_cast<unsigned>(i), static_cast<unsigned>(i),
                      static_cast<unsigned>(i), static_cast<uint32_t>(i)),
              ByPrintf("%u %x %08x %08" PRIx32, static_cast<unsigned>(i), static_cast<unsigned>(i),
                       static_cast<unsigned>(i), static_cast<uint32_t>(i)));
    ASSERT_EQ(ByPrint("%ld %7ld %lu %7lu %lld %llu", static_cast<long>(v), static_cast<long>(v),
                      static_cast<unsigned long>(u), static_cast<unsigned long>(u),
                      static_cast<long long>(v), static_cast<unsigned long long>(u)),
              ByPrintf("%ld %7ld %lu %7lu %lld %llu", static_cast<long>(v), static_cast<long>(v),
                       static_cast<unsigned long>(u), static_cast<unsigned long>(u),
                       static_cast<long long>(v), static_cast<unsigned long long>(u)));
    ASSERT_EQ(ByPrint(" %" PRId64 " %" PRIu64 " %" PRId32 " %zu", v, u, static_cast<int32_t>(v),
                      static_cast<size_t>(u)),
              ByPrintf(" %" PRId64 " %" PRIu64 " %" PRId32 " %zu", v, u, static_cast<int32_t>(v),
                       static_cast<size_t>(u)));
  }
}

// Strings and percent signs, and conversions that go to vsnprintf whole
// (precisions of integers, '+' and ' ' flags, '*' widths, %e and %g), also
// when their text is longer than its small buffer.
TEST(TextBlockTest, StringsAndHandedOverConversionsAsPrintfWritesThem) {
  const std::string longer(700, 'w');
  const char* null_string = nullptr;
  EXPECT_EQ(ByPrint("%s|%6s|%-6s|100%%|%s", "ab", "ab", "ab", ""),
            ByPrintf("%s|%6s|%-6s|100%%|%s", "ab", "ab", "ab", ""));
  EXPECT_EQ(ByPrint("[%s]", null_string), ByPrintf("[%s]", null_string));
  EXPECT_EQ(ByPrint("%s and %d", longer.c_str(), 5), ByPrintf("%s and %d", longer.c_str(), 5));
  EXPECT_EQ(ByPrint("%.3d %+d % d %*d", 7, 7, 7, 5, 7), ByPrintf("%.3d %+d % d %*d", 7, 7, 7, 5, 7));
  EXPECT_EQ(ByPrint("%e %g %.3a %08.2f %-05d", 0.1, 0.1, 0.1, -1.5, 3),
            ByPrintf("%e %g %.3a %08.2f %-05d", 0.1, 0.1, 0.1, -1.5, 3));
  EXPECT_EQ(ByPrint("%s %.2f", longer.c_str(), 1e300), ByPrintf("%s %.2f", longer.c_str(), 1e300));
  EXPECT_EQ(ByPrint("no conversion"), "no conversion");
}

}  // namespace
}  // namespace quorlen
