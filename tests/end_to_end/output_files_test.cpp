// End to end: short seeded runs of the quorlen binary and the files they
// leave, including runs whose output cannot be created or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::CatalogueNames;
using testing_support::FileExists;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::SplitFields;
using testing_support::SplitLines;

constexpr int kTrials = 2;
constexpr int kLoadPoints = 3;  // --max-load 2
constexpr int kLoadColumns = 6;
constexpr const char* kShortRun = "--seed 3 --ticks 100000 --warmup 10000 --max-load 2 --trials 2";

struct RunOutput {
  int status = -1;
  std::string console;
  std::string errors;
};

// Runs the short run with its result root at `out`.
RunOutput RunQuorlen(const std::string& out, const testing_support::RunOptions& options = {}) {
  const testing_support::RunResult run = testing_support::RunQuorlen(
      testing_support::Words(kShortRun, {"--out", out}), options);
  return {run.status, run.out, run.err};
}

int CountLinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0;
  return n;
}

// One good run shared by the tests that read its files.
class ShortRunTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string work = MakeTempDir();
    run_ = new RunOutput(RunQuorlen(work + "/result"));
    dir_ = new std::string(work + "/result/10node_design/1500");
  }
  static void TearDownTestSuite() {
    delete run_;
    delete dir_;
  }

  static std::vector<std::string> Lines(const std::string& name) {
    return SplitLines(ReadFile(*dir_ + "/" + name));
  }

  static RunOutput* run_;
  static std::string* dir_;
};

RunOutput* ShortRunTest::run_ = nullptr;
std::string* ShortRunTest::dir_ = nullptr;

TEST_F(ShortRunTest, EveryFileExistsAndTheUnusedOnesStayEmpty) {
  ASSERT_EQ(run_->status, 0) << run_->errors;
  EXPECT_EQ(run_->errors, "");
  for (const std::string& name : CatalogueNames()) {
    EXPECT_TRUE(FileExists(*dir_ + "/" + name)) << name;
  }
  for (const char* unused : {"delay_ack.txt", "check.txt", "throughput_node.txt"}) {
    EXPECT_EQ(ReadFile(*dir_ + "/" + unused), "") << unused;
  }
  EXPECT_EQ(ReadFile(*dir_ + "/block.txt").find('\n'), ReadFile(*dir_ + "/block.txt").size() - 1);
}

TEST_F(ShortRunTest, NodeStatHasOneBlockPerLoadPointAndTrial) {
  const std::vector<std::string> lines = Lines("node_stat.txt");
  std::vector<std::string> trials;
  std::vector<std::string> loads;
  int rows = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("trial = ", 0) == 0) trials.push_back(lines[k]);
    if (lines[k].rfind("num_off =", 0) == 0) loads.push_back(lines[k]);
    if (lines[k].rfind("g_interval = ", 0) == 0 && loads.back() == "num_off =\t0.000000\t") {
      EXPECT_EQ(lines[k], "g_interval = -2147483648\tload = 0.000000");
    }
    if (lines[k].rfind("  n \t", 0) != 0) continue;
    for (int32_t i = 0; i < 10; ++i) {
      const std::vector<std::string> fields = SplitFields(lines[k + 1 + i]);
      ASSERT_EQ(fields.size(), 27u) << lines[k + 1 + i];
      EXPECT_EQ(std::stoi(fields[0]), i);
      if (i % 2 == 1) {
        EXPECT_NE(fields[9].find("nan"), std::string::npos) << "d-rate " << i;
      }
      ++rows;
    }
    EXPECT_EQ(lines[k + 11], "");
  }
  EXPECT_EQ(rows, kTrials * kLoadPoints * 10);
  const std::vector<std::string> expected_trials = {"trial = 1\t", "trial = 1\t", "trial = 1\t",
                                                    "trial = 2\t", "trial = 2\t", "trial = 2\t"};
  EXPECT_EQ(trials, expected_trials);
  ASSERT_EQ(loads.size(), 6u);
  EXPECT_EQ(loads[2], "num_off =\t2.000000\t");
  EXPECT_EQ(loads[3], "num_off =\t0.000000\t");
}

TEST_F(ShortRunTest, TransConAndCollisionHaveOneBlockPerLoadPointAndTrial) {
  const std::vector<std::string> trans = Lines("trans_con.txt");
  EXPECT_EQ(CountLinesStartingWith(trans, "2-4\t2-8"), kTrials * kLoadPoints);
  EXPECT_EQ(CountLinesStartingWith(trans, "node["), kTrials * kLoadPoints * 45);
  const std::vector<std::string> collision = Lines("collision.txt");
  EXPECT_EQ(CountLinesStartingWith(collision, "trial = \t"), kTrials * kLoadPoints);
  EXPECT_EQ(CountLinesStartingWith(collision, "● "), kTrials * kLoadPoints * 9);
}

