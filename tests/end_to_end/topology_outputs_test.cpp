// The files of a topology run on the real binary: its rows by flow, link and
// node, its network in run.json and on the page, and the same files whether
// it runs in one go, on a pool, stopped and resumed, or in shards merged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "csv_test_support.h"
#include "figure_test_support.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::CsvRow;
using testing_support::MakeTempDir;
using testing_support::ParseCsv;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::Select;
using testing_support::SplitLines;

// A chain of four, a flow end to end each way and one between neighbours.
constexpr const char* kChain =
    "node 0 0\nnode 30 0\nnode 60 0\nnode 90 0\nflow 0 3\nflow 3 0\nflow 1 2\n";
// 2 trials x 4 loads of a short window.
const std::string kSweep = "--ticks 200000 --warmup 50000 --max-load 3";
const std::string kPayload = "/4node_chain4/1500/";

struct Root {
  std::string dir = MakeTempDir();
  Root() { std::ofstream(dir + "/chain4.topo") << kChain; }
  std::string Topology() const { return dir + "/chain4.topo"; }
};

RunResult RunChain(const Root& root, const std::string& args, const std::string& out,
              const std::vector<std::string>& env = {}) {
  return testing_support::RunQuorlen(
      testing_support::Words(args, {"--topology", root.Topology(), "--out", root.dir + "/" + out}),
      {.env = env});
}

void ExpectSameExports(const std::string& expected, const std::string& got) {
  for (const char* name : {"summary.csv", "points.csv", "network.csv"}) {
    EXPECT_TRUE(ReadFile(expected + kPayload + name) == ReadFile(got + kPayload + name))
        << name << " differs";
  }
  EXPECT_FALSE(ReadFile(got + kPayload + "summary.csv").empty());
}

TEST(TopologyOutputs, RowsRoutesAndTheNetworkOnThePage) {
  const Root root;
  const RunResult run = RunChain(root, kSweep + " --seed 5", "res");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string dir = root.dir + "/res" + kPayload;

  const std::vector<CsvRow> summary = ParseCsv(ReadFile(dir + "summary.csv"));
  EXPECT_EQ(Select(summary, {{"kind", "flow"}}).size(), 3u * 4u);
  EXPECT_EQ(Select(summary, {{"kind", "node"}}).size(), 4u * 4u);
  // Every hop of the chain in both directions carries a flow.
  EXPECT_EQ(Select(summary, {{"kind", "link"}}).size(), 6u * 4u);
  EXPECT_TRUE(Select(summary, {{"kind", "link"}, {"src", "0"}, {"dst", "2"}}).empty());
  EXPECT_EQ(summary.front().at("topology"), "chain4");
  const CsvRow light = Select(summary, {{"kind", "flow"}, {"flow", "0"}, {"load_mbps", "1"}}).at(0);
  EXPECT_GT(std::stod(light.at("throughput_mbps_mean")), 0.5);

  // points.csv: a row per flow and node of every point, and the links that
  // carried DATA at it.
  const std::vector<CsvRow> points = ParseCsv(ReadFile(dir + "points.csv"));
  EXPECT_EQ(Select(points, {{"kind", "flow"}}).size(), 3u * 8u);
  EXPECT_EQ(Select(points, {{"kind", "link"}, {"load_mbps", "0"}}).size(), 0u);
  EXPECT_EQ(Select(points, {{"kind", "node"}}).size(), 4u * 8u);

  // run.json holds the network: positions and routes.
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir + "run.json"));
  const nlohmann::json& topology = json.at("topology");
  EXPECT_EQ(topology.at("name"), "chain4");
  EXPECT_EQ(topology.at("nodes").size(), 4u);
  EXPECT_EQ(topology.at("nodes")[3].at("x_m"), 90.0);
  EXPECT_EQ(topology.at("flows")[1].at("route"), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(topology.at("flows")[2].at("hops"), 1);

  // The progress line is flow 0's: at load 0 nothing, at 1 Mbit/s about 1.
  const std::vector<std::string> out = SplitLines(run.out);
  EXPECT_NE(std::find(out.begin(), out.end(), "   0.00000(0.000000)     0.00000"), out.end());
  // The options of the line keep their defaults, which the page does not
  // pass off as the run's network.
  const std::string page = ReadFile(dir + "report.html");
  for (const char* option : {"pairs", "pair-distance", "partner-distance", "flows"}) {
    EXPECT_NE(page.find("<tr><th>--" + std::string(option) +
                        "</th><td>(not used with --topology)</td></tr>"),
              std::string::npos)
        << option;
  }
  EXPECT_NE(page.find("<tr><th>--range</th><td>40</td></tr>"), std::string::npos);
  if (std::system("command -v gnuplot > /dev/null") == 0) {
    EXPECT_NE(page.find("0 \u2192 3 (3 hops)"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir + "fig/network.png"));
  }
}

