// Every counter of the network reaches points.csv, each in its own column,
// through the point result the load point hands to the writers.
#include "output/points/point_result.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "built_in_line.h"
#include "csv_test_support.h"
#include "output/exports/summary_csv.h"
#include "output/points/node_counter_fields.h"
#include "record_fields.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::ParseCsv;
using testing_support::Select;

// A column of node i's row and the counter of the network it shows.
struct CounterColumn {
  // Header text of the column in points.csv; the test looks the cell up by this exact string.
  const char* name;
  // Stores value in the counter behind the column. The node index i is passed because the
  // per-neighbour counters are arrays indexed by the neighbour's node number, so a setter has to
  // work out Next(i) or Prev(i); the plain counters ignore it.
  std::function<void(NodeStatistics& n, int32_t i, uint64_t value)> set;
};

// Neighbours of node i by column suffix: the next node and the one before.
constexpr int32_t Next(int32_t i) { return i + 1; }
// Gives -1 for node 0, so the result is an array index only for a node that has a neighbour before
// it.
constexpr int32_t Prev(int32_t i) { return i - 1; }

// The position of a row matters: the test derives the value of row k from k, once when it sets the
// counters and again when it checks the cells. Only columns listed here are checked, so a new
// counter column needs its own row.
const std::vector<CounterColumn>& CounterColumns() {
  using V = uint64_t;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<CounterColumn> columns = {
      {"gene_count", [](NodeStatistics& n, int32_t, V v) { n.gene_count = v; }},
      {"tx_count", [](NodeStatistics& n, int32_t, V v) { n.tx_count = v; }},
      {"tx_count_to_next", [](NodeStatistics& n, int32_t i, V v) { n.tx_count_to[Next(i)] = v; }},
      {"tx_count_to_prev", [](NodeStatistics& n, int32_t i, V v) { n.tx_count_to[Prev(i)] = v; }},
      {"retx_count",
       [](NodeStatistics& n, int32_t, V v) { n.retx_count = static_cast<int32_t>(v); }},
      {"retx_count_to_next", [](NodeStatistics& n, int32_t i,
                                V v) { n.retx_count_to[Next(i)] = static_cast<int32_t>(v); }},
      {"retx_count_to_prev", [](NodeStatistics& n, int32_t i,
                                V v) { n.retx_count_to[Prev(i)] = static_cast<int32_t>(v); }},
      {"drop_count",
       [](NodeStatistics& n, int32_t, V v) { n.drop_count = static_cast<int32_t>(v); }},
      {"drop_count_to_next", [](NodeStatistics& n, int32_t i,
                                V v) { n.drop_count_to[Next(i)] = static_cast<int32_t>(v); }},
      {"drop_count_to_prev", [](NodeStatistics& n, int32_t i,
                                V v) { n.drop_count_to[Prev(i)] = static_cast<int32_t>(v); }},
      {"over_count",
       [](NodeStatistics& n, int32_t, V v) { n.over_count = static_cast<int32_t>(v); }},
      {"rxsu_count", [](NodeStatistics& n, int32_t, V v) { n.rxsu_count = v; }},
      {"rx_count", [](NodeStatistics& n, int32_t, V v) { n.rx_count = v; }},
      {"rx_count_from_prev",
       [](NodeStatistics& n, int32_t i, V v) { n.rx_count_from[Prev(i)] = v; }},
      {"rx_count_from_next",
       [](NodeStatistics& n, int32_t i, V v) { n.rx_count_from[Next(i)] = v; }},
      {"dis_count", [](NodeStatistics& n, int32_t, V v) { n.dis_count = static_cast<int32_t>(v); }},
      {"backoff_sum",
       [](NodeStatistics& n, int32_t, V v) { n.backoff_sum = static_cast<int32_t>(v); }},
      {"backoff_count",
       [](NodeStatistics& n, int32_t, V v) { n.backoff_count = static_cast<int32_t>(v); }},
      {"x_ticks", [](NodeStatistics& n, int32_t, V v) { n.x_time = v; }},
      {"y_ticks", [](NodeStatistics& n, int32_t, V v) { n.y_time = v; }},
      {"z_ticks", [](NodeStatistics& n, int32_t, V v) { n.z_time = v; }},
      {"qy_ticks", [](NodeStatistics& n, int32_t, V v) { n.qy_time = v; }},
      {"qz_ticks", [](NodeStatistics& n, int32_t, V v) { n.qz_time = v; }},
      {"queued_ticks", [](NodeStatistics& n, int32_t, V v) { n.q_time = v; }},
  };
  return columns;
}

// Each counter of a middle node gets a value of its own, so that a column
// showing another counter's value is seen.
TEST(PointResultTest, EveryNodeCounterReachesItsColumnOfPointsCsv) {
  // Next is 4 and Prev is 2, so the two directions of a counter land in different array elements.
  constexpr int32_t kNode = 3;  // neighbours on both sides
  auto sim = std::make_unique<Simulation>();
  testing_support::BuildNetwork(*sim);
  // With the warmup below, this leaves 400000 - 100000 = 300000 ticks, the window_ticks expected
  // in the row.
  sim->config.ticks = 400000;
  sim->config.warmup = 100000;
  NodeStatistics& n = sim->node_stats[kNode];
  const std::vector<CounterColumn>& columns = CounterColumns();
  // The step of 17 keeps the values distinct: tx_count_to_next (k = 2) gets 1035 and
  // tx_count_to_prev (k = 3) gets 1052. They stay small enough to survive the casts to int32_t.
  for (size_t k = 0; k < columns.size(); ++k) columns[k].set(n, kNode, 1001 + 17 * k);
  // Set apart from the table because it is not an integer; 2.75 is exact in binary, so its text
  // has no rounding digits.
  n.ave_buffer = 2.75;

  // The key counts trials from 0 and holds the load in kbps, so 2 and 17000 must show up as trial
  // 3 and 17 Mbps.
  const PointResult point = SummarisePoint(*sim, PointKey{500, 2, 17000});
  const std::vector<CsvRow> rows = ParseCsv(FormatPointsCsv({point}, kLineNodes));
  ASSERT_EQ(rows.size(), static_cast<size_t>(kLineNodes));
  const std::vector<CsvRow> found = Select(rows, {{"node", std::to_string(kNode)}});
  // Fatal on a mismatch, since found[0] below needs a row to exist.
  ASSERT_EQ(found.size(), 1u);
  const CsvRow& row = found[0];

  EXPECT_EQ(row.at("payload_bytes"), "500");
  EXPECT_EQ(row.at("trial"), "3");  // 1-based
  EXPECT_EQ(row.at("load_mbps"), "17");
  EXPECT_EQ(row.at("window_ticks"), "300000");
  EXPECT_EQ(row.at("ave_buffer"), "2.75");
  for (size_t k = 0; k < columns.size(); ++k) {
    const auto cell = row.find(columns[k].name);
    // Stops the test before the missing cell is dereferenced, and names the column.
    ASSERT_NE(cell, row.end()) << "no column " << columns[k].name;
    EXPECT_EQ(cell->second, std::to_string(1001 + 17 * k)) << columns[k].name;
  }
}

// Checks the field list itself against the NodeCounters record, independently of the hand-written
// table above: each visited field hands its counter to cover.
TEST(PointResultTest, CounterFieldListCoversNodeCounters) {
  EXPECT_TRUE(test::FieldsCoverRecord<NodeCounters>([](const auto& cover) {
    VisitCounterFields([&](const auto& field) { cover(field.counter); });
  }));
}

}  // namespace
}  // namespace quorlen
