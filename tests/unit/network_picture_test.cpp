// network.csv from hand-made networks: which node pairs are links and of
// which kind, where the ids and flow numbers stand, and how flows that share
// a hop are kept apart.
#include "output/exports/network_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "csv_test_support.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::ParseCsv;
using testing_support::Select;

double Cell(const CsvRow& row, const char* name) { return std::stod(row.at(name)); }

// A chain of four nodes 30 m apart, range 40 and carrier sense 70: links to
// the neighbours, carrier sense only to the node after next.
NetworkPicture Chain() {
  NetworkPicture p;
  p.nodes = {{0, 0}, {30, 0}, {60, 0}, {90, 0}};
  p.routes = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 2}};
  p.range = 40;
  p.interference_range = 70;
  return p;
}

TEST(NetworkCsv, LinksWithinRangeAndCarrierSenseOnly) {
  const std::vector<CsvRow> rows = ParseCsv(FormatNetworkCsv(Chain()));
  const std::vector<CsvRow> links = Select(rows, {{"kind", "link"}});
  ASSERT_EQ(links.size(), 5u);  // 0-1, 1-2, 2-3 in range; 0-2, 1-3 sensed only; 0-3 neither
  EXPECT_EQ(Select(links, {{"sense_only", "0"}}).size(), 3u);
  EXPECT_EQ(Select(links, {{"src", "0"}, {"dst", "2"}, {"sense_only", "1"}}).size(), 1u);
  EXPECT_TRUE(Select(links, {{"src", "0"}, {"dst", "3"}}).empty());
  // A cell that the kind has no value for is empty.
  EXPECT_EQ(links.front().at("flow"), "");
  EXPECT_EQ(links.front().at("label_x_m"), "");
}

TEST(NetworkCsv, FlowsWithTheirHopsAndOneNumberEach) {
  const NetworkPicture p = Chain();
  const std::vector<CsvRow> rows = ParseCsv(FormatNetworkCsv(p));
  const std::vector<CsvRow> flows = Select(rows, {{"kind", "flow"}});
  ASSERT_EQ(flows.size(), 3u);
  EXPECT_EQ(flows[0].at("hops"), "3");
  EXPECT_EQ(flows[1].at("src"), "3");
  EXPECT_EQ(flows[1].at("dst"), "0");
  EXPECT_EQ(flows[2].at("hops"), "1");
  for (int k = 0; k < 3; ++k) {
    const std::vector<CsvRow> hops = Select(rows, {{"kind", "hop"}, {"flow", std::to_string(k)}});
    ASSERT_EQ(hops.size(), p.routes[static_cast<size_t>(k)].size() - 1);
    int labelled = 0;
    for (const CsvRow& h : hops) labelled += !h.at("label_x_m").empty();
    EXPECT_EQ(labelled, 1) << "flow " << k;
  }
  EXPECT_EQ(FlowLabel(p, 0), "0 \u2192 3 (3 hops)");
  EXPECT_EQ(FlowLabel(p, 2), "1 \u2192 2 (1 hop)");
}

// Flow 0 runs right, flow 1 left, flow 2 right over 1 -> 2: each arrow keeps
// to the right of its direction (below for rightwards, above for leftwards),
// and the two rightward ones over 1 -> 2 take separate lanes.
TEST(NetworkCsv, FlowsSharingAHopRunInSeparateLanes) {
  const std::vector<CsvRow> rows = ParseCsv(FormatNetworkCsv(Chain()));
  const auto lane_y = [&](const char* flow, const char* src) {
    const std::vector<CsvRow> hop = Select(rows, {{"kind", "hop"}, {"flow", flow}, {"src", src}});
    EXPECT_EQ(hop.size(), 1u);
    EXPECT_EQ(Cell(hop[0], "y_m"), Cell(hop[0], "to_y_m"));
    return Cell(hop[0], "y_m");
  };
  EXPECT_LT(lane_y("0", "1"), 0.0);
  EXPECT_GT(lane_y("1", "2"), 0.0);
  EXPECT_LT(lane_y("2", "1"), lane_y("0", "1"));
  // An arrow stops short of the nodes, so that its head shows.
  const std::vector<CsvRow> first = Select(rows, {{"kind", "hop"}, {"flow", "0"}, {"hop", "0"}});
  EXPECT_GT(Cell(first[0], "x_m"), 0.0);
  EXPECT_LT(Cell(first[0], "to_x_m"), 30.0);
}

// An id stands off its node, away from every link of the node: inside a
// chain never on its axis, at its ends beyond it.
TEST(NetworkCsv, NodeIdsStandClearOfTheLinks) {
  const std::vector<CsvRow> rows = ParseCsv(FormatNetworkCsv(Chain()));
  for (const char* inner : {"1", "2"}) {
    const CsvRow node = Select(rows, {{"kind", "node"}, {"node", inner}}).at(0);
    EXPECT_NE(Cell(node, "label_y_m"), Cell(node, "y_m")) << inner;
  }
  // The end node 0 has links to its right only: its id goes left.
  const CsvRow end = Select(rows, {{"kind", "node"}, {"node", "0"}}).at(0);
  EXPECT_LT(Cell(end, "label_x_m"), 0.0);
}

TEST(NetworkCsv, LineOfPairsAsTheModelPlacesIt) {
  SweepSettings s;
  s.pairs = 2;
  s.pair_distance = 45;
  s.partner_distance = 20;
  s.flows = FlowPattern::BOTH;
  s.range = 50;
  s.interference_range = 60;
  const NetworkPicture p = PictureOf(s);
  ASSERT_EQ(p.nodes.size(), 4u);
  EXPECT_EQ(p.nodes[2].x, 55.0);
  EXPECT_EQ(p.nodes[3].y, 30.0);
  ASSERT_EQ(p.routes.size(), 4u);
  EXPECT_EQ(p.routes[3], (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(p.range, 50);
  EXPECT_EQ(p.interference_range, 60);
}

// A topology's flows take the routes of the plan, over as many hops as the
// placement needs.
TEST(NetworkCsv, TopologyFlowsFollowTheirRoutes) {
  SweepSettings s;
  s.topology = TopologyDescription{"square", {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {60, 30}},
                                   {{0, 4}, {3, 1}}};
  const NetworkPicture p = PictureOf(s);
  ASSERT_EQ(p.nodes.size(), 5u);
  EXPECT_EQ(p.nodes[4].x, 60.0);
  ASSERT_EQ(p.routes.size(), 2u);
  // Two shortest paths 0 -> 4 (by 1 or by 3): the smaller first hop.
  EXPECT_EQ(p.routes[0], (std::vector<int32_t>{0, 1, 2, 4}));
  EXPECT_EQ(p.routes[1], (std::vector<int32_t>{3, 0, 1}));
  EXPECT_EQ(FlowLabel(p, 0), "0 \u2192 4 (3 hops)");
}

}  // namespace
}  // namespace quorlen
