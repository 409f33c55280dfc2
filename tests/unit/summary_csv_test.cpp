// summary.csv and points.csv built from hand-made point results: the trial
// statistics, the layout of the rows and the spelling of the numbers.
#include "output/exports/summary_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "csv_test_support.h"
#include "output/exports/trial_statistics.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::ParseCsv;
using testing_support::Select;

// Hand-built points go through FormatSummaryCsv or FormatPointsCsv, and the text is parsed back
// into rows whose fields are looked up by column name. Fields are compared as strings where
// spelling or emptiness matters, and through std::stod where the value does. MakePoints lays out
// the vector, At finds one point in it for a test to change, and BuiltInRun describes the same
// sweep to the summary, so the three need matching trials and loads. The last two tests call the
// number formatter and the Student t table directly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Points of every trial and load, trial-major as the sweep runs them.
std::vector<PointResult> MakePoints(int32_t trials, int32_t max_load) {
  // MakePoints(3, 1) gives six points: trial 0 at loads 0 and 1, then trials 1 and 2 likewise.
  // Load step l is stored in the key as l * 1000 and comes back as l in the load_mbps column; the
  // trial index counts from 0.
  std::vector<PointResult> points;
  for (int32_t t = 0; t < trials; ++t) {
    for (int32_t l = 0; l <= max_load; ++l) {
      // A test sets just the counters it checks; the others keep the defaults of PointResult.
      PointResult p;
      p.key = PointKey{1500, t, l * 1000};
      p.window_ticks = 30000000;
      points.push_back(p);
    }
  }
  return points;
}

// The built-in scenario, as a ran1 run with seed 1 would summarise it.
SummaryRun BuiltInRun(int32_t trials, int32_t max_load) {
  // Settings that neither this function nor a test overwrites keep their SweepSettings defaults.
  // The row counts below rely on these giving ten nodes and five flows.
  SummaryRun run{SweepSettings{}, "ran1", 1};
  run.settings.trials = trials;
  run.settings.max_load = max_load;
  return run;
}

// The index mirrors the loop order of MakePoints, and max_load must be the value given there,
// since it sets the stride. With max_load 1, trial 2 at load 1 is 2 * 2 + 1 = 5, the last of six
// points. There is no range check, and the reference lasts only until the vector reallocates.
PointResult& At(std::vector<PointResult>& points, int32_t max_load, int32_t trial, int32_t load) {
  return points[static_cast<size_t>(trial * (max_load + 1) + load)];
}

CsvRow FlowRow(const std::vector<CsvRow>& rows, const std::string& kind, const std::string& flow,
               const std::string& load) {
  const std::vector<CsvRow> found =
      Select(rows, {{"kind", kind}, {"flow", flow}, {"load_mbps", load}});
  // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function returning void.
  // The test therefore goes on after a mismatch, and the empty row below keeps found[0] from being
  // read when nothing matched.
  EXPECT_EQ(found.size(), 1u) << kind << " " << flow << " at " << load;
  return found.empty() ? CsvRow{} : found[0];
}