// Checks the header and kLoadPoints rows of one final table, each with the
// load columns and `columns` values; returns the rows split into fields.
std::vector<std::vector<std::string>> TableRows(const std::vector<std::string>& lines,
                                                size_t columns, const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(lines.size(), 1u + kLoadPoints) << name;
  if (lines.empty()) return rows;
  EXPECT_EQ(lines[0].rfind("Total Off\tTotal Thr\t", 0), 0u) << name;
  for (size_t k = 1; k < lines.size(); ++k) {
    rows.push_back(SplitFields(lines[k]));
    EXPECT_EQ(rows.back().size(), kLoadColumns + columns) << name << " row " << k;
  }
  return rows;
}

TEST_F(ShortRunTest, FinalTablesHaveOneRowPerLoadPointAndTheirColumns) {
  for (const char* name : {"q_node.txt", "Qnode.txt", "dmac_node_node.txt", "x_node.txt",
                           "y_node.txt", "z_node.txt", "q_y_node.txt"}) {
    TableRows(Lines(name), 10, name);
  }
  for (const char* name :
       {"Qnode_flow1.txt", "col_node_flow1.txt", "col_node_hid.txt", "col_node_con.txt",
        "col_node_phy.txt", "col_node_pro.txt", "col_node_ack.txt", "delay_node_flow1.txt",
        "x_node_flow1.txt", "drop.txt", "q_node_flow1.txt", "dmac_node_flow1.txt",
        "dque_node_flow1.txt", "q_z_node.txt", "q_y_flow1.txt", "q_z_flow1.txt"}) {
    TableRows(Lines(name), 9, name);
  }
  for (const char* name : {"Qnode_flow2.txt", "q_node_flow2.txt", "col_node_flow2.txt",
                           "delay_node_flow2.txt", "x_node_flow2.txt", "dmac_node_flow2.txt",
                           "dque_node_flow2.txt", "q_y_flow2.txt", "q_z_flow2.txt"}) {
    for (const auto& row : TableRows(Lines(name), 10, name))
      EXPECT_EQ(row[kLoadColumns], "0") << name;
  }
}

TEST_F(ShortRunTest, UnfedTablesHoldOnlyZeros) {
  for (const char* name :
       {"dmac_node_node.txt", "dmac_node_flow1.txt", "dmac_node_flow2.txt", "dque_node_flow1.txt",
        "dque_node_flow2.txt", "q_node_flow1.txt", "q_node_flow2.txt"}) {
    const std::vector<std::string> lines = Lines(name);
    for (size_t k = 1; k < lines.size(); ++k) {
      const std::vector<std::string> fields = SplitFields(lines[k]);
      for (size_t c = kLoadColumns; c < fields.size(); ++c) {
        EXPECT_TRUE(fields[c] == "    0.00000" || fields[c] == "0") << name << ": " << fields[c];
      }
    }
  }
}

TEST_F(ShortRunTest, DelayThroughputAndDetailFiles) {
  const std::vector<std::string> delay = Lines("delay.txt");
  ASSERT_EQ(delay.size(), 1u + 2u * kLoadPoints);
  EXPECT_EQ(SplitFields(delay[1]).size(), 5u);
  EXPECT_EQ(SplitFields(delay[2]).size(), 2u);

  const std::vector<std::string> thr = Lines("throughput.txt");
  ASSERT_EQ(thr.size(), 1u + kLoadPoints);
  for (size_t k = 1; k < thr.size(); ++k) {
    const std::vector<std::string> fields = SplitFields(thr[k]);
    ASSERT_EQ(fields.size(), 10u);
    for (size_t c = 6; c < 10; ++c) EXPECT_EQ(fields[c], "   0.00000") << "thr" << c - 1;
  }

  // The load columns of every load point follow one another on one line.
  const std::string detail = ReadFile(*dir_ + "/y_detail.txt");
  ASSERT_FALSE(detail.empty());
  EXPECT_NE(detail.back(), '\n');
  const std::vector<std::string> lines = SplitLines(detail);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(SplitFields(lines[1]).size(), kLoadColumns * kLoadPoints + 1u);
}

