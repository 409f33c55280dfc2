// The blocks written after every load point: trans_con.txt, node_stat.txt
// and collision.txt, on counters set by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "built_in_line.h"
#include "output/tables/collision_report.h"
#include "output/tables/node_stat.h"
#include "output/tables/result_files.h"
#include "output_test_support.h"
#include "point/load_point.h"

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
  // Later steps rely on this order: the network is built in its start state and the result files
  // are opened before a test sets counters or calls a writer. A fixture that overrides SetUp has
  // to call this one first.
  void SetUp() override {
    testing_support::BuildNetwork(*sim_);
    dir_ = MakeTempDir();
    fileopen(*sim_, dir_);
  }

  // Closing comes before reading so that buffered output has reached the disk. Everything a test
  // wants in the file must therefore be written before this call. The check on the close is
  // non-fatal, so the text is still returned and compared after a failed close.
  std::string Written(const std::string& name) {
    EXPECT_TRUE(fileclose(*sim_));
    return ReadFile(dir_ + "/" + name);
  }

  std::unique_ptr<WriterSim> sim_ = std::make_unique<WriterSim>();
  std::string dir_;
};

// Line k of the block that follows the 27-label column header.
std::string NodeRow(const std::string& text, int32_t i) {
  const std::vector<std::string> lines = SplitLines(text);
  // The search stops at the first column header, so with several blocks in the file the rows come
  // from the earliest one.
  const auto header = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("  n \t", 0) == 0; });
  // Row i needs i + 2 lines counted from the header, so row 1 needs at least 3. A missing header
  // or a short block gives an empty string, which makes the caller's comparison fail instead of
  // reading past the end.
  if (header == lines.end() || lines.end() - header <= i + 1) return "";
  return *(header + 1 + i);
}

// Node 0 and node 1 are printed with different spacing, so each row is compared byte for byte. The
// counters hold mostly distinct values, which makes a swapped column visible.
TEST_F(PerLoadOutputTest, NodeStatRowsOfASourceAndADestination) {
  WriterSim& sim = *sim_;
  NodeStatistics& source = sim.node_stats[0];
  // These counters feed derived columns as well as their own: the drop rate is 25 / 12500 =
  // 0.00200, the mean backoff 30 / 4 = 7.50000 and its inverse 4 / 30 = 0.133333. The generated
  // load is 12500 frames * 1500 bytes * 8 / 3e7 µs = 5.00000 Mbit/s.
  source.gene_count = 12500;
  source.tx_count = 13000;
  source.tx_count_to[1] = 13000;
  source.retx_count = 600;
  source.retx_count_to[1] = 600;
  source.drop_count = 25;
  source.over_count = 3;
  source.rx_count_from[1] = 7;
  source.dis_count = 2;
  source.ave_buffer = 1.25;
  source.backoff_count = 4;
  source.backoff_sum = 30;
  // Times are in µs and are printed as shares of the 3e7 µs window: x is 0.20000, y 0.100000, qy
  // 0.050000, z 0.500000 and qz 0.025000. The last column, 0.800000, is x + y + z without the two
  // q shares.
  source.x_time = 6000000;
  source.y_time = 3000000;
  source.qy_time = 1500000;
  source.z_time = 15000000;
  source.qz_time = 750000;

  // x of a destination is its exchange air time: 100000 DATA frames of
  // DAT + SIFS + ACK = 296 µs and a DIFS for the 80000 not retried.
  NodeStatistics& destination = sim.node_stats[1];
  // With 4 generated and 12500 received frames the two load columns differ clearly: 4 * 12000 /
  // 3e7 = 0.00160 and 12500 * 12000 / 3e7 = 5.00000. The drop rate is 1 / 4 = 0.25000.
  destination.gene_count = 4;
  destination.tx_count = 100000;
  destination.tx_count_to[0] = 100000;
  destination.retx_count = 20000;
  destination.retx_count_to[0] = 20000;
  destination.drop_count = 1;
  destination.rxsu_count = 12600;
  destination.rx_count = 12500;
  destination.rx_count_from[0] = 12500;
  destination.dis_count = 100;
  destination.ave_buffer = 0.5;
  destination.backoff_count = 2;
  destination.backoff_sum = 5;

  WriteNodeStat(sim, 0, 5000);
  const std::string text = Written("node_stat.txt");
  EXPECT_EQ(
      NodeRow(text, 0),
      "  0 \t   12500 \t   13000 \t   13000\t    0.00000\t    600\t    600\t      0\t     25\t"
      "    0.00200\t      3\t      0\t      0\t      0\t      7\t      2\t    1.25000\t"
      "    7.50000\t    0.20000\t    5.00000\t    0.00000\t0.133333\t0.100000\t0.050000\t"
      "0.500000\t0.025000\t0.800000");
  // The x column is (100000 * 296 + 80000 * 34) / 3e7 = 1.07733. The last column stays 0.000000
  // all the same, because the time counters of this node were left at zero and the air time
  // computed for x does not enter that sum.
  EXPECT_EQ(
      NodeRow(text, 1),
      " 1 \t      4 \t 100000 \t      0 \t 100000 \t  20000 \t      0 \t  20000 \t      1 \t"
      "    0.25000\t      0 \t  12600 \t  12500 \t  12500\t       0\t     100\t     0.50000 \t"
      "    2.50000 \t    1.07733 \t    0.00160\t     5.00000\t0.400000\t0.000000\t0.000000\t"
      "0.000000\t0.000000\t0.000000");
}