TEST(SummaryCsv, ThreeTrialsGiveMeanSampleSdAndStudentTHalfWidth) {
  std::vector<PointResult> points = MakePoints(3, 1);
  const double throughput[3] = {1.0, 2.0, 6.0};
  const double delay[3] = {0.1, 0.2, 0.3};
  for (int32_t t = 0; t < 3; ++t) {
    At(points, 1, t, 1).values.flow_off_thr[0][1] = throughput[t];
    // A constant 10 in flow 3 shifts the total without spreading it: the trials add up to 11, 12
    // and 16, with mean 13 and the same deviations -2, -1 and 3 as flow 0 alone.
    At(points, 1, t, 1).values.flow_off_thr[3][1] = 10.0;
    At(points, 1, t, 1).values.flow_delay[0] = delay[t];
  }
  const std::vector<CsvRow> rows = ParseCsv(FormatSummaryCsv(points, BuiltInRun(3, 1)));

  CsvRow flow = FlowRow(rows, "flow", "0", "1");
  EXPECT_EQ(flow["trials"], "3");
  // Exact equality is possible after the trip through text because numbers are written so that
  // they read back as the same double.
  EXPECT_EQ(std::stod(flow["throughput_mbps_mean"]), 3.0);
  // sum of squares 4 + 1 + 9 over 2 degrees of freedom
  EXPECT_EQ(std::stod(flow["throughput_mbps_sd"]), std::sqrt(7.0));
  // This comes to about 6.573. The factor 4.303 is rounded to three decimals, so the comparison
  // allows one part in a thousand instead of asking for equality.
  const double by_hand = 4.303 * std::sqrt(7.0) / std::sqrt(3.0);  // t(0.975; 2) = 4.303
  EXPECT_NEAR(std::stod(flow["throughput_mbps_ci95_halfwidth"]), by_hand, 1e-3 * by_hand);
  // The trials are added in their order from 0.0, as the averaged files add
  // them: (0.1 + 0.2) + 0.3 is not 0.1 + (0.2 + 0.3).
  EXPECT_EQ(std::stod(flow["delay_us_mean"]), (((0.0 + 0.1) + 0.2) + 0.3) / 3.0);

  CsvRow all = FlowRow(rows, "all_flows", "-1", "1");
  EXPECT_EQ(std::stod(all["throughput_mbps_mean"]), 13.0);
  EXPECT_EQ(std::stod(all["throughput_mbps_sd"]), std::sqrt(7.0));
  EXPECT_EQ(all["delay_us_mean"], "");  // a total has no delay
}

TEST(SummaryCsv, OneTrialLeavesTheSpreadEmptyAndSpellsNonFiniteValues) {
  std::vector<PointResult> points = MakePoints(1, 0);
  points[0].values.flow_delay[0] = kNaN;  // nothing delivered: 0 / 0
  // Infinities are set on two nodes with opposite signs, so that the sign has to survive the mean
  // and the formatting.
  points[0].values.node_over[2] = kInf;
  points[0].values.node_over[4] = -kInf;
  const std::vector<CsvRow> rows = ParseCsv(FormatSummaryCsv(points, BuiltInRun(1, 0)));

  CsvRow flow = FlowRow(rows, "flow", "0", "0");
  EXPECT_EQ(flow["trials"], "1");
  EXPECT_EQ(flow["delay_us_mean"], "NaN");
  // With one trial there are 0 degrees of freedom, so a spread does not exist. It is left as an
  // empty field, which a reader can tell from the "NaN" of a mean that was computed but is
  // undefined.
  EXPECT_EQ(flow["delay_us_sd"], "");
  EXPECT_EQ(flow["delay_us_ci95_halfwidth"], "");
  EXPECT_EQ(Select(rows, {{"kind", "node"}, {"node", "2"}})[0]["overflow_ratio_mean"], "Inf");
  EXPECT_EQ(Select(rows, {{"kind", "node"}, {"node", "4"}})[0]["overflow_ratio_mean"], "-Inf");
}

