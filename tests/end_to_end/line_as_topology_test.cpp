// The line of pairs is a topology too: the file `quorlen topology line`
// writes for a line, run with --topology, counts what the options' line
// counts, in every per-node, per-link and per-flow value of points.csv. Its
// routing tables hold more rows than the line's, but the one lookup that can
// reach them only changes the receiver field of an ACK on the air.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "csv_test_support.h"
#include "model/topology_file.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::ParseCsv;
using testing_support::ReadFile;
using testing_support::RunQuorlen;
using testing_support::RunResult;
using testing_support::Words;

// Rows of points.csv by their kind ("node" for every row of a line run) and
// their point and place: "1500/1/8/node 3", "1500/1/8/link 2 3", "1500/1/8/flow 1".
using Rows = std::map<std::string, CsvRow>;

std::string Cell(const CsvRow& row, const std::string& column) {
  const auto cell = row.find(column);
  return cell == row.end() ? "" : cell->second;
}

std::string PointOf(const CsvRow& row) {
  return Cell(row, "payload_bytes") + "/" + Cell(row, "trial") + "/" + Cell(row, "load_mbps");
}

std::string NodeKey(const std::string& point, int32_t i) {
  return point + "/node " + std::to_string(i);
}
std::string LinkKey(const std::string& point, int32_t i, int32_t j) {
  return point + "/link " + std::to_string(i) + " " + std::to_string(j);
}
std::string FlowKey(const std::string& point, size_t k) {
  return point + "/flow " + std::to_string(k);
}

Rows RowsByPlace(const std::string& points_csv) {
  Rows rows;
  for (const CsvRow& row : ParseCsv(ReadFile(points_csv))) {
    const std::string kind = row.count("kind") ? row.at("kind") : "node";
    std::string place = PointOf(row) + "/" + kind;
    if (kind == "node") place += " " + Cell(row, "node");
    if (kind == "link") place += " " + Cell(row, "src") + " " + Cell(row, "dst");
    if (kind == "flow") place += " " + Cell(row, "flow");
    EXPECT_TRUE(rows.emplace(place, row).second) << place;
  }
  return rows;
}

// The value `column` of `rows`' row `key`, which must exist.
std::string ValueAt(const Rows& rows, const std::string& key, const std::string& column) {
  const auto row = rows.find(key);
  EXPECT_NE(row, rows.end()) << "no row " << key;
  return row == rows.end() ? "?" : Cell(row->second, column);
}

// The line's points.csv has a row per node, with the counters toward each
// id neighbour in columns of their own ("tx_count_to_next"); a topology's
// has the node counters in its node rows, the per-next-hop ones in a row per
// link that carried DATA, and the per-flow ones in a row per flow. Every
// value of the one is the same value of the other.
void ExpectSameCounts(const Rows& line, const Rows& file, const TopologyDescription& topology) {
  const auto nodes = static_cast<int32_t>(topology.nodes.size());
  std::set<std::string> points;
  for (const auto& [key, row] : line) points.insert(PointOf(row));
  size_t expected_rows = 0;
  for (const std::string& point : points) {
    for (int32_t i = 0; i < nodes; ++i) {
      const CsvRow& want = line.at(NodeKey(point, i));
      const auto got = file.find(NodeKey(point, i));
      ASSERT_NE(got, file.end()) << NodeKey(point, i);
      for (const auto& [column, value] : got->second) {
        if (want.count(column) == 0) continue;
        EXPECT_EQ(value, want.at(column)) << NodeKey(point, i) << " " << column;
      }
      ++expected_rows;
      // Toward each id neighbour: a link row where DATA went.
      for (const auto& [side, j, back] :
           {std::tuple{"next", i + 1, "prev"}, {"prev", i - 1, "next"}}) {
        const std::string sent = Cell(want, std::string("tx_count_to_") + side);
        if (sent.empty() || sent == "0") {
          EXPECT_EQ(file.count(LinkKey(point, i, j)), 0u) << LinkKey(point, i, j);
          continue;
        }
        const std::string link = LinkKey(point, i, j);
        EXPECT_EQ(ValueAt(file, link, "tx_count_to"), sent) << link;
        EXPECT_EQ(ValueAt(file, link, "retx_count_to"),
                  Cell(want, std::string("retx_count_to_") + side))
            << link;
        EXPECT_EQ(ValueAt(file, link, "drop_count_to"),
                  Cell(want, std::string("drop_count_to_") + side))
            << link;
        EXPECT_EQ(ValueAt(file, link, "rx_count_at_dst"),
                  ValueAt(line, NodeKey(point, j), std::string("rx_count_from_") + back))
            << link;
        ++expected_rows;
      }
    }
    // Every flow is one hop from its source, the only flow the source sends.
    for (size_t k = 0; k < topology.flows.size(); ++k) {
      const TopologyFlow& f = topology.flows[k];
      const bool forward = f.dst == f.src + 1;
      const std::string flow = FlowKey(point, k);
      const std::string src = NodeKey(point, f.src);
      EXPECT_EQ(ValueAt(file, flow, "offered"), ValueAt(line, src, "gene_count")) << flow;
      EXPECT_EQ(ValueAt(file, flow, "delivered"),
                ValueAt(line, NodeKey(point, f.dst),
                        forward ? "rx_count_from_prev" : "rx_count_from_next"))
          << flow;
      EXPECT_EQ(ValueAt(file, flow, "dropped"),
                ValueAt(line, src, forward ? "drop_count_to_next" : "drop_count_to_prev"))
          << flow;
      EXPECT_EQ(ValueAt(file, flow, "lost"), ValueAt(line, src, "over_count")) << flow;
      ++expected_rows;
    }
  }
  EXPECT_EQ(file.size(), expected_rows);  // and no row beside these
}

