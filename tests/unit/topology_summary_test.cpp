// summary.csv and points.csv of a topology from hand-made points: a row per
// flow, node and link that carried DATA, values from the counters.
#include "output/exports/topology_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv_test_support.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::ParseCsv;
using testing_support::Select;

// A chain 0 - 1 - 2 with the flow 0 -> 2 over node 1, one trial, loads 0
// and 1; only the point at load 1 used the links.
SummaryRun ChainRun() {
  SummaryRun run;
  run.settings.topology = TopologyDescription{"chain3", {{0, 0}, {30, 0}, {60, 0}}, {{0, 2}}};
  run.settings.trials = 1;
  run.settings.max_load = 1;
  run.rng = "philox";
  run.seed = 9;
  return run;
}

std::vector<PointResult> ChainPoints() {
  std::vector<PointResult> points(2);
  for (int32_t load = 0; load < 2; ++load) {
    PointResult& p = points[static_cast<size_t>(load)];
    p.key = {1500, 0, load * 1000};
    p.window_ticks = 1000000;
    p.nodes.resize(3);
    p.flows.resize(1);
  }
  PointResult& p = points[1];
  p.flows[0] = {100, 80, 80 * 2500, 5, 10};
  p.nodes[1].rx_count = 90;  // 90 accepted for node 2
  p.nodes[1].over_count = 9;
  p.nodes[2].rx_count = 80;
  LinkCounters hop;
  hop.src = 1;
  hop.dst = 2;
  hop.tx_count = 100;
  hop.retx_count = 20;
  hop.drop_count = 4;
  hop.rx_count = 80;
  hop.delay_sum_ticks = 80 * 700;
  hop.collisions[0] = 25;
  LinkCounters first = hop;
  first.src = 0;
  first.dst = 1;
  p.links = {first, hop};
  return points;
}

std::vector<CsvRow> Summary() {
  const SummaryRun run = ChainRun();
  std::vector<SummarySample> samples;
  for (const PointResult& p : ChainPoints()) samples.push_back(SampleForSummary(p, run.settings));
  return ParseCsv(FormatSummaryCsv(samples, run));
}

TEST(TopologySummary, RowsOfFlowsLinksAndNodesWithTheTopologyNamed) {
  const std::vector<CsvRow> rows = Summary();
  EXPECT_EQ(Select(rows, {{"kind", "flow"}}).size(), 2u);
  EXPECT_EQ(Select(rows, {{"kind", "all_flows"}}).size(), 2u);
  EXPECT_EQ(Select(rows, {{"kind", "node"}}).size(), 6u);
  // Only the links that carried DATA, at both loads.
  ASSERT_EQ(Select(rows, {{"kind", "link"}}).size(), 4u);
  EXPECT_EQ(Select(rows, {{"kind", "link"}, {"src", "1"}, {"dst", "0"}}).size(), 0u);
  for (const CsvRow& r : rows) {
    EXPECT_EQ(r.at("topology"), "chain3");
    EXPECT_EQ(r.at("nodes"), "3");
    EXPECT_EQ(r.count("pairs"), 0u);
  }
  const CsvRow flow = Select(rows, {{"kind", "flow"}, {"load_mbps", "1"}}).at(0);
  EXPECT_EQ(flow.at("src"), "0");
  EXPECT_EQ(flow.at("dst"), "2");
  EXPECT_EQ(flow.at("offered_mbps_mean"), "1.2");     // 8 x 1500 x 100 / 10^6
  EXPECT_EQ(flow.at("throughput_mbps_mean"), "0.96");
  EXPECT_EQ(flow.at("delay_us_mean"), "2500");
  EXPECT_EQ(flow.at("drop_ratio_mean"), "0.05");
  EXPECT_EQ(flow.at("loss_ratio_mean"), "0.1");
  EXPECT_EQ(flow.at("data_frames_mean"), "");
  EXPECT_EQ(flow.at("throughput_mbps_sd"), "");  // one trial
}

TEST(TopologySummary, LinkAndNodeValuesFromTheirCounters) {
  const std::vector<CsvRow> rows = Summary();
  const CsvRow hop = Select(rows, {{"kind", "link"}, {"src", "1"}, {"load_mbps", "1"}}).at(0);
  EXPECT_EQ(hop.at("data_frames_mean"), "100");
  EXPECT_EQ(hop.at("collision_prob_mean"), "0.25");
  EXPECT_EQ(hop.at("hop_delay_us_mean"), "700");
  EXPECT_EQ(hop.at("drop_ratio_mean"), "0.05");  // 4 of the 80 packets tried
  EXPECT_EQ(hop.at("loss_ratio_mean"), "");
  // At the load where the link carried nothing: no frames, no ratios.
  const CsvRow idle = Select(rows, {{"kind", "link"}, {"src", "1"}, {"load_mbps", "0"}}).at(0);
  EXPECT_EQ(idle.at("data_frames_mean"), "0");
  EXPECT_EQ(idle.at("collision_prob_mean"), "NaN");
  // The relay refused 9 of the 90 packets it accepted for node 2.
  const CsvRow relay = Select(rows, {{"kind", "node"}, {"node", "1"}, {"load_mbps", "1"}}).at(0);
  EXPECT_EQ(relay.at("overflow_ratio_mean"), "0.1");
}

TEST(TopologySummary, PointsCsvHasARowPerNodeLinkAndFlow) {
  const std::vector<PointResult> points = ChainPoints();
  const std::vector<CsvRow> rows =
      ParseCsv(TopologyPointsCsvHeader() + FormatTopologyPointsCsvRows(points[1]));
  ASSERT_EQ(rows.size(), 3u + 2u + 1u);
  const CsvRow link = Select(rows, {{"kind", "link"}, {"src", "1"}}).at(0);
  EXPECT_EQ(link.at("dst"), "2");
  EXPECT_EQ(link.at("tx_count_to"), "100");
  EXPECT_EQ(link.at("collisions"), "25");
  EXPECT_EQ(link.at("node"), "");
  EXPECT_EQ(link.at("gene_count"), "");
  EXPECT_EQ(link.at("offered"), "");
  const CsvRow flow = Select(rows, {{"kind", "flow"}}).at(0);
  EXPECT_EQ(flow.at("flow"), "0");
  EXPECT_EQ(flow.at("delay_sum_ticks"), "200000");
  EXPECT_EQ(flow.at("lost"), "10");
  EXPECT_EQ(flow.at("tx_count_to"), "");
  const CsvRow node = Select(rows, {{"kind", "node"}, {"node", "1"}}).at(0);
  EXPECT_EQ(node.at("rx_count"), "90");
  EXPECT_EQ(node.count("tx_count_to_next"), 0u);  // a topology has no sides
  EXPECT_EQ(node.at("window_ticks"), "1000000");
}

}  // namespace
}  // namespace quorlen
