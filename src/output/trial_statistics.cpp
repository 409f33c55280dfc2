/*
 * Reduces the values one quantity took over the trials to a mean, a sample standard deviation and
 * the half-width of a 95 % confidence interval, and groups point results by load. SummariseTrials
 * looks up its Student t factor through StudentT975, with one degree of freedom less than there
 * are values. GroupByLoad works apart from the two and computes nothing: it hands back pointers
 * into the caller's points. A statistic that cannot be formed comes out as NaN, not as an error.
 */
#include "output/trial_statistics.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace quorlen {

namespace {

// t(0.975; df) for df = 1 to 99, to 17 significant digits. Computed by
// inverting the regularised incomplete beta function in 40-digit arithmetic;
// df 1 and 2 agree with their closed forms tan(0.475 pi) and
// sqrt(2 / (4 * 0.975 * 0.025) - 2). The trial count is at most 100, so the
// table covers every run and no approximation for large df is needed.
constexpr double kStudentT975[] = {
    12.706204736174705, 4.3026527297494639, 3.1824463052837096, 2.7764451051977944,
    2.5705818356363155, 2.44691185114497,   2.3646242515927853, 2.3060041352041667,
    2.2621571627982055, 2.2281388519862747, 2.2009851600916399, 2.1788128296672289,
    2.1603686564627925, 2.1447866879178038, 2.1314495455597757, 2.1199052992212547,
    2.1098155778333171, 2.1009220402410385, 2.0930240544083098, 2.0859634472658648,
    2.0796138447276804, 2.0738730679040262, 2.0686576104190487, 2.0638985616280258,
    2.0595385527532977, 2.0555294386428732, 2.0518305164802856, 2.0484071417952452,
    2.0452296421327043, 2.0422724563012383, 2.0395134463964085, 2.036933343460102,
    2.0345152974493387, 2.032244509317719,  2.0301079282503432, 2.0280940009804509,
    2.0261924630291098, 2.0243941639119696, 2.0226909200367611, 2.0210753903062734,
    2.019540970441376,  2.0180817028184447, 2.0166921992278244, 2.0153675744437638,
    2.0141033888808467, 2.0128955989194292, 2.0117405137297659, 2.0106347576242322,
    2.0095752371292397, 2.0085591121007611, 2.007583770315836,  2.0066468050616883,
    2.005745995317869,  2.004879288188057,  2.0040447832891459, 2.0032407188478722,
    2.0024654592910073, 2.0017174841452361, 2.0009953780882677, 2.0002978220142605,
    1.9996235849949397, 1.998971517033379,  1.9983405425207416, 1.997729654317693,
    1.9971379083920041, 1.996564418952312,  1.9960083540252967, 1.9954689314298439,
    1.994945415107238,  1.9944371117711866, 1.9939433678456258, 1.9934635666618724,
    1.9929971258898551, 1.9925434951809327, 1.9921021540022421, 1.9916726096446645,
    1.991254395388385,  1.9908470688116909, 1.9904502102301289, 1.9900634212544462,
    1.9896863234569029, 1.9893185571365725, 1.9889597801751628, 1.9886096669757091,
    1.988267907477222,  1.9879342062390206, 1.9876082815890711, 1.9872898648311697,
    1.9869786995062815, 1.9866745407037684, 1.9863771544186181, 1.9860863169511304,
    1.9858018143458234, 1.9855234418666044, 1.9852510035054982, 1.9849843115224575,
    1.9847231860139847, 1.9844674545084818, 1.9842169515864175,
};
// A row lost from the table would shift every later quantile to the wrong df without any other
// sign.
static_assert(std::size(kStudentT975) == 99);

}  // namespace

// A two-sided 95 % interval leaves 2.5 % in each tail, hence the 0.975 quantile. Entry 0 holds df
// 1, so df 4 reads entry 3, 2.776. Outside 1 to 99 the result is NaN, which carries into the
// half-width.
double StudentT975(int32_t degrees_of_freedom) {
  if (degrees_of_freedom < 1 ||
      degrees_of_freedom > static_cast<int32_t>(std::size(kStudentT975))) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return kStudentT975[degrees_of_freedom - 1];
}

// For the values 1, 2, 3 the mean is 2, the squares add up to 2, sd is sqrt(2 / 2) = 1 and the
// half-width is 4.303 * 1 / sqrt(3) = 2.48. With no values the mean is 0 / 0, NaN.
TrialStatistics SummariseTrials(const std::vector<double>& values) {
  TrialStatistics s;
  s.n = static_cast<int32_t>(values.size());
  double sum = 0.0;
  for (double v : values) sum += v;
  s.mean = sum / static_cast<double>(values.size());
  // A single value has a mean but no spread; going on would divide by n - 1 = 0.
  if (s.n < 2) {
    s.sd = s.ci95_halfwidth = std::numeric_limits<double>::quiet_NaN();
    return s;
  }
  // The deviations need the finished mean, so this takes a second pass over the values.
  double squares = 0.0;
  for (double v : values) squares += (v - s.mean) * (v - s.mean);
  s.sd = std::sqrt(squares / static_cast<double>(s.n - 1));
  s.ci95_halfwidth = StudentT975(s.n - 1) * s.sd / std::sqrt(static_cast<double>(s.n));
  return s;
}

// Slot m lists the points at m Mbit/s, for m from 0 to max_load; a load without points keeps an
// empty list. The pointers hold only while `points` lives and is not resized.
std::vector<std::vector<const PointResult*>> GroupByLoad(const std::vector<PointResult>& points,
                                                         int32_t trials, int32_t max_load) {
  std::vector<std::vector<const PointResult*>> by_load(static_cast<size_t>(max_load) + 1);
  // With the trials in the outer loop each list runs in ascending trial order, whatever order the
  // points came in.
  for (int32_t trial = 0; trial < trials; ++trial) {
    for (const PointResult& p : points) {
      const int32_t kbps = p.key.load_kbps;
      // 12000 kbit/s goes to slot 12, while 12500 is left out. The sign needs its own test: -1000
      // is also a multiple of 1000 and would index far outside the list.
      if (p.key.trial != trial || kbps < 0 || kbps % 1000 != 0 || kbps / 1000 > max_load) continue;
      by_load[static_cast<size_t>(kbps / 1000)].push_back(&p);
    }
  }
  return by_load;
}

}  // namespace quorlen
