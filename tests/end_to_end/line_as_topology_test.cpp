// The line of pairs is a topology too: the file `quorlen topology line`
// writes for a line, run with --topology, counts what the options' line
// counts, in every per-node, per-link and per-flow value of points.csv. Its
// routing tables hold more rows than the line's, but the one lookup that can
// reach them only changes the receiver field of an ACK on the air.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "csv_test_support.h"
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

// The columns that say which row a row is; every other column is a value.
const std::vector<std::string> kRowKey = {"payload_bytes", "trial", "load_mbps", "kind",
                                          "node",          "src",   "dst",       "flow"};

std::string KeyOf(const CsvRow& row) {
  std::string key;
  for (const std::string& column : kRowKey) {
    const auto cell = row.find(column);
    // A line run's rows are its nodes' rows, whether or not it names their kind.
    const std::string value =
        cell != row.end() ? cell->second : column == "kind" ? std::string("node") : "";
    key += column + "=" + value + " ";
  }
  return key;
}

std::map<std::string, CsvRow> RowsByKey(const std::string& points_csv) {
  std::map<std::string, CsvRow> rows;
  for (const CsvRow& row : ParseCsv(ReadFile(points_csv))) {
    EXPECT_TRUE(rows.emplace(KeyOf(row), row).second) << KeyOf(row);
  }
  return rows;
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
    const RunResult made = RunQuorlen(
        Words("topology line " + line.geometry, {"--out", line.name + ".txt"}), in_dir);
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

    const std::string nodes = line.line_dir.substr(0, line.line_dir.find('_'));
    const std::map<std::string, CsvRow> want =
        RowsByKey(dir + "/options/" + line.line_dir + "/1500/points.csv");
    const std::map<std::string, CsvRow> got =
        RowsByKey(dir + "/file/" + nodes + "_" + line.name + "/1500/points.csv");
    ASSERT_FALSE(want.empty());
    std::set<std::string> kinds;
    for (const auto& [key, row] : want) {
      const auto match = got.find(key);
      ASSERT_NE(match, got.end()) << "no row " << key;
      for (const auto& [column, value] : row) {
        const auto cell = match->second.find(column);
        if (cell == match->second.end()) continue;
        EXPECT_EQ(cell->second, value) << key << column;
      }
      kinds.insert(match->second.count("kind") ? match->second.at("kind") : "node");
    }
    // Every node row of the file's run is one of the line's; its link and
    // flow rows a line run's points.csv has no rows for.
    for (const auto& [key, row] : got) {
      if (row.count("kind") && row.at("kind") != "node") continue;
      EXPECT_TRUE(want.count(key)) << "extra row " << key;
    }
    EXPECT_TRUE(kinds.count("node"));
  }
}

}  // namespace
}  // namespace quorlen
