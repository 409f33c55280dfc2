// --topology on the real binary: its bad inputs, and a chain run end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;

constexpr const char* kChain =
    "# a chain of four nodes, 30 m apart, one flow over three hops\n"
    "node 0 0\nnode 30 0\nnode 60 0\nnode 90 0\nflow 0 3\n";

// The temporary stream closes at the end of the statement, so the whole text is written before the
// binary starts. The directory of the path must already exist.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Running inside the test's directory lets the arguments use bare file names, so the expected
// messages need no temporary path in them.
RunResult RunIn(const fs::path& cwd, const std::vector<std::string>& args) {
  return testing_support::RunQuorlen(args, {.cwd = cwd.string()});
}

// Each is refused with status 2, one line and the pointer to --help, and
// nothing is created.
TEST(TopologyRunTest, BadTopologiesAreRefusedWithTheFileAndTheLine) {
  // Of the ranges 40,25 only the second breaks the chain, and the message has to name that one. In
  // the arrival case 1 flow x 801 is just above 8 x 100 = 800.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--topology", "missing.topo"}, "quorlen: --topology: missing.topo: cannot be read"},
      {{"--topology", "bad.topo"},
       "quorlen: --topology: bad.topo:3: node: y 'x\\x07' is not a decimal number (digits with "
       "an optional sign and fraction, no exponent)"},
      {{"--topology", "chain.topo", "--range", "29"},
       "quorlen: --topology: chain.topo:6: flow 0 3: node 3 cannot be reached from node 0 over "
       "links within the range of 29 m"},
      {{"--topology", "chain.topo", "--range", "40,25"},
       "quorlen: --topology: chain.topo:6: flow 0 3: node 3 cannot be reached from node 0 over "
       "links within the range of 25 m"},
      {{"--topology", "chain.topo", "--flows", "pairs"},
       "quorlen: --topology: cannot be given with --flows (the topology file places the nodes "
       "and names the flows)"},
      {{"--pair-distance", "20", "--topology", "chain.topo"},
       "quorlen: --topology: cannot be given with --pair-distance (the topology file places the "
       "nodes and names the flows)"},
      {{"--topology", "design.topo"},
       "quorlen: --topology: design.topo: the name 'design' is no topology name (letters, "
       "digits, '.', '_' and '-', not 'design')"},
      // The arrival rule counts the file's flows.
      {{"--topology", "chain.topo", "--max-load", "801", "--payload", "100"},
       "quorlen: --max-load: 801 Mbit/s on each of 1 flows offers more than one packet per tick "
       "at payload 100 (flows x max-load must be at most 8 x the smallest payload)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A directory of its own for each case: a res left behind by one case cannot fail the check of
    // the next.
    const fs::path dir = testing_support::MakeTempDir();
    WriteText(dir / "chain.topo", kChain);
    WriteText(dir / "design.topo", kChain);
    WriteText(dir / "bad.topo", "node 0 0\n# fine so far\nnode 1 x\a\n");
    std::vector<std::string> args = {"--out", "res"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunIn(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.line + "\n" + kTryHelpLine + "\n");
    EXPECT_FALSE(fs::exists(dir / "res"));
  }
}

// The results go to <N>node_<NAME>, without the 43 files of the line.
TEST(TopologyRunTest, AChainRunsEndToEndIntoItsOwnDirectory) {
  const fs::path dir = testing_support::MakeTempDir();
  WriteText(dir / "chain4.topo", kChain);
  const RunResult run =
      RunIn(dir, {"--topology", "chain4.topo", "--seed", "3", "--ticks", "200000", "--warmup",
                  "50000", "--max-load", "2", "--trials", "1", "--out", "res"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("seed = 3"), std::string::npos);
  const fs::path payload = dir / "res/4node_chain4/1500";
  // The absence checks below would also pass if the run had written somewhere else, so this file
  // has to be found first.
  EXPECT_TRUE(fs::exists(payload / "summary.csv"));
  EXPECT_FALSE(fs::exists(payload / "result.txt"));
  EXPECT_FALSE(fs::exists(dir / "res/10node_design"));
  for (const std::string& name : testing_support::CatalogueNames()) {
    EXPECT_FALSE(fs::exists(payload / name)) << name;
  }
}

}  // namespace
}  // namespace quorlen