// Two load points are written to the same open files, so the test also shows that a second block
// is appended after the first and that both files carry the same header lines.
TEST_F(PerLoadOutputTest, LoadHeaderOpensBothBlocks) {
  struct Case {
    int32_t trial;
    int32_t load;
    const char* header;
  };
  // Trials are printed counting from 1 and the load is divided by 1000 for num_off. At load 1000 a
  // 1500-byte packet has 12000 bits, so the interval is 12000 µs, the rate 1 / 12000 = 0.000083
  // per µs and the load 83.333333 packets per second. At load 0 the interval prints as the
  // smallest int32_t.
  const Case cases[] = {
      {0, 0,
       "packet length1 =\t1500\t\npacket length2 =\t0\t\ntrial = 1\t\nnum_off =\t0.000000\t\n"
       "g_interval = -2147483648\tload = 0.000000\ng_ariv_rate = 0.000000\tload = 0.000000\n"},
      {1, 1000,
       "packet length1 =\t1500\t\npacket length2 =\t0\t\ntrial = 2\t\nnum_off =\t1.000000\t\n"
       "g_interval = 12000\tload = 1.000000\ng_ariv_rate = 0.000083\tload = 83.333333\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    // The offered load is set anew before each block, so the second header has to show the
    // interval 12000 and not the value from load 0.
    SetOfferedLoad(*sim_, c.load);
    WriteNodeStat(*sim_, c.trial, c.load);
    expected += c.header;
  }
  // Two files are read below, so the close is done once here instead of through Written(), which
  // closes on each call.
  EXPECT_TRUE(fileclose(*sim_));
  for (const char* name : {"trans_con.txt", "node_stat.txt"}) {
    std::string kept;
    for (const std::string& line : SplitLines(ReadFile(dir_ + "/" + name))) {
      // Prefix matches at position 0 keep the header lines and drop labels, pair lines and node
      // rows. The prefix g_ covers both the interval and the rate line.
      if (line.rfind("packet length", 0) == 0 || line.rfind("trial = ", 0) == 0 ||
          line.rfind("num_off", 0) == 0 || line.rfind("g_", 0) == 0) {
        kept += line + "\n";
      }
    }
    EXPECT_EQ(kept, expected) << name;
  }
}

// Shares are again taken of the 3e7 µs window: 3000000 gives 0.10000, 1500000 gives 0.05000 and
// 6000000 gives 0.20000.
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
  // Six header lines, a label line with its value line, and 10 * 9 / 2 = 45 pairs. The check is
  // fatal because fixed indexes are read next.
  ASSERT_EQ(lines.size(), 6u + 2u + 45u);
  EXPECT_EQ(lines[6], "2-4\t2-8");
  EXPECT_EQ(lines[7], "    0.10000\t    0.05000");
  EXPECT_EQ(lines[8], "node[0][1]\t    0.00000\t0\t0\t0");
  EXPECT_EQ(lines[8 + 9 + 8 + 1], "node[2][4]\t    0.20000\t7\t8\t9");
  EXPECT_EQ(lines.back(), "node[8][9]\t    0.00000\t0\t0\t0");
}

TEST_F(PerLoadOutputTest, NodeStatBlockHasTenRowsOf27ColumnsAndAnEmptyLine) {
  WriteNodeStat(*sim_, 0, 0);
  const std::vector<std::string> lines = SplitLines(Written("node_stat.txt"));
  // The block is taken from the end of the file, since load header lines come before it: one
  // column header, ten rows and the empty line make 12.
  const std::vector<std::string> block(lines.end() - 12, lines.end());
  EXPECT_EQ(block[0].size(), 176u);  // the 177-byte header without its newline
  EXPECT_EQ(SplitFields(block[0]).size(), 27u);
  for (int32_t i = 0; i < kLineNodes; ++i) {
    const std::vector<std::string> fields = SplitFields(block[1 + i]);
    // Fatal, so that fields[9] is not read from a row that came out too short.
    ASSERT_EQ(fields.size(), 27u) << "node " << i;
    // A substring search is used because printf may put a sign before nan.
    EXPECT_NE(fields[9].find("nan"), std::string::npos) << "0 / 0 d-rate of node " << i;
  }
  EXPECT_EQ(block[11], "");
}