TEST_F(ShortRunTest, ResultTxtHoldsTheFlowTableAndBlocksOf20Lines) {
  const std::vector<std::string> lines = Lines("result.txt");
  constexpr size_t kHeaderLines = 22;
  ASSERT_GT(lines.size(), kHeaderLines + 1);
  EXPECT_EQ(lines[kHeaderLines].rfind("Total Off\t", 0), 0u);
  size_t k = kHeaderLines + 1;
  for (int r = 0; r < kLoadPoints; ++r, ++k) EXPECT_EQ(SplitFields(lines[k]).size(), 18u);
  EXPECT_EQ(lines[k++], "");
  for (int r = 0; r < kLoadPoints; ++r) {
    ASSERT_LT(k + 20, lines.size());
    EXPECT_EQ(SplitFields(lines[k]).size(), 2u);
    EXPECT_EQ(lines[k + 1], "x\tp(hid\tp(pro)\tp(phy)\tp(hid_con)");
    EXPECT_EQ(lines[k + 2].rfind("  0 ->  1\t", 0), 0u);
    EXPECT_EQ(lines[k + 19].rfind("  1 ->  0 \t", 0), 0u);
    k += 20;
  }
  EXPECT_EQ(lines[k++], "");
  ASSERT_LT(k, lines.size());
  EXPECT_EQ(lines[k].rfind("simulation run time : ", 0), 0u);
}

// Below a regular file no directory can be made, so the lock and every open
// fail for one reason, which is said once; the run still completes (the
// console shows the lost files as ever), then fails.
TEST(FailedOutputTest, OutputBelowARegularFileSaysOnceWhyAndFails) {
  const std::string work = MakeTempDir();
  const std::string blocker = work + "/plain";
  ASSERT_TRUE(std::system(("touch '" + blocker + "'").c_str()) == 0);
  const RunOutput run = RunQuorlen(blocker + "/result");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(CountLinesStartingWith(SplitLines(run.console), "ファイルを開けません."), 43);
  EXPECT_EQ(SplitLines(run.errors), std::vector<std::string>{"quorlen: cannot create directory " +
                                                             blocker + "/result: Not a directory"});
}

// With SIGXFSZ at its default a write past `ulimit -f` killed the run with no
// word, its files cut. The write must fail with EFBIG like any other and be
// reported with its file; files below the limit are whole.
TEST(FailedOutputTest, FileSizeLimitFailsTheRunAndNamesTheFiles) {
  const std::string work = MakeTempDir();
  const std::string root = work + "/result";
  // 4 blocks of 1024 bytes, as `ulimit -f 4` gives.
  const RunOutput run = RunQuorlen(root, {.file_size_limit = 4 * 1024});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> errors = SplitLines(run.errors);
  const std::string dir = root + "/10node_design/1500/";
  EXPECT_EQ(CountLinesStartingWith(errors, "quorlen: " + dir + "node_stat.txt: File too large"), 1);
  for (const std::string& line : errors) {
    const bool of_the_run =
        line.find(dir) != std::string::npos || line.find(root + "/points/") != std::string::npos;
    EXPECT_TRUE(of_the_run) << line;
    EXPECT_NE(line.find(": File too large"), std::string::npos) << line;
  }
  EXPECT_EQ(SplitLines(ReadFile(dir + "throughput.txt")).size(), 1u + kLoadPoints);
}

// Links planted in the root at the names a run writes point outside it; the
// run must never write through them. A link at a result file loses that file
// (status 1, named); one at the lock stops the run before it writes; links at
// the names of files that are replaced whole, or at old temporary names, are
// replaced or left, and their targets keep their bytes.
TEST(FailedOutputTest, PlantedLinksAreNeverWrittenThrough) {
  struct Case {
    const char* name;  // below the root
    int status;
    const char* first_error;  // after "quorlen: ", with the path of the link
  };
  const Case cases[] = {
      {".quorlen.lock", 1, "cannot lock LINK: a symbolic link, which is not followed"},
      {"10node_design/1500/collision.txt", 1,
       "could not create LINK: a symbolic link, which is not followed"},
      {"10node_design/1500/run.json", 0, ""},
      {"10node_design/1500/run.json.tmp", 0, ""},
      {"10node_design/1500/summary.csv", 0, ""},
      {"10node_design/1500/summary.csv.tmp", 0, ""},
      {"10node_design/1500/report.html.tmp", 0, ""},
      {"10node_design/1500/fig/throughput.svg", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = MakeTempDir();
    const std::string root = work + "/result";
    const std::string target = work + "/outside";
    const std::string link = root + "/" + c.name;
    ASSERT_EQ(std::system(
                  ("mkdir -p '" + root + "/10node_design/1500/fig' && echo kept > '" + target + "'")
                      .c_str()),
              0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const RunOutput run = RunQuorlen(root);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(ReadFile(target), "kept\n");
    std::string expected = c.first_error;
    if (!expected.empty())
      expected = "quorlen: " + expected.replace(expected.find("LINK"), 4, link);
    const std::vector<std::string> errors = SplitLines(run.errors);
    EXPECT_EQ(errors.empty() ? "" : errors.front(), expected) << run.errors;
    if (c.status == 1 && std::string(c.name) == ".quorlen.lock") {
      EXPECT_EQ(run.console, "");
      EXPECT_FALSE(FileExists(root + "/10node_design/1500/result.txt"));
    }
  }
}

}  // namespace
}  // namespace quorlen