struct Line {
  std::string geometry;  // the options of the line, given to `quorlen topology line` too
  std::string others;    // options of the run alone
  std::string line_dir;  // the line run's results below the root
  std::string name;      // the topology file's name
};

// Short runs with a load that reaches saturation, so that collisions,
// retries, drops and full buffers all have counts to compare.
const char* const kRun = "--seed 9 --ticks 300000 --warmup 60000 --trials 1 --max-load 12";

TEST(LineAsTopologyTest, ALineFileCountsWhatTheLineCounts) {
  const std::vector<Line> lines = {
      {"", "", "10node_design", "default"},
      {"--pairs 3 --pair-distance 20", "", "6node_design", "close"},
      {"--flows both --partner-distance 30", "", "10node_design", "both"},
      {"", "--rts-threshold 0", "10node_design", "rts"},
      {"--pairs 2 --pair-distance 45 --range 50", "--interference-range 70", "4node_design",
       "ranges"},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    const std::string dir = testing_support::MakeTempDir();
    const testing_support::RunOptions in_dir{.cwd = dir};
    const RunResult made =
        RunQuorlen(Words("topology line " + line.geometry, {"--out", line.name + ".txt"}), in_dir);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string options = std::string(kRun) + " " + line.others;
    const RunResult by_options =
        RunQuorlen(Words(options + " " + line.geometry, {"--out", "options"}), in_dir);
    ASSERT_EQ(by_options.status, 0) << by_options.err;
    // The file's range goes with the run: --range is a run option as well.
    std::string range;
    if (line.geometry.find("--range") != std::string::npos) {
      range = line.geometry.substr(line.geometry.find("--range"));
    }
    const RunResult by_file = RunQuorlen(
        Words(options + " " + range, {"--topology", line.name + ".txt", "--out", "file"}), in_dir);
    ASSERT_EQ(by_file.status, 0) << by_file.err;

    TopologyFile file;
    std::string error;
    ASSERT_TRUE(ReadTopologyFile(dir + "/" + line.name + ".txt", file, error)) << error;
    const std::string nodes = line.line_dir.substr(0, line.line_dir.find('_'));
    const Rows want = RowsByPlace(dir + "/options/" + line.line_dir + "/1500/points.csv");
    const Rows got = RowsByPlace(dir + "/file/" + nodes + "_" + line.name + "/1500/points.csv");
    ASSERT_FALSE(want.empty());
    ExpectSameCounts(want, got, file.topology);
  }
}

}  // namespace
}  // namespace quorlen