// The link 0 -> 1 sends 1000 DATA frames; its ACK link 1 -> 0 sends none but
// sees collisions.
class CollisionReportTest : public PerLoadOutputTest {
 protected:
  // The base SetUp builds the network first, and the counters are then set on top of it.
  void SetUp() override {
    PerLoadOutputTest::SetUp();
    WriterSim& sim = *sim_;
    sim.node_stats[0].tx_count_to[1] = 1000;
    // The braces list total, dd, da, ad, aa. In col and hid the four parts add up to the total, as
    // in 20 + 6 + 3 + 1 = 30; the other records set just the total.
    COLBLOCK& c = sim.col[0][1];
    c.col = {30, 20, 6, 3, 1};
    c.con = {10, 0, 0, 0, 0};
    c.hid = {20, 12, 5, 2, 1};
    c.phy = {8, 0, 0, 0, 0};
    c.pro = {9, 0, 0, 0, 0};
    c.hcon = {3, 0, 0, 0, 0};
    // The report prints the counters in dp and also subtracts them from those in col for the
    // values in parentheses: hid has 20 - 5 = 15, which over 1000 frames is 0.01500.
    COLBLOCK& d = sim.dp[0][1];
    d.con = {2, 0, 0, 0, 0};
    d.hid = {5, 4, 1, 0, 0};
    d.phy = {1, 0, 0, 0, 0};
    d.pro = {3, 0, 0, 0, 0};
    d.hcon = {1, 0, 0, 0, 0};
    // Collisions on a link with no DATA frames sent make the divisor zero; the rows below expect
    // 0.00000 there, not inf or nan.
    sim.col[1][0].col = {4, 0, 0, 0, 0};
    sim.col[1][0].hid = {4, 0, 0, 0, 0};
  }
};

TEST_F(CollisionReportTest, SummaryRowsOfASendingAndASilentLink) {
  WriteCollision(*sim_, 1, 35000);
  const std::vector<std::string> lines = SplitLines(Written("collision.txt"));
  // Matching the whole trial line gives a fixed start: num_off follows at + 1, the column header
  // at + 2 and the first link at + 3.
  const auto start = std::find(lines.begin(), lines.end(), "trial = \t2");
  ASSERT_NE(start, lines.end());
  EXPECT_EQ(*(start + 1), "num_off = \t35.000000");
  // x = 1000 * 330 / 3e7.
  EXPECT_EQ(*(start + 3),
            "  0 ->  1 \t   1000 \t     30 \t     10 \t     20 \t      8 \t      9 \t      3 \t"
            "      2 \t      5 \t      1 \t      3 \t    0.01100\t     0.03000\t     0.02000(    "
            "0.01500)\t     0.00900(    0.00600)\t     0.00800(    0.00700)\t     0.00300(    "
            "0.00200)");
  // 1 -> 0 is the last of the 18 summary rows, at index 9 + 8 = 17 after the three opening lines.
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
  // The heading spans two lines, so it is looked up in the raw text and the split into rows starts
  // behind it.
  const std::string forward =
      "● "
      " 0 ->  1 \n\t TOTAL\t  DD \t DA \t AD \t AA \t p(DD) \t p(DA) "
      "\t p(AD) \t p(AA)\n";
  const std::string::size_type at = text.find(forward);
  ASSERT_NE(at, std::string::npos);
  const std::vector<std::string> rows = SplitLines(text.substr(at + forward.size()));
  EXPECT_EQ(rows[0],
            "col\t      30(     30) \t     20(     20) \t      6(      6) \t      3(      3)\t"
            "       1(      1)\t     0.02000(    0.02000)\t     0.00600(    0.00600)\t     "
            "0.00300(    0.00300)\t     0.00100(    0.00100)");
  // Row 2 is hid, after col and con. Each field has its dp counterpart subtracted, so dd is 12 - 4
  // = 8 with the probabilities 0.01200(0.00800). The total column has no probability of its own.
  EXPECT_EQ(rows[2],
            "hid \t     20(     15)\t      12(      8) \t      5(      4) \t      2(      2) \t"
            "      1(      1)\t     0.01200(    0.00800) \t    0.00500(    0.00400)\t     "
            "0.00200(    0.00200)\t     0.00100(    0.00100)");
  // Backward tables use another heading than forward ones, without the bullet and with different
  // tabs, so the two strings cannot share one pattern.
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
  // The window is ticks minus warmup, here 1e7 µs, so x becomes 1000 * 330 / 1e7 = 0.03300. The
  // collision probability beside it stays 0.03000 because it divides by frames sent.
  sim_->config.ticks = 20000000;
  sim_->config.warmup = 10000000;
  WriteCollision(*sim_, 0, 1000);
  EXPECT_NE(Written("collision.txt").find("      3 \t    0.03300\t     0.03000\t"),
            std::string::npos);
}

