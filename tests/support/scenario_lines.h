// Settings of lines other than the built-in one, for the tests that run them.
#pragma once

#include <cstdint>

#include "model/sweep_settings.h"

namespace quorlen::test {

// A line of `pairs` pairs; an interference range of 0 takes the range.
inline SweepSettings Line(int32_t pairs, int32_t pair_distance, int32_t partner_distance = 1,
                          int32_t range = 40, int32_t interference_range = 0) {
  SweepSettings s;
  s.pairs = pairs;
  s.pair_distance = pair_distance;
  s.partner_distance = partner_distance;
  s.range = range;
  s.interference_range = interference_range == 0 ? range : interference_range;
  return s;
}

inline SweepSettings BothWays(SweepSettings s) {
  s.flows = FlowPattern::BOTH;
  return s;
}

}  // namespace quorlen::test