TEST(SummaryCsv, EveryKindHasItsRowsAndOnlyItsColumns) {
  const int32_t max_load = 2;
  std::vector<PointResult> points = MakePoints(2, max_load);
  // Node 2 counts 40 frames towards node 3 in trial 0 and 41 in trial 1, at every load, hence the
  // mean of 40.5 below.
  for (PointResult& p : points) p.nodes[2].tx_count_to.Towards(2, 3) = 40 + p.key.trial;
  std::vector<CsvRow> rows = ParseCsv(FormatSummaryCsv(points, BuiltInRun(2, max_load)));

  // 5 flows, their total, 9 forward and 9 reverse links, 10 nodes per load.
  ASSERT_EQ(rows.size(), static_cast<size_t>((5 + 1 + 18 + 10) * (max_load + 1)));
  // Link 9 to 8 is the far end of the reverse direction; it has one row for each of the loads 0, 1
  // and 2.
  EXPECT_EQ(Select(rows, {{"kind", "link"}, {"src", "9"}, {"dst", "8"}}).size(), 3u);

  // A series is a run of rows in load order, ready to be drawn as one line.
  for (size_t r = 0; r < 3; ++r) {
    // If the load were the outer loop of the rows, the second row would already be flow 1 at load
    // 0.
    EXPECT_EQ(rows[r]["kind"], "flow");
    EXPECT_EQ(rows[r]["flow"], "0");
    EXPECT_EQ(rows[r]["load_mbps"], std::to_string(r));
  }

  CsvRow link = Select(rows, {{"kind", "link"}, {"src", "2"}, {"dst", "3"}, {"load_mbps", "1"}})[0];
  EXPECT_EQ(link["data_frames_mean"], "40.5");
  // "0" and the empty field mean different things: the drop ratio applies to this link and is
  // zero, while throughput is no column of a link row at all.
  EXPECT_EQ(link["drop_ratio_mean"], "0");
  EXPECT_EQ(link["throughput_mbps_mean"], "");
  EXPECT_EQ(link["node"], "-1");  // every id column holds an integer in every row
  // No load is given here, so three rows match and the first is taken; the same holds for the node
  // row below.
  CsvRow reverse = Select(rows, {{"kind", "link"}, {"src", "3"}, {"dst", "2"}})[0];
  EXPECT_EQ(reverse["drop_ratio_mean"], "");  // no flow starts on a reverse link
  CsvRow node = Select(rows, {{"kind", "node"}, {"node", "7"}})[0];
  EXPECT_EQ(node["x_share_mean"], "0");
  EXPECT_EQ(node["collision_prob_mean"], "");
  EXPECT_EQ(node["src"], "-1");
  EXPECT_EQ(node["flow"], "-1");
}

// Every row says which run it belongs to, in the same leading columns, so
// that the summaries of several runs can be concatenated.
TEST(SummaryCsv, SettingsColumnsLeadEveryRow) {
  SummaryRun run = BuiltInRun(1, 1);
  run.settings.pairs = 2;
  run.settings.pair_distance = 45;
  run.settings.partner_distance = 10;
  run.settings.range = 50;
  run.settings.interference_range = 70;
  run.settings.flows = FlowPattern::BOTH;
  run.settings.cw_min = 7;
  run.settings.cw_max = 255;
  run.settings.retry_limit = 3;
  run.settings.data_rate = 24;
  run.settings.rts_threshold = 0;
  run.rng = "philox";
  run.seed = 2147483646;
  const std::string csv = FormatSummaryCsv(MakePoints(1, 1), run);
  // The header is cut just before payload_bytes and kind, which pins both the names and the order
  // of the settings columns. If that marker were absent, find would return npos and the whole text
  // would be compared, so the check would fail.
  EXPECT_EQ(csv.substr(0, csv.find(",payload_bytes,kind,")),
            "pairs,pair_distance_m,partner_distance_m,range_m,interference_range_m,flows,cw_min,"
            "cw_max,retry_limit,data_rate_mbps,rts_threshold,rng,seed");
  const std::vector<CsvRow> rows = ParseCsv(csv);
  // Without rows the last comparison would be 0 against 0 and pass, so an empty result must stop
  // the test here.
  ASSERT_FALSE(rows.empty());
  const CsvRow expected = {
      {"pairs", "2"},
      {"pair_distance_m", "45"},
      {"partner_distance_m", "10"},
      {"range_m", "50"},
      {"interference_range_m", "70"},
      {"flows", "both"},
      {"cw_min", "7"},
      {"cw_max", "255"},
      {"retry_limit", "3"},
      {"data_rate_mbps", "24"},
      {"rts_threshold", "0"},
      {"rng", "philox"},
      {"seed", "2147483646"},
  };
  // Select keeps the rows that match all thirteen settings; as many matches as rows means that no
  // row differs.
  EXPECT_EQ(Select(rows, expected).size(), rows.size());
}

