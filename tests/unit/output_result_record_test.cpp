// The per-load result records and the final tables averaged over the trials,
// on counters and records set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "built_in_line.h"
#include "output/tables/final_tables.h"
#include "output/tables/result_files.h"
#include "output/tables/result_record.h"
#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::SplitFields;
using testing_support::SplitLines;

constexpr int kLoadColumns = 6;  // the columns of WriteOffThr that open every row

// Fixture that feeds counters or records to the result writers without running a simulation. A
// test either sets node counters and stores them through WriteResult, or fills the records itself,
// and then reads the written tables back as text.
class ResultRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::BuildNetwork(*sim_);
    // The tests address records 0 and 1 directly through Record, so the vector must have its size
    // before any of them runs.
    sim_->out.result.assign(3, RESULT{});
    init_parameter(*sim_);
    dir_ = MakeTempDir();
    fileopen(*sim_, dir_);
  }
  // For the tests that never reach Tables; closing twice does nothing.
  void TearDown() override { fileclose(*sim_); }

  // Adds the current counters once per trial into record 0 and returns the
  // progress lines.
  std::string StoreInEveryTrial() {
    // WriteResult prints its progress to standard output, which is captured here so that a test
    // can compare it.
    testing::internal::CaptureStdout();
    for (int32_t trial = 0; trial < sim_->config.trials; ++trial) {
      // Going back to index 0 before each call makes the trials add up in one record instead of
      // filling several. With 3 trials of 5 Mbit/s the record holds 15, and the final tables
      // divide by the trials again.
      sim_->out.g_counter = 0;
      WriteResult(*sim_);
    }
    return testing::internal::GetCapturedStdout();
  }

  // Writes the final tables and returns the lines of one file.
  std::vector<std::string> Tables(const std::string& name) {
    // The files are read only after fileclose, when everything written has reached them. Since
    // that closes the whole set, call this once per test and read a second file with ReadFile
    // directly, as the q_y test does.
    WriteTotalResult(*sim_);
    WriteFinalTables(*sim_);
    EXPECT_TRUE(fileclose(*sim_));
    return SplitLines(ReadFile(dir_ + "/" + name));
  }

  RESULT& Record(int r) { return sim_->out.result[r]; }

  std::unique_ptr<WriterSim> sim_ = std::make_unique<WriterSim>();
  std::string dir_;
};

// ResultRecordTest already derives from testing::Test, so only the parameter interface is added
// here; TestWithParam would bring in a second Test base.
class TrialCountTest : public ResultRecordTest, public testing::WithParamInterface<int32_t> {};

TEST_P(TrialCountTest, FiveMbpsInEveryTrialIsSummedAndPrintedAsFive) {
  const int32_t trials = GetParam();
  sim_->config.trials = trials;
  sim_->node_stats[0].gene_count = 12500;  // 8 * 1500 * 12500 / 3e7 = 5 Mbit/s
  sim_->node_stats[1].rx_count = 12500;
  const std::string progress = StoreInEveryTrial();
  // The progress line shows the value of the single trial, while the record checked next holds the
  // sum over the trials.
  EXPECT_EQ(SplitLines(progress)[0], "   5.00000(0.003333)     5.00000");
  EXPECT_EQ(Record(0).flow_off_thr[0][1], 5.0 * trials);
  const std::vector<std::string> thr = Tables("throughput.txt");
  // One header line and one row, because all the trials went into record 0.
  ASSERT_EQ(thr.size(), 2u);
  EXPECT_EQ(thr[1],
            "   5.00000\t   5.00000\t   0.00000\t   0.00000\t   0.00000\t   0.00000\t   0.00000\t"
            "   0.00000\t   0.00000\t   0.00000");
}

// Three trials beside two show that the tables divide by the configured number and not by a fixed
// 2.
INSTANTIATE_TEST_SUITE_P(Trials, TrialCountTest, testing::Values(2, 3));