TEST(TopologyOutputs, PoolShardsAndResumeGiveTheFilesOfOneRun) {
  const Root root;
  const std::string philox = kSweep + " --seed 4 --rng philox";
  ASSERT_EQ(RunChain(root, philox, "one").status, 0);
  ASSERT_EQ(RunChain(root, philox + " --jobs 3", "pool").status, 0);
  ExpectSameExports(root.dir + "/one", root.dir + "/pool");

  ASSERT_EQ(RunChain(root, philox + " --shard 1/2", "shards").status, 0);
  ASSERT_EQ(RunChain(root, philox + " --shard 2/2", "shards").status, 0);
  const RunResult merged =
      testing_support::RunQuorlen({"--merge", "--out", root.dir + "/shards"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  ExpectSameExports(root.dir + "/one", root.dir + "/shards");

  // ran1, stopped after three points and resumed: the points taken are the
  // topology's, and the rest run on from the stream they left.
  const std::string ran1 = kSweep + " --seed 6";
  ASSERT_EQ(RunChain(root, ran1, "whole").status, 0);
  const RunResult stopped = RunChain(root, ran1, "stopped", {"QUORLEN_TEST_STOP_AFTER_POINTS=3"});
  EXPECT_EQ(stopped.status, 143) << stopped.err;
  const RunResult resumed = RunChain(root, ran1 + " --resume", "stopped");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.out.find("resume: 3 of 8 load points taken"), std::string::npos)
      << resumed.out;
  ExpectSameExports(root.dir + "/whole", root.dir + "/stopped");
}

// Two shards of topologies with the same name but a node moved: the merge
// names the difference and writes nothing.
TEST(TopologyOutputs, MergeRefusesPointsOfAnotherTopology) {
  const Root root;
  const std::string moved = root.dir + "/moved/chain4.topo";
  fs::create_directories(root.dir + "/moved");
  std::ofstream(moved) << "node 0 0\nnode 30 0\nnode 60 0\nnode 95 0\nflow 0 3\nflow 3 0\nflow 1 2\n";
  const std::string philox = kSweep + " --seed 4 --rng philox --out " + root.dir + "/shards";
  ASSERT_EQ(testing_support::RunQuorlen(testing_support::Words(
                                            philox + " --shard 1/2", {"--topology", root.Topology()}))
                .status,
            0);
  ASSERT_EQ(testing_support::RunQuorlen(
                testing_support::Words(philox + " --shard 2/2", {"--topology", moved}))
                .status,
            0);
  const RunResult merged =
      testing_support::RunQuorlen({"--merge", "--out", root.dir + "/shards"});
  EXPECT_EQ(merged.status, 2) << merged.err;
  EXPECT_NE(merged.err.find("topology_nodes"), std::string::npos) << merged.err;
  EXPECT_FALSE(fs::exists(root.dir + "/shards" + kPayload + "summary.csv"));
}

// Fifteen flows on a chain of six: the figures of flows show the twelve with
// the highest values and say so; the network's key names the first twelve.
TEST(TopologyOutputs, FiguresOfManyFlowsShowTwelve) {
  if (std::system("command -v gnuplot > /dev/null") != 0) GTEST_SKIP() << "needs gnuplot";
  const Root root;
  std::string chain;
  for (int i = 0; i < 6; ++i) chain += "node " + std::to_string(30 * i) + " 0\n";
  for (int i = 0; i < 6; ++i) {
    for (int j = i + 1; j < 6; ++j) chain += "flow " + std::to_string(i) + " " + std::to_string(j) + "\n";
  }
  std::ofstream(root.dir + "/six.topo") << chain;
  const RunResult run = testing_support::RunQuorlen(testing_support::Words(
      kSweep + " --seed 2 --trials 1",
      {"--topology", root.dir + "/six.topo", "--out", root.dir + "/res"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no warning of gnuplot's either
  const std::string fig = root.dir + "/res/6node_six/1500/fig/";
  for (const char* stem : {"throughput", "delay"}) {
    SCOPED_TRACE(stem);
    const std::string svg = ReadFile(fig + stem + ".svg");
    const std::vector<std::string> key = testing_support::KeyEntries(svg);
    const size_t flows = std::count_if(key.begin(), key.end(), [](const std::string& e) {
      return e.find(" \u2192 ") != std::string::npos;
    });
    EXPECT_EQ(flows, 12u);
    EXPECT_NE(svg.find("(the 12 of 15 flows with the highest "), std::string::npos);
  }
  EXPECT_NE(ReadFile(fig + "throughput.svg").find(" hops)"), std::string::npos);
  const std::string network = ReadFile(fig + "network.svg");
  EXPECT_NE(network.find("(3 more flows)"), std::string::npos);
  EXPECT_NE(network.find("(the key names the first 12 of 15 flows)"), std::string::npos);
  // Ten links carried DATA: all of them drawn, no note.
  const std::string collision = ReadFile(fig + "collision.svg");
  EXPECT_EQ(collision.find("links with the most"), std::string::npos);
  EXPECT_NE(collision.find("4 \u2192 5"), std::string::npos);
}

// A study over two topologies names its cases by them and shows each
// network on its page; a study over another option with one topology shows
// none there, its cases sharing the network.
TEST(TopologyOutputs, StudiesOverTopologiesAndWithOne) {
  const Root root;
  std::ofstream(root.dir + "/pair.topo") << "node 0 0\nnode 20 0\nflow 0 1\n";
  const std::string both = root.Topology() + "," + root.dir + "/pair.topo";
  const RunResult study = testing_support::RunQuorlen(testing_support::Words(
      kSweep + " --seed 2 --trials 1", {"--topology", both, "--out", root.dir + "/study"}));
  ASSERT_EQ(study.status, 0) << study.err;
  EXPECT_TRUE(fs::exists(root.dir + "/study/topology-chain4/4node_chain4/1500/summary.csv"));
  EXPECT_TRUE(fs::exists(root.dir + "/study/topology-pair/2node_pair/1500/summary.csv"));
  const std::vector<CsvRow> rows = ParseCsv(ReadFile(root.dir + "/study/study.csv"));
  EXPECT_FALSE(Select(rows, {{"topology", "chain4"}}).empty());
  EXPECT_FALSE(Select(rows, {{"topology", "pair"}}).empty());
  const bool drawn = std::system("command -v gnuplot > /dev/null") == 0;
  const std::string page = ReadFile(root.dir + "/study/report.html");
  EXPECT_EQ(page.find("The network of case topology pair (topology-pair).") != std::string::npos, drawn);
  EXPECT_NE(page.find("<tr><th>--pairs</th><td>(not used with --topology)</td></tr>"),
            std::string::npos);

  const RunResult other = RunChain(root, kSweep + " --seed 2 --trials 1 --rts-threshold 0,100000", "other");
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_TRUE(fs::exists(root.dir + "/other/rts-threshold-0/4node_chain4/1500/summary.csv"));
  EXPECT_EQ(ReadFile(root.dir + "/other/report.html").find("<h2>Networks</h2>"), std::string::npos);

  // Two files of one name would write one directory.
  fs::create_directories(root.dir + "/copy");
  fs::copy_file(root.Topology(), root.dir + "/copy/chain4.topo");
  const RunResult twice = testing_support::RunQuorlen(
      {"--topology", root.Topology() + "," + root.dir + "/copy/chain4.topo", "--out",
       root.dir + "/twice"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.err.find("have the same name 'chain4'"), std::string::npos) << twice.err;
  EXPECT_FALSE(fs::exists(root.dir + "/twice"));
}

}  // namespace
}  // namespace quorlen
