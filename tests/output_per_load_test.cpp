// The blocks written after every load point: trans_con.txt, node_stat.txt
// and collision.txt, on counters set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "output/collision_report.h"
#include "point/load_point.h"
#include "output/node_stat.h"
#include "output/result_files.h"
#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::SplitFields;
using testing_support::SplitLines;

// A network in its load-point start state whose result files live in a
// fresh directory; Written() closes them and returns one file's text.
class PerLoadOutputTest : public testing::Test {
 protected:
  // The network is built before the files are opened on it. A derived fixture calls this first and
  // then sets its counters.
  void SetUp() override {
    testing_support::BuildNetwork(*sim_);
    dir_ = MakeTempDir();
    fileopen(*sim_, dir_);
  }

  // Closing flushes what the writers have buffered, so the read sees the whole file. It closes the
  // whole set of files: call it once, after the last write. A test that needs two of the files
  // closes them itself and reads both.
  std::string Written(const std::string& name) {
    EXPECT_TRUE(fileclose(*sim_));
    return ReadFile(dir_ + "/" + name);
  }

  std::unique_ptr<WriterSim> sim_ = std::make_unique<WriterSim>();
  std::string dir_;
};

// Line k of the block that follows the 27-label column header.
std::string NodeRow(const std::string& text, int32_t i) {
  // Finds the first header by its opening characters and counts rows from the line below it, so i
  // = 0 is node 0. With several blocks in the text, only the first one is looked at.
  const std::vector<std::string> lines = SplitLines(text);
  const auto header = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("  n \t", 0) == 0; });
  // Row i needs i + 2 lines from the header on. A header that is the last line leaves 1, so even
  // row 0 gives an empty string, and the caller's comparison fails instead of reading past the
  // end.
  if (header == lines.end() || lines.end() - header <= i + 1) return "";
  return *(header + 1 + i);
}

// The two rows differ in spacing as well as in values, so each is compared as exact text. Traffic
// with node 1 and with node 0 goes to different columns: the source's 13000 frames stand in the
// fourth, the destination's 100000 in the fifth.
TEST_F(PerLoadOutputTest, NodeStatRowsOfASourceAndADestination) {
  WriterSim& sim = *sim_;
  NODE& source = sim.node[0];
  source.gene_count = 12500;
  source.tx_count = 13000;
  source.tx_count_to[1] = 13000;
  source.retx_count = 600;
  source.retx_count_to[1] = 600;
  source.drop_count = 25;
  source.over_count = 3;
  // The total rx_count stays 0 here, so the 7 in the row can only come from the count kept per
  // neighbour.
  source.rx_count_from[1] = 7;
  source.dis_count = 2;
  source.ave_buffer = 1.25;
  source.backoff_count = 4;
  source.backoff_sum = 30;
  // Times are printed as shares of the 30000000-tick window: x is 0.2, y 0.1 and z 0.5. The last
  // column, 0.8, is the sum of these three; the qy and qz shares, 0.05 and 0.025, are not in it.
  source.x_time = 6000000;
  source.y_time = 3000000;
  source.qy_time = 1500000;
  source.z_time = 15000000;
  source.qz_time = 750000;

  // x of a destination is its exchange air time: 100000 DATA frames of
  // DAT + SIFS + ACK = 296 µs and a DIFS for the 80000 not retried.
  NODE& destination = sim.node[1];
  destination.gene_count = 4;
  destination.tx_count = 100000;
  destination.tx_count_to[0] = 100000;
  destination.retx_count = 20000;
  destination.retx_count_to[0] = 20000;
  destination.drop_count = 1;
  // 12600 is the 12500 received plus the 100 in dis_count. The rate column follows the 12500:
  // 12500 x 12000 bits / 30000000 = 5.0, where 12600 would give 5.04.
  destination.rxsu_count = 12600;
  destination.rx_count = 12500;
  destination.rx_count_from[0] = 12500;
  destination.dis_count = 100;
  destination.ave_buffer = 0.5;
  destination.backoff_count = 2;
  destination.backoff_sum = 5;

  WriteNodeStat(sim, 0, 5000);
  const std::string text = Written("node_stat.txt");
  // The ratios by hand: 25 / 12500 = 0.002 dropped, 30 / 4 = 7.5 mean backoff and its inverse 4 /
  // 30 = 0.133333.
  EXPECT_EQ(
      NodeRow(text, 0),
      "  0 \t   12500 \t   13000 \t   13000\t    0.00000\t    600\t    600\t      0\t     25\t"
      "    0.00200\t      3\t      0\t      0\t      0\t      7\t      2\t    1.25000\t"
      "    7.50000\t    0.20000\t    5.00000\t    0.00000\t0.133333\t0.100000\t0.050000\t"
      "0.500000\t0.025000\t0.800000");
  EXPECT_EQ(
      NodeRow(text, 1),
      " 1 \t      4 \t 100000 \t      0 \t 100000 \t  20000 \t      0 \t  20000 \t      1 \t"
      "    0.25000\t      0 \t  12600 \t  12500 \t  12500\t       0\t     100\t     0.50000 \t"
      "    2.50000 \t    1.07733 \t    0.00160\t     5.00000\t0.400000\t0.000000\t0.000000\t"
      "0.000000\t0.000000\t0.000000");
}