// The ratio is a quotient of two sums over the trials, so it is not divided.
TEST_F(ResultRecordTest, QyRatioInParenthesesIsNotHalved) {
  // Each trial adds 500000 / 1000000 = 0.5 to the node's value and 250000 / 1000000 = 0.25 to the
  // link's, so two trials leave 1.0 and 0.5. The table prints the link's mean, 0.5 / 2 = 0.25, and
  // in parentheses 0.5 / 1.0 = 0.5; dividing that by the trials as well would give 0.25.
  NodeStatistics& n = sim_->node_stats[0];
  n.tx_count_to[1] = 1;
  n.y_time = 1000000;
  n.qy_time = 500000;
  n.qy_time_to[1] = 250000;
  StoreInEveryTrial();
  EXPECT_EQ(Record(0).node_qy[0], 1.0);
  EXPECT_EQ(Record(0).link_qy[0][1], 0.5);
  EXPECT_EQ(SplitFields(Tables("q_y_flow1.txt")[1])[kLoadColumns], "    0.25000(    0.50000)");
  EXPECT_EQ(SplitFields(SplitLines(ReadFile(dir_ + "/q_y_node.txt"))[1])[kLoadColumns],
            "    0.50000");
}

TEST_F(ResultRecordTest, DelaySumRestartsAtEveryLoadPoint) {
  // Over two trials the first load point gives (800 + 400) / 2 = 600 and the second 200 / 2 = 100.
  // A sum carried over from the first point would show 700 in the last row.
  Record(0).link_delay[0][1] = 800.0;
  Record(0).link_delay[2][3] = 400.0;
  Record(1).link_delay[0][1] = 200.0;
  Record(1).flow_off_thr[0][0] = 2.0;
  Record(1).flow_off_thr[1][0] = 4.0;
  Record(1).flow_delay[0] = 100.0;
  // No WriteResult call runs here, so the number of filled records is set by hand.
  sim_->out.g_counter = 2;
  const std::vector<std::string> delay = Tables("delay.txt");
  // After the header, each of the two load points has a row of flow delays followed by a row with
  // the summed link delays.
  ASSERT_EQ(delay.size(), 1u + 2u * 2u);
  EXPECT_EQ(delay[0], "off1\t delay1\toff2\tdelay2");
  EXPECT_EQ(delay[2], "   0.00000 \t  600.00000");
  EXPECT_EQ(delay[3], "   2.00000\t  50.00000\t   0.00000\t   0.00000\t   0.00000");
  EXPECT_EQ(delay[4], "   1.00000 \t  100.00000");
}

// No counters are set, so each flow's delay is 0 / 0. The NaN must pass through the sum and the
// average into the table, while the offered load beside it stays 0.
TEST_F(ResultRecordTest, LoadZeroGivesNaNFlowDelays) {
  StoreInEveryTrial();
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isnan(Record(0).flow_delay[k])) << "flow " << k;
  const std::vector<std::string> fields = SplitFields(Tables("delay.txt")[1]);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0], "   0.00000");
  // The search accepts both "nan" and "-nan", since the printed sign of 0 / 0 depends on the
  // platform.
  for (int k = 1; k < 5; ++k) EXPECT_NE(fields[k].find("nan"), std::string::npos) << fields[k];
}

// A flow source receives nothing, so its receive counters used to divide its
// drops and overflows: 0 / 0 or x / 0 on the links 2->3, 4->5, 6->7, 8->9.
TEST_F(ResultRecordTest, SourceDropRatioDividedByReceiveCounter) {
  for (int32_t s = 0; s < kLineNodes; s += 2) {
    NodeStatistics& n = sim_->node_stats[s];
    // A source's ratios are taken over its generated frames: 10 / 1000 = 0.01 for drops and 20 /
    // 1000 = 0.02 for overflows. Node 3 generates nothing and is measured by its receive counter
    // instead, 1 / 4 = 0.25.
    n.gene_count = 1000;
    n.tx_count_to[s + 1] = 500;
    n.drop_count_to[s + 1] = 10;
    n.over_count = 20;
  }
  sim_->node_stats[3].over_count = 1;  // a destination keeps its received frames
  sim_->node_stats[3].rxsu_count = 4;
  sim_->config.trials = 1;
  StoreInEveryTrial();
  for (int32_t s = 0; s < kLineNodes; s += 2) {
    EXPECT_EQ(Record(0).link_drop[s][s + 1], 0.01) << "source " << s;
    EXPECT_EQ(Record(0).node_over[s], 0.02) << "source " << s;
  }
  EXPECT_EQ(Record(0).node_over[3], 0.25);
  EXPECT_EQ(SplitFields(Tables("drop.txt")[1])[kLoadColumns + 2], "    0.01000");
}

