// The one uniform random source of a run: the minimal standard generator
// (multiplier 16807, modulus 2^31 - 1) behind a 32-entry shuffle table.
#pragma once

#include <cstdint>

namespace quorlen {

constexpr int64_t RNG_A = 16807;
constexpr int64_t RNG_M = 2147483647;  // 2^31 - 1
constexpr int64_t RNG_Q = 127773;      // M / A
constexpr int64_t RNG_R = 2836;        // M % A
constexpr int RNG_TABLE_SIZE = 32;
constexpr int64_t RNG_DIV = 1 + (RNG_M - 1) / RNG_TABLE_SIZE;
constexpr double RNG_SCALE = 1.0 / RNG_M;
constexpr double RNG_MAX = 1.0 - 1.2e-7;  // largest value returned
static_assert(RNG_M == RNG_A * RNG_Q + RNG_R);
static_assert(RNG_DIV == 67108864);

// One step s -> A * s mod M by Schrage's decomposition, valid for any state.
constexpr int64_t SchrageStep(int64_t s) {
  const int64_t k = s / RNG_Q;
  s = RNG_A * (s - k * RNG_Q) - RNG_R * k;
  if (s < 0) s += RNG_M;
  return s;
}

// The same step for 0 < s < M, where the product fits 46 bits and reduces
// modulo 2^31 - 1 by folding the high bits onto the low ones.
constexpr int64_t FoldStep(int64_t s) {
  const uint64_t p = static_cast<uint64_t>(s) * RNG_A;
  uint64_t r = (p & static_cast<uint64_t>(RNG_M)) + (p >> 31);
  if (r >= static_cast<uint64_t>(RNG_M)) r -= RNG_M;
  return static_cast<int64_t>(r);
}

inline int64_t GeneratorStep(int64_t s) {
  return (s > 0 && s < RNG_M) ? FoldStep(s) : SchrageStep(s);
}

struct Random {
  int64_t idum = 0;  // state; a value <= 0 asks for (re)initialisation
  int64_t iy = 0;    // last table entry taken; 0 until the table is filled
  int64_t iv[RNG_TABLE_SIZE] = {};

  friend bool operator==(const Random&, const Random&) = default;
};

// A double in (0, 1), never above RNG_MAX.
inline double RandUniformBasic(Random& g, int64_t* state) {
  if (*state <= 0 || g.iy == 0) {
    *state = (-*state < 1) ? 1 : -*state;
    for (int j = RNG_TABLE_SIZE + 7; j >= 0; --j) {
      *state = GeneratorStep(*state);
      if (j < RNG_TABLE_SIZE) g.iv[j] = *state;
    }
    g.iy = g.iv[0];
  }
  *state = GeneratorStep(*state);
  const int64_t j = g.iy / RNG_DIV;
  g.iy = g.iv[j];
  g.iv[j] = *state;
  const double v = RNG_SCALE * static_cast<double>(g.iy);
  return v > RNG_MAX ? RNG_MAX : v;
}

inline double RandUniform(Random& g, double a, double b) {
  const double d = b - a;
  const double u = RandUniformBasic(g, &g.idum);
  return u * d + a;
}

// A generator in its steady state: the table is filled and the state lies in
// (0, M), which a seeded stream never leaves.
inline bool IsSteady(const Random& g) { return g.idum > 0 && g.idum < RNG_M && g.iy != 0; }

// Steady draws with the state and the last table entry held in registers;
// the table stays in the generator. Sync() before anything else draws from
// the generator, Reload() after.
class SteadyStream {
 public:
  explicit SteadyStream(Random& g) : g_(g), idum_(g.idum), iy_(g.iy) {}

  // RandUniform(g, 0.0, 1.0) without the checks for re-initialisation; the
  // value is the same double, since u * 1.0 + 0.0 is u.
  double Uniform01() {
    idum_ = FoldStep(idum_);
    const int64_t j = iy_ >> 26;  // iy / RNG_DIV for 0 < iy < M
    static_assert(RNG_DIV == int64_t{1} << 26);
    iy_ = g_.iv[j];
    g_.iv[j] = idum_;
    const double v = RNG_SCALE * static_cast<double>(iy_);
    return v > RNG_MAX ? RNG_MAX : v;
  }
  void Sync() {
    g_.idum = idum_;
    g_.iy = iy_;
  }
  void Reload() {
    idum_ = g_.idum;
    iy_ = g_.iy;
  }

 private:
  Random& g_;
  int64_t idum_;
  int64_t iy_;
};

// Seeds the generator: idum = -seed, one draw that fills the table and is
// thrown away, then idum = seed.
inline void RandInitUniform(Random& g, int64_t seed) {
  g.idum = -seed;
  RandUniformBasic(g, &g.idum);
  g.idum = seed;
}

}  // namespace quorlen
