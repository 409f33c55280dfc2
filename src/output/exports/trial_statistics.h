// Mean, spread and 95 % confidence interval of one quantity over the trials
// of a load point.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "output/points/point_result.h"

namespace quorlen {

struct TrialStatistics {
  double mean = 0.0;
  double sd = 0.0;              // sample standard deviation; NaN below two trials
  double ci95_halfwidth = 0.0;  // Student t with n - 1 degrees of freedom; NaN below two trials
  int32_t n = 0;                // trials
};

// The 0.975 quantile of Student's t distribution for 1 to 99 degrees of
// freedom (every trial count the command line allows); NaN outside.
double StudentT975(int32_t degrees_of_freedom);

// The mean is the values added in the given order, starting from 0.0, then
// divided by their count: the arithmetic of the averaged result files, so
// that both show the same number.
TrialStatistics SummariseTrials(const std::vector<double>& values);

// The points of one payload pass by load, one group per entry of `loads`
// (Mbit/s, the sweep's loads in their order), each in trial order. A point
// of another load or a trial beyond `trials` is left out; a missing point
// leaves its load with fewer trials. `Point` is anything with a PointKey
// `key`: a point's result, or what a writer keeps of it.
template <class Point>
std::vector<std::vector<const Point*>> GroupByLoad(const std::vector<Point>& points, int32_t trials,
                                                   const std::vector<int32_t>& loads) {
  std::vector<std::vector<const Point*>> by_load(loads.size());
  for (int32_t trial = 0; trial < trials; ++trial) {
    for (const Point& p : points) {
      const int32_t kbps = p.key.load_kbps;
      if (p.key.trial != trial || kbps < 0 || kbps % 1000 != 0) continue;
      const auto at = std::lower_bound(loads.begin(), loads.end(), kbps / 1000);
      if (at == loads.end() || *at != kbps / 1000) continue;
      by_load[static_cast<size_t>(at - loads.begin())].push_back(&p);
    }
  }
  return by_load;
}

}  // namespace quorlen
