// The headline of a payload pass from hand-made points: saturation over the
// top loads, the knee, the delay below it, Jain's index and the smallest
// flow's share, each per trial with its interval; and what is left empty
// when there is no knee or a single trial.
#include "output/exports/headline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "csv_test_support.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::ParseCsv;

// Two flows (two pairs): flow k offered `load` Mbit/s and carrying
// carried(trial, load, k) with mean delay delay(k) µs.
struct Line {
  SweepSettings settings;
  std::function<double(int32_t, int32_t, int32_t)> carried;
  std::function<double(int32_t)> delay = [](int32_t k) { return 100.0 + 200.0 * k; };

  std::vector<SummarySample> Samples() const {
    std::vector<SummarySample> samples;
    for (int32_t t = 0; t < settings.trials; ++t) {
      for (const int32_t load : settings.LoadList()) {
        PointResult p;
        p.key = PointKey{1500, t, load * 1000};
        for (int32_t k = 0; k < settings.FlowCount(); ++k) {
          p.values.flow_off_thr[k][0] = load;
          p.values.flow_off_thr[k][1] = carried(t, load, k);
          p.values.flow_delay[k] = delay(k);
        }
        samples.push_back(SampleForSummary(p, settings));
      }
    }
    return samples;
  }
};

Line TwoFlows(int32_t trials, std::vector<int32_t> loads, int32_t max_load) {
  Line line;
  line.settings.pairs = 2;
  line.settings.trials = trials;
  line.settings.loads = std::move(loads);
  line.settings.max_load = max_load;
  return line;
}

TEST(HeadlineTest, SaturationKneeDelayAndFairnessPerTrial) {
  // Loads 0 to 7: the top quarter is 6 and 7. Flow 0 carries up to 3 Mbit/s
  // (0.2 more in trial 2), flow 1 up to 1: at 2 Mbit/s the two carry 3.1 of
  // 4 offered, the first load more than 5 % short.
  Line line = TwoFlows(2, {}, 7);
  line.carried = [](int32_t t, int32_t load, int32_t k) {
    return k == 0 ? std::min(load, 3) + 0.2 * t : std::min(load, 1);
  };
  const Headline h = SummariseHeadline(line.Samples(), line.settings);
  EXPECT_EQ(h.top_loads, (std::vector<int32_t>{6, 7}));
  EXPECT_DOUBLE_EQ(h.saturation_mbps.mean, 4.1);
  EXPECT_NEAR(h.saturation_mbps.ci95_halfwidth, 12.706204736174705 * 0.1, 1e-12);
  EXPECT_EQ(h.knee_mbps, 2);
  // Half the knee is 1 Mbit/s: the delays weighted by the packets delivered.
  EXPECT_EQ(h.delay_load_mbps, 1);
  EXPECT_DOUBLE_EQ(h.delay_us.mean, (200.0 + (1.2 * 100 + 300) / 2.2) / 2);
  EXPECT_DOUBLE_EQ(h.jain_index.mean, (16.0 / 20 + 4.2 * 4.2 / (2 * (3.2 * 3.2 + 1))) / 2);
  EXPECT_EQ(h.smallest_flow, 1);
  EXPECT_EQ(h.smallest_src, 2);
  EXPECT_EQ(h.smallest_dst, 3);
  EXPECT_DOUBLE_EQ(h.smallest_share.mean, (1 / 4.0 + 1 / 4.2) / 2);
  EXPECT_EQ(h.smallest_share.n, 2);
}

TEST(HeadlineTest, NoKneeSingleLoadAndSingleTrialLeaveCellsEmpty) {
  // Every load gets through: no knee, the delay at half the highest load.
  Line through = TwoFlows(2, {0, 10, 20, 30}, 30);
  through.carried = [](int32_t, int32_t load, int32_t) { return load; };
  const Headline open = SummariseHeadline(through.Samples(), through.settings);
  EXPECT_EQ(open.knee_mbps, -1);
  EXPECT_EQ(open.delay_load_mbps, 10);
  EXPECT_EQ(open.top_loads, (std::vector<int32_t>{30}));
  EXPECT_DOUBLE_EQ(open.jain_index.mean, 1.0);

  // One saturated load, one trial: the load is its own top and knee, with no
  // load below half of it and no interval.
  Line single = TwoFlows(1, {20}, 20);
  single.carried = [](int32_t, int32_t, int32_t k) { return k == 0 ? 6.0 : 0.0; };
  const SummaryRun run{single.settings, "philox", 9};
  const Headline h = SummariseHeadline(single.Samples(), single.settings);
  EXPECT_EQ(h.knee_mbps, 20);
  EXPECT_EQ(h.delay_load_mbps, -1);
  EXPECT_DOUBLE_EQ(h.jain_index.mean, 0.5);  // 1/n: one flow carries all
  EXPECT_DOUBLE_EQ(h.smallest_share.mean, 0.0);
  const std::vector<CsvRow> rows = ParseCsv(HeadlineCsvHeader(single.settings) + FormatHeadlineCsvRow(h, run));
  ASSERT_EQ(rows.size(), 1u);
  const CsvRow& row = rows[0];
  EXPECT_EQ(row.at("pairs"), "2");
  EXPECT_EQ(row.at("seed"), "9");
  EXPECT_EQ(row.at("trials"), "1");
  EXPECT_EQ(row.at("top_load_min_mbps"), "20");
  EXPECT_EQ(row.at("saturation_throughput_mbps_mean"), "6");
  EXPECT_EQ(row.at("saturation_throughput_mbps_ci95_halfwidth"), "");
  EXPECT_EQ(row.at("knee_load_mbps"), "20");
  EXPECT_EQ(row.at("delay_load_mbps"), "");
  EXPECT_EQ(row.at("delay_us_mean"), "");
  EXPECT_EQ(row.at("smallest_flow_src"), "2");

  // The page shows what the row holds, and says what is missing.
  const std::string page = FormatHeadlineTable(HeadlineCsvHeader(single.settings),
                                               {{"case a", FormatHeadlineCsvRow(h, run)}}, "case");
  EXPECT_NE(page.find("<td>case a</td>"), std::string::npos);
  EXPECT_NE(page.find(">6.00<"), std::string::npos) << page;
  EXPECT_NE(page.find("2 \u2192 3: 0.0 %"), std::string::npos) << page;

  // A narrow interval keeps a digit of its own instead of reading as none:
  // the share 4.47 ± 0.02 %, not 4.5 ± 0.0 %; Jain's index 0.99998 ±
  // 0.00003, not 1.000 ± 0.000; a wide one keeps the usual digits.
  Headline narrow = h;
  narrow.smallest_share = {.mean = 0.0446535, .ci95_halfwidth = 0.000165, .n = 2};
  narrow.jain_index = {.mean = 0.9999846, .ci95_halfwidth = 3.3e-5, .n = 2};
  narrow.saturation_mbps = {.mean = 84.5875, .ci95_halfwidth = 0.2496, .n = 2};
  const std::string narrow_page = FormatHeadlineTable(
      HeadlineCsvHeader(single.settings), {{"case a", FormatHeadlineCsvRow(narrow, run)}}, "case");
  for (const char* shown : {"2 \u2192 3: 4.47 \u00b1 0.02 %", ">0.99998 \u00b1 0.00003<",
                            ">84.59 \u00b1 0.25<"}) {
    EXPECT_NE(narrow_page.find(shown), std::string::npos) << shown << "\n" << narrow_page;
  }
}

}  // namespace
}  // namespace quorlen