TEST_F(PerLoadOutputTest, LoadHeaderOpensBothBlocks) {
  struct Case {
    int32_t trial;
    int32_t load;
    const char* header;
  };
  // Trials are printed from 1, and loads in thousandths of the printed unit. At load 1 a packet of
  // 1500 x 8 = 12000 bits gives an interval of 12000 ticks, a rate of 1 / 12000 = 0.000083. At
  // load 0 there is no finite interval, and the field holds the lowest 32-bit integer.
  const Case cases[] = {
      {0, 0,
       "packet length1 =\t1500\t\npacket length2 =\t0\t\ntrial = 1\t\nnum_off =\t0.000000\t\n"
       "g_interval = -2147483648\tload = 0.000000\ng_ariv_rate = 0.000000\tload = 0.000000\n"},
      {1, 1000,
       "packet length1 =\t1500\t\npacket length2 =\t0\t\ntrial = 2\t\nnum_off =\t1.000000\t\n"
       "g_interval = 12000\tload = 1.000000\ng_ariv_rate = 0.000083\tload = 83.333333\n"},
  };
  // Both writes append to the same open files, so the expected text is the two headers one after
  // the other.
  std::string expected;
  for (const Case& c : cases) {
    SetOfferedLoad(*sim_, c.load);
    WriteNodeStat(*sim_, c.trial, c.load);
    expected += c.header;
  }
  EXPECT_TRUE(fileclose(*sim_));
  for (const char* name : {"trans_con.txt", "node_stat.txt"}) {
    // One WriteNodeStat call writes to both files. Only the header lines are kept, in their order,
    // so the tables between them do not matter here.
    std::string kept;
    for (const std::string& line : SplitLines(ReadFile(dir_ + "/" + name))) {
      if (line.rfind("packet length", 0) == 0 || line.rfind("trial = ", 0) == 0 ||
          line.rfind("num_off", 0) == 0 || line.rfind("g_", 0) == 0) {
        kept += line + "\n";
      }
    }
    EXPECT_EQ(kept, expected) << name;
  }
}