// The rows follow the pairs and flows of the run, not the built-in line.
TEST(SummaryCsv, OneRowPerFlowLinkAndNodeOfTheScenario) {
  const struct {
    int32_t pairs;
    FlowPattern flows;
    std::vector<std::pair<std::string, std::string>> flow_ends;  // src, dst of flow k
  } cases[] = {
      {1, FlowPattern::PAIRS, {{"0", "1"}}},
      {3, FlowPattern::PAIRS, {{"0", "1"}, {"2", "3"}, {"4", "5"}}},
      {2, FlowPattern::BOTH, {{"0", "1"}, {"2", "3"}, {"1", "0"}, {"3", "2"}}},
  };
  // The points have the same shape in every case and only run.settings changes, so the set of rows
  // has to come from the settings.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flow_ends));
    SummaryRun run = BuiltInRun(1, 0);
    run.settings.pairs = c.pairs;
    run.settings.flows = c.flows;
    std::vector<PointResult> points = MakePoints(1, 0);
    const int32_t flows = static_cast<int32_t>(c.flow_ends.size());
    // Powers of two make the total reveal which flows went into it: four flows give 1 + 2 + 4 + 8
    // = 15, and leaving one out or counting one twice gives another sum.
    for (int32_t k = 0; k < flows; ++k) points[0].values.flow_off_thr[k][1] = 1 << k;
    const std::vector<CsvRow> rows = ParseCsv(FormatSummaryCsv(points, run));

    const int32_t nodes = 2 * c.pairs;
    // At the single load there is a row per flow, one total, two directions for each of the nodes
    // - 1 links, and a row per node. Two pairs with flows both ways give 4 + 1 + 6 + 4 = 15.
    ASSERT_EQ(rows.size(), static_cast<size_t>(flows + 1 + 2 * (nodes - 1) + nodes));
    for (int32_t k = 0; k < flows; ++k) {
      CsvRow flow = FlowRow(rows, "flow", std::to_string(k), "0");
      EXPECT_EQ(flow["src"], c.flow_ends[k].first);
      EXPECT_EQ(flow["dst"], c.flow_ends[k].second);
      // Comparing with the text of an integer works because whole doubles are written without a
      // fraction.
      EXPECT_EQ(flow["throughput_mbps_mean"], std::to_string(1 << k));
    }
    EXPECT_EQ(FlowRow(rows, "all_flows", "-1", "0")["throughput_mbps_mean"],
              std::to_string((1 << flows) - 1));
    EXPECT_EQ(Select(rows, {{"kind", "link"}}).size(), static_cast<size_t>(2 * (nodes - 1)));
    // The link between the last two nodes must appear once in each direction, which shows that the
    // links run to the end of this line of nodes.
    EXPECT_EQ(Select(rows, {{"kind", "link"},
                            {"src", std::to_string(nodes - 2)},
                            {"dst", std::to_string(nodes - 1)}})
                  .size(),
              1u);
    EXPECT_EQ(Select(rows, {{"kind", "link"},
                            {"src", std::to_string(nodes - 1)},
                            {"dst", std::to_string(nodes - 2)}})
                  .size(),
              1u);
    EXPECT_EQ(Select(rows, {{"kind", "node"}, {"node", std::to_string(nodes - 1)}}).size(), 1u);
    // Node ids run from 0 to nodes - 1, so the count itself must not occur as an id.
    EXPECT_TRUE(Select(rows, {{"kind", "node"}, {"node", std::to_string(nodes)}}).empty());
  }
}