TEST_F(ResultRecordTest, LinkEntriesChangeOnlyForLinksThatCarriedData) {
  NodeStatistics& sender = sim_->node_stats[2];
  sender.tx_count_to[3] = 100;
  sender.x_time_to[3] = 3000000;
  sender.x_time_to[1] = 3000000;  // no DATA towards node 1
  COLBLOCK& c = sim_->col[2][3];
  c.col.total = 30;
  c.con.total = 10;
  // The dp counts are taken off the hidden entries and off the total before dividing by the 100
  // frames sent: (30 - 5) / 100 = 0.25, (20 - 5) / 100 = 0.15 and (6 - 2) / 100 = 0.04. The other
  // four are plain quotients, such as 10 / 100 = 0.10.
  c.hid = {20, 0, 6, 0, 0};
  c.phy.total = 8;
  c.pro.total = 9;
  c.hcon.total = 3;
  sim_->dp[2][3].hid = {5, 0, 2, 0, 0};
  NodeStatistics& reverse = sim_->node_stats[3];  // a reverse link has no drop ratio
  reverse.tx_count_to[2] = 50;
  reverse.x_time_to[2] = 1500000;
  reverse.drop_count_to[2] = 5;
  sim_->config.trials = 1;
  StoreInEveryTrial();

  const RESULT& r = Record(0);
  const double expected_col[kCollisionRatioCount] = {0.25, 0.10, 0.15, 0.08, 0.09, 0.03, 0.04};
  for (int k = 0; k < kCollisionRatioCount; ++k)
    EXPECT_DOUBLE_EQ(r.link_col[2][3][k], expected_col[k]) << k;
  // Airtime is divided by the 3e7 of the measured window, so 3000000 gives 0.1 and 1500000 gives
  // 0.05. Link 2->1 has the same airtime as 2->3 but no sent frames, and stays 0.
  EXPECT_EQ(r.link_x[2][3], 0.1);
  EXPECT_EQ(r.link_x[2][1], 0.0);
  EXPECT_EQ(r.link_x[3][2], 0.05);
  EXPECT_EQ(r.link_drop[3][2], 0.0);
}

TEST_F(ResultRecordTest, FinalColumnsPickTheirRecordFields) {
  RESULT& r = Record(0);
  r.link_x[0][1] = 0.2;
  // Seven different values, so that a table reading the wrong index prints a wrong number. Halved
  // over the two trials they become 0.01 to 0.07, and index 5 is seen only in result.txt, as 0.06.
  const double col[kCollisionRatioCount] = {0.02, 0.04, 0.06, 0.08, 0.10, 0.12, 0.14};
  for (int k = 0; k < kCollisionRatioCount; ++k) r.link_col[0][1][k] = col[k];
  r.link_qz[1][0] = 0.2;  // q_z_node adds both directions of a node
  // Node 1 gets (0.2 + 0.4) / 2 = 0.3, found in column 1 because q_z_node has one column per node.
  r.link_qz[1][2] = 0.4;
  sim_->out.g_counter = 1;
  WriteTotalResult(*sim_);
  WriteFinalTables(*sim_);
  ASSERT_TRUE(fileclose(*sim_));

  struct Case {
    const char* file;
    int column;  // after the load columns
    const char* value;
  };
  const Case cases[] = {
      {"col_node_flow1.txt", 0, "    0.01000"},
      {"col_node_con.txt", 0, "    0.02000"},
      {"col_node_hid.txt", 0, "    0.03000"},
      {"col_node_phy.txt", 0, "    0.04000"},
      {"col_node_pro.txt", 0, "    0.05000"},
      {"col_node_ack.txt", 0, "    0.07000"},
      {"x_node_flow1.txt", 0, "    0.10000"},
      {"q_z_node.txt", 1, "    0.30000"},
      {"x_node_flow2.txt", 0, "0"},
      {"q_y_flow2.txt", 0, "0"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = SplitLines(ReadFile(dir_ + "/" + c.file));
    ASSERT_EQ(lines.size(), 2u) << c.file;
    EXPECT_EQ(SplitFields(lines[1])[kLoadColumns + c.column], c.value) << c.file;
  }
  const std::string result = ReadFile(dir_ + "/result.txt");
  EXPECT_NE(
      result.find("x\tp(hid\tp(pro)\tp(phy)\tp(hid_con)\n  0 ->  1\t    0.10000\t    0.03000\t"
                  "    0.05000 \t    0.04000\t(    0.01000)\t    0.06000\n"),
      std::string::npos);
}

}  // namespace
}  // namespace quorlen