TEST_F(PerLoadOutputTest, TransConListsEachPairOnceWithItsShareAndSnapshots) {
  WriterSim& sim = *sim_;
  sim.temp_trans1 = 3000000;
  sim.temp_trans2 = 1500000;
  sim.trans_con[2][4] = 6000000;
  sim.trans_con[4][2] = 5;  // the lower triangle is never printed
  sim.X_count[2][4] = 7;
  sim.Y_count[2][4] = 8;
  sim.Z_count[2][4] = 9;
  WriteNodeStat(sim, 0, 1000);
  const std::vector<std::string> lines = SplitLines(Written("trans_con.txt"));
  // Six header lines, two lines for the temp_trans shares, then the 10 x 9 / 2 = 45 pairs.
  ASSERT_EQ(lines.size(), 6u + 2u + 45u);
  EXPECT_EQ(lines[6], "2-4\t2-8");
  EXPECT_EQ(lines[7], "    0.10000\t    0.05000");
  EXPECT_EQ(lines[8], "node[0][1]\t    0.00000\t0\t0\t0");
  // Node 0 has 9 pairs and node 1 has 8, then 2-3 comes before 2-4. The share is 6000000 /
  // 30000000 = 0.2.
  EXPECT_EQ(lines[8 + 9 + 8 + 1], "node[2][4]\t    0.20000\t7\t8\t9");
  EXPECT_EQ(lines.back(), "node[8][9]\t    0.00000\t0\t0\t0");
}

TEST_F(PerLoadOutputTest, NodeStatBlockHasTenRowsOf27ColumnsAndAnEmptyLine) {
  WriteNodeStat(*sim_, 0, 0);
  const std::vector<std::string> lines = SplitLines(Written("node_stat.txt"));
  const std::vector<std::string> block(lines.end() - 12, lines.end());
  EXPECT_EQ(block[0].size(), 176u);  // the 177-byte header without its newline
  EXPECT_EQ(SplitFields(block[0]).size(), 27u);
  for (int32_t i = 0; i < NUM_NODE; ++i) {
    const std::vector<std::string> fields = SplitFields(block[1 + i]);
    ASSERT_EQ(fields.size(), 27u) << "node " << i;
    // Nothing was generated, so the drop rate divides zero by zero. Searching for the letters
    // accepts a NaN printed with a sign too.
    EXPECT_NE(fields[9].find("nan"), std::string::npos) << "0 / 0 d-rate of node " << i;
  }
  EXPECT_EQ(block[11], "");
}

// The link 0 -> 1 sends 1000 DATA frames; its ACK link 1 -> 0 sends none but
// sees collisions.
class CollisionReportTest : public PerLoadOutputTest {
 protected:
  // Each list holds the total first, then DD, DA, AD and AA, as in 30 = 20 + 6 + 3 + 1. The dp
  // counts are what the figures in parentheses leave out: hid 20 - 5 = 15.
  void SetUp() override {
    PerLoadOutputTest::SetUp();
    WriterSim& sim = *sim_;
    sim.node[0].tx_count_to[1] = 1000;
    COLBLOCK& c = sim.col[0][1];
    c.col = {30, 20, 6, 3, 1};
    c.con = {10, 0, 0, 0, 0};
    c.hid = {20, 12, 5, 2, 1};
    c.phy = {8, 0, 0, 0, 0};
    c.pro = {9, 0, 0, 0, 0};
    c.hcon = {3, 0, 0, 0, 0};
    COLBLOCK& d = sim.dp[0][1];
    d.con = {2, 0, 0, 0, 0};
    d.hid = {5, 4, 1, 0, 0};
    d.phy = {1, 0, 0, 0, 0};
    d.pro = {3, 0, 0, 0, 0};
    d.hcon = {1, 0, 0, 0, 0};
    // Collisions without a sent frame: the ratios of this link must print as 0, not as a division
    // by zero.
    sim.col[1][0].col = {4, 0, 0, 0, 0};
    sim.col[1][0].hid = {4, 0, 0, 0, 0};
  }
};