// Every counter of the links 2 -> 3 and 3 -> 2, in col and in dp, holds its
// own value (not a consistent network), and the backward link sends too,
// which the built-in flows never make it do: a column or a row that prints
// another counter shows. Record k (col, con, hid, phy, pro, hcon) and field f
// (total, dd, da, ad, aa) hold n = base + 100 (k + 1) + 10 (f + 1) in col and
// m = base / 10 + 10 (k + 1) + f + 1 in dp, so every n - m differs as well.
class FullLinkReportTest : public PerLoadOutputTest {
 protected:
  // The report is written, closed and read back here, so the tests of this fixture just search
  // text_ and must not expect later counter changes to show.
  void SetUp() override {
    PerLoadOutputTest::SetUp();
    FillLink(2, 3, 1000, 0);
    FillLink(3, 2, 5000, 1000);
    WriteCollision(*sim_, 0, 1000);
    text_ = Written("collision.txt");
  }

  void FillLink(int32_t i, int32_t j, uint64_t send, uint32_t base) {
    sim_->node_stats[i].tx_count_to[j] = send;
    // The order of this array fixes which hundreds digit each record gets, and the expected
    // strings depend on it. Reordering it or adding a record means recomputing them, and the loop
    // bound 6 has to match.
    COLREC COLBLOCK::*const records[] = {&COLBLOCK::col, &COLBLOCK::con, &COLBLOCK::hid,
                                         &COLBLOCK::phy, &COLBLOCK::pro, &COLBLOCK::hcon};
    for (uint32_t k = 0; k < 6; ++k) {
      COLREC& n = sim_->col[i][j].*records[k];
      COLREC& m = sim_->dp[i][j].*records[k];
      uint32_t COLREC::*const fields[] = {&COLREC::total, &COLREC::dd, &COLREC::da, &COLREC::ad,
                                          &COLREC::aa};
      for (uint32_t f = 0; f < 5; ++f) {
        // For example hid.da of 2 -> 3 has k = 2 and f = 2, so n = 330, m = 33 and the table shows
        // 330(297). On 3 -> 2 the base 1000 turns these into 1330 and 133, shown as 1330(1197).
        n.*fields[f] = base + 100 * (k + 1) + 10 * (f + 1);
        m.*fields[f] = base / 10 + 10 * (k + 1) + f + 1;
      }
    }
  }