TEST(PointsCsv, OneRowPerTrialLoadAndNodeWithTheRawCounters) {
  std::vector<PointResult> points = MakePoints(2, 1);
  // Trial index 1 is written as trial 2 in the rows, which count from 1. The reference stays valid
  // to the end of the test because points never grows.
  PointResult& p = At(points, 1, 1, 1);
  p.nodes[0].gene_count = 12500;
  // Towards takes the node's own id and then the neighbour's. A higher neighbour ends up in the
  // _next column and a lower one in _prev, as node 1 facing node 0 shows below.
  p.nodes[0].tx_count_to.Towards(0, 1) = 13000;
  p.nodes[1].rx_count_from.Towards(1, 0) = 12400;
  p.nodes[0].ave_buffer = 0.1;
  // The second argument is the number of nodes to write for each of the 2 * 2 points.
  const std::vector<CsvRow> rows = ParseCsv(FormatPointsCsv(points, 10));
  ASSERT_EQ(rows.size(), 4u * 10u);

  CsvRow source = Select(rows, {{"trial", "2"}, {"load_mbps", "1"}, {"node", "0"}})[0];
  EXPECT_EQ(source["gene_count"], "12500");
  EXPECT_EQ(source["tx_count_to_next"], "13000");
  EXPECT_EQ(source["tx_count_to_prev"], "");  // node 0 has no neighbour before it
  EXPECT_EQ(source["ave_buffer"], "0.1");
  EXPECT_EQ(source["window_ticks"], "30000000");
  CsvRow destination = Select(rows, {{"trial", "2"}, {"load_mbps", "1"}, {"node", "1"}})[0];
  EXPECT_EQ(destination["rx_count_from_prev"], "12400");
  EXPECT_EQ(Select(rows, {{"node", "9"}})[0]["rx_count_from_next"], "");

  // Three pairs: node 5 is the last, and has no neighbour after it.
  p.nodes[5].rx_count_from.Towards(5, 4) = 7;
  // The same points are formatted again, now with six nodes, so where the line ends depends on the
  // argument and not on the points.
  const std::vector<CsvRow> short_line = ParseCsv(FormatPointsCsv(points, 6));
  ASSERT_EQ(short_line.size(), 4u * 6u);
  CsvRow last = Select(short_line, {{"trial", "2"}, {"load_mbps", "1"}, {"node", "5"}})[0];
  EXPECT_EQ(last["rx_count_from_prev"], "7");
  EXPECT_EQ(last["rx_count_from_next"], "");
  EXPECT_EQ(last["tx_count_to_next"], "");
}

TEST(CsvNumber, ShortestTextThatReadsBackAsTheSameDouble) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},      {5.0, "5"},    {0.1, "0.1"},  {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "1e-07"}, {kNaN, "NaN"}, {kInf, "Inf"}, {-kInf, "-Inf"},
  };
  for (const auto& c : cases) {
    // 0.1 + 0.2 needs 17 digits to be told from 0.3, while 0.1 needs one. Whole numbers lose their
    // point, and exponents have two digits.
    EXPECT_EQ(FormatCsvNumber(c.value), c.text);
    // NaN compares unequal even to itself, so the way back is checked for finite values only.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::stod(c.text), c.value);
    }
  }
}

TEST(StudentT975, TableAgreesWithTheClosedFormsAndFallsTowardTheNormalQuantile) {
  const double pi = std::acos(-1.0);
  // For one degree of freedom the quantile is tan(pi * (0.975 - 0.5)), about 12.706; for two it is
  // the square root below, about 4.3027.
  EXPECT_NEAR(StudentT975(1), std::tan(0.475 * pi), 1e-12);
  EXPECT_NEAR(StudentT975(2), std::sqrt(2.0 / (4 * 0.975 * 0.025) - 2.0), 1e-12);
  EXPECT_NEAR(StudentT975(30), 2.0423, 1e-4);  // printed tables
  // A swapped or mistyped table entry would break the strict fall or drop below the normal
  // quantile, the limit for large df.
  for (int32_t df = 2; df <= 99; ++df) {
    EXPECT_LT(StudentT975(df), StudentT975(df - 1)) << df;
    EXPECT_GT(StudentT975(df), 1.959964) << df;
  }
  // The table covers 1 to 99 degrees of freedom and answers NaN on either side instead of the
  // nearest entry.
  EXPECT_TRUE(std::isnan(StudentT975(0)));
  EXPECT_TRUE(std::isnan(StudentT975(100)));
}

}  // namespace
}  // namespace quorlen