TEST_F(CollisionReportTest, SummaryRowsOfASendingAndASilentLink) {
  WriteCollision(*sim_, 1, 35000);
  const std::vector<std::string> lines = SplitLines(Written("collision.txt"));
  const auto start = std::find(lines.begin(), lines.end(), "trial = \t2");
  ASSERT_NE(start, lines.end());
  EXPECT_EQ(*(start + 1), "num_off = \t35.000000");
  // x = 1000 * 330 / 3e7.
  EXPECT_EQ(*(start + 3),
            "  0 ->  1 \t   1000 \t     30 \t     10 \t     20 \t      8 \t      9 \t      3 \t"
            "      2 \t      5 \t      1 \t      3 \t    0.01100\t     0.03000\t     0.02000(    "
            "0.01500)\t     0.00900(    0.00600)\t     0.00800(    0.00700)\t     0.00300(    "
            "0.00200)");
  // Nine forward rows come first, and 1 -> 0 is the last of the nine backward ones.
  EXPECT_EQ(*(start + 3 + 9 + 8),
            "  1 ->  0 \t      0 \t      4 \t      0 \t      4 \t      0 \t      0 \t      0 \t"
            "      0 \t      0 \t      0 \t      0 \t    0.00000\t     0.00000\t     0.00000(    "
            "0.00000)\t     0.00000(    0.00000)\t     0.00000(    0.00000)\t     0.00000(    "
            "0.00000)");
  // Header, 18 summary rows, an empty line, 18 tables of 7 lines, an empty line.
  EXPECT_EQ(lines.end() - start, 3 + 18 + 1 + 18 * 7 + 1);
  EXPECT_EQ(lines.back(), "");
}

TEST_F(CollisionReportTest, TableRowsCountEachCollidedFrameOnceInParentheses) {
  WriteCollision(*sim_, 0, 1000);
  const std::string text = Written("collision.txt");
  const std::string forward =
      "● "
      " 0 ->  1 \n\t TOTAL\t  DD \t DA \t AD \t AA \t p(DD) \t p(DA) "
      "\t p(AD) \t p(AA)\n";
  // The summary rows hold the link's label as well, so the search includes the column heading that
  // only its table has.
  const std::string::size_type at = text.find(forward);
  ASSERT_NE(at, std::string::npos);
  const std::vector<std::string> rows = SplitLines(text.substr(at + forward.size()));
  EXPECT_EQ(rows[0],
            "col\t      30(     30) \t     20(     20) \t      6(      6) \t      3(      3)\t"
            "       1(      1)\t     0.02000(    0.02000)\t     0.00600(    0.00600)\t     "
            "0.00300(    0.00300)\t     0.00100(    0.00100)");
  // With the dp counts taken off, DD is 12 - 4 = 8 and DA is 5 - 1 = 4; over 1000 frames that is
  // 0.012 (0.008) and 0.005 (0.004).
  EXPECT_EQ(rows[2],
            "hid \t     20(     15)\t      12(      8) \t      5(      4) \t      2(      2) \t"
            "      1(      1)\t     0.01200(    0.00800) \t    0.00500(    0.00400)\t     "
            "0.00200(    0.00200)\t     0.00100(    0.00100)");
  const std::string backward =
      " 1 ->  0\t \nTOTAL \t DD \t DA \t AD \t \t AA \t p(DD) \t p(DA) \t "
      "p(AD) \t p(AA)\n";
  const std::string::size_type back_at = text.find(backward);
  ASSERT_NE(back_at, std::string::npos);
  EXPECT_EQ(SplitLines(text.substr(back_at + backward.size()))[0],
            "col\t       4(      4)\t       0(      0) \t      0(      0)\t       0(      0)\t"
            "       0(      0)\t     0.00000(    0.00000)\t     0.00000(    0.00000)\t     "
            "0.00000(    0.00000)\t     0.00000(    0.00000)");
}

// The air-time share divides by the window given on the command line.
TEST_F(CollisionReportTest, ExchangeShareUsesTheWindowLength) {
  // The window is ticks less warmup, here 10000000, so the share is 1000 x 330 / 10000000 = 0.033
  // instead of 0.011. The collision ratio beside it stays at 0.03, as it divides by frames sent.
  sim_->config.ticks = 20000000;
  sim_->config.warmup = 10000000;
  WriteCollision(*sim_, 0, 1000);
  EXPECT_NE(Written("collision.txt").find("      3 \t    0.03300\t     0.03000\t"),
            std::string::npos);
}

}  // namespace
}  // namespace quorlen