  // The line that starts with `prefix`.
  std::string LineStarting(const std::string& prefix) {
    // The first match wins. Summary rows start with two spaces and the backward table headings
    // with one, so a full row prefix does not hit a heading.
    for (const std::string& line : SplitLines(text_)) {
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
  }

  // The `count` lines after `heading`.
  std::vector<std::string> LinesAfter(const std::string& heading, size_t count) {
    const std::string::size_type at = text_.find(heading);
    // A missing heading yields no lines, which fails the comparison with the expected rows.
    if (at == std::string::npos) return {};
    std::vector<std::string> lines = SplitLines(text_.substr(at + heading.size()));
    // The minimum lets resize cut the list but not pad it with empty strings when fewer lines
    // follow.
    lines.resize(std::min(lines.size(), count));
    return lines;
  }

  std::string text_;
};

// x = send * 330 / 3e7; the counts run phy before pro, the probabilities pro
// before phy.
TEST_F(FullLinkReportTest, SummaryRowsPutEveryCounterInItsColumn) {
  EXPECT_EQ(
      LineStarting("  2 ->  3 \t"),
      "  2 ->  3 \t   1000 \t    110 \t    210 \t    310 \t    410 \t    510 \t    610 \t     21 "
      "\t     31 \t     41 \t     51 \t    0.01100\t     0.11000\t     0.31000(    0.27900)\t     "
      "0.51000(    0.45900)\t     0.41000(    0.36900)\t     0.61000(    0.54900)");
  // The divisor is now 5000: col gives 1110 / 5000 = 0.22200, and hid without its dp part (1310 -
  // 131) / 5000 = 0.23580.
  EXPECT_EQ(
      LineStarting("  3 ->  2 \t"),
      "  3 ->  2 \t   5000 \t   1110 \t   1210 \t   1310 \t   1410 \t   1510 \t   1610 \t    121 "
      "\t    131 \t    141 \t    151 \t    0.05500\t     0.22200\t     0.26200(    0.23580)\t     "
      "0.30200(    0.27180)\t     0.28200(    0.25380)\t     0.32200(    0.28980)");
}

TEST_F(FullLinkReportTest, TableRowsPutEveryRecordAndFieldInItsColumn) {
  // Tables hold five records; hcon appears in the summary rows but not here. Padding and tabs vary
  // from row to row, so each line is spelled out in full.
  const std::vector<std::string> forward = {
      "col\t     110(     99) \t    120(    108) \t    130(    117) \t    140(    126)\t     150(  "
      "  135)\t     0.12000(    0.10800)\t     0.13000(    0.11700)\t     0.14000(    0.12600)\t   "
      "  0.15000(    0.13500)",
      "con \t    210(    189)\t     220(    198) \t    230(    207) \t    240(    216)\t     250(  "
      "  225) \t    0.22000(    0.19800)\t     0.23000(    0.20700)\t     0.24000(    0.21600)\t   "
      "  0.25000(    0.22500)",
      "hid \t    310(    279)\t     320(    288) \t    330(    297) \t    340(    306) \t    350(  "
      "  315)\t     0.32000(    0.28800) \t    0.33000(    0.29700)\t     0.34000(    0.30600)\t   "
      "  0.35000(    0.31500)",
      "phy \t    410(    369)\t     420(    378)\t     430(    387)\t     440(    396)\t     450(  "
      "  405)\t     0.42000(    0.37800)\t     0.43000(    0.38700)\t     0.44000(    0.39600)\t   "
      "  0.45000(    0.40500)",
      "pro \t    510(    459)\t     520(    468) \t    530(    477)\t     540(    486)\t     550(  "
      "  495)\t     0.52000(    0.46800)\t     0.53000(    0.47700)\t     0.54000(    0.48600)\t   "
      "  0.55000(    0.49500)",
  };
  EXPECT_EQ(
      LinesAfter(
          "●  2 ->  3 \n\t TOTAL\t  DD \t DA \t AD \t AA \t p(DD) \t p(DA) \t p(AD) \t p(AA)\n", 5),
      forward);
  // Every probability divides by the 5000 frames of this link: col.dd is 1120 / 5000 = 0.22400 and
  // (1120 - 112) / 5000 = 0.20160.
  const std::vector<std::string> backward = {
      "col\t    1110(    999) \t    1120(   1008) \t    1130(   1017)\t    1140(   1026) \t   "
      "1150(   1035) \t    0.22400(    0.20160)\t     0.22600(    0.20340)\t     0.22800(    "
      "0.20520) \t    0.23000(    0.20700)",
      "con \t   1210(   1089)\t    1220(   1098)\t    1230(   1107)\t    1240(   1116)\t    1250(  "
      " 1125)\t     0.24400(    0.21960)\t     0.24600(    0.22140)\t     0.24800(    0.22320) \t  "
      "  0.25000(    0.22500)",
      "hid \t   1310(   1179) \t   1320(   1188)\t    1330(   1197)\t    1340(   1206)\t    1350(  "
      " 1215)\t     0.26400(    0.23760)\t     0.26600(    0.23940)\t     0.26800(    0.24120)\t   "
      "  0.27000(    0.24300)",
      "phy \t   1410(   1269) \t   1420(   1278)\t    1430(   1287)\t    1440(   1296)\t    1450(  "
      " 1305)\t     0.28400(    0.25560)\t     0.28600(    0.25740)\t     0.28800(    0.25920)\t   "
      "  0.29000(    0.26100)",
      "pro \t   1510(   1359) \t   1520(   1368)\t    1530(   1377)\t    1540(   1386)\t    1550(  "
      " 1395)\t     0.30400(    0.27360)\t     0.30600(    0.27540) \t    0.30800(    0.27720)\t   "
      "  0.31000(    0.27900)",
  };
  EXPECT_EQ(
      LinesAfter(
          " 3 ->  2\t \nTOTAL \t DD \t DA \t AD \t \t AA \t p(DD) \t p(DA) \t p(AD) \t p(AA)\n", 5),
      backward);
}

}  // namespace
}  // namespace quorlen
