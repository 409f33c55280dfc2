// The figures that compare the cases of a study: the names of the cases in
// the legends, the part the plot script reads first, and the figures drawn
// from two cases that the binary writes.
#include "output/exports/study_figures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "figure_test_support.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::HasText;
using testing_support::KeyEntries;
using testing_support::MakeTempDir;
using testing_support::ReadFile;

// Underscores separate the settings in a case name, and the last hyphen of each setting separates
// its value, so "cw-min-31" becomes "cw-min 31". The RTS threshold has words for two values: 0
// reads as on and 100000 as off, while a value between them, such as 500, is shown as a number.
TEST(StudyFigures, CaseLabelsNameTheSettingsThatVary) {
  const struct {
    const char* name;
    const char* label;
  } cases[] = {
      {"rts-threshold-0", "RTS/CTS on"},
      {"rts-threshold-100000_pair-distance-45", "RTS/CTS off, pair-distance 45"},
      {"pairs-3_rts-threshold-500", "pairs 3, RTS threshold 500"},
      {"flows-both_cw-min-31_data-rate-6", "flows both, cw-min 31, data-rate 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(CaseLabel(c.name), c.label) << c.name;
}

TEST(StudyFigures, PreambleHasEveryTableAndWhatVariesAndRefusesOddNames) {
  // Both tables have payload 1500, so it is expected in neither the labels nor the varying list.
  // Range is 60 in both cases and still appears in each: a setting counts because the case name
  // carries it, not because its values differ.
  const std::string one_payload =
      StudyPreamble({{"pairs-3_range-60", "pairs-3_range-60/s.csv", 1500},
                     {"pairs-5_range-60", "pairs-5_range-60/s.csv", 1500}});
  EXPECT_NE(one_payload.find("cases = 2\n"), std::string::npos);
  // The script's arrays count from 1, so the second table, index 1 in the vector, is case_file[2].
  EXPECT_NE(one_payload.find("case_file[2] = \"pairs-5_range-60/s.csv\"\n"), std::string::npos);
  EXPECT_NE(one_payload.find("case_label[1] = \"pairs 3, range 60\"\n"), std::string::npos);
  EXPECT_NE(one_payload.find("varying = \"pairs range\"\n"), std::string::npos);
  // Several payloads: each table names its payload, and the payload varies.
  const std::string two_payloads =
      StudyPreamble({{"pairs-3", "a.csv", 100}, {"pairs-3", "b.csv", 1500}});
  EXPECT_NE(two_payloads.find("case_label[2] = \"pairs 3, payload 1500 B\"\n"), std::string::npos);
  // The payload leads this list although it comes last in the label.
  EXPECT_NE(two_payloads.find("varying = \"payload pairs\"\n"), std::string::npos);
  // Each string is tried first as the case name, then as the file path. Both end up inside quoted
  // strings of a script that gnuplot runs, where a stray quote would end the string and turn the
  // rest into commands. One bad entry makes the whole preamble empty.
  for (const char* bad : {"x\"; system(\"id\")", "a b", ""}) {
    EXPECT_EQ(StudyPreamble({{bad, "s.csv", 1500}}), "") << bad;
    EXPECT_EQ(StudyPreamble({{"pairs-3", bad, 1500}}), "") << bad;
  }
}

// Two cases written by the binary as a study writes them, compared.
TEST(StudyFigures, TwoCasesDrawnWithOneSeriesOrPanelEach) {
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs gnuplot";
  const std::string root = MakeTempDir();
  std::vector<StudyTable> tables;
  // The order here becomes the order of the tables, and so that of the legend entries and panels
  // expected below.
  for (const char* threshold : {"0", "100000"}) {
    const std::string name = std::string("rts-threshold-") + threshold;
    const testing_support::RunResult made = testing_support::RunQuorlen(
        testing_support::Words("--seed 4 --ticks 100000 --warmup 20000 --trials 2 --max-load 3",
                               {"--rts-threshold", threshold, "--out", root + "/" + name}));
    ASSERT_EQ(made.status, 0) << made.err;
    // The path is relative to the root, which DrawStudyFigures gets separately.
    tables.push_back({name, name + "/10node_design/1500/summary.csv", 1500});
  }
  ::mkdir((root + "/fig").c_str(), 0755);
  const FigureRun run = DrawStudyFigures(root, tables);
  EXPECT_TRUE(run.gnuplot_found);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(run.missing.empty())
      << run.missing.front().stem_path << ": " << run.missing.front().reason;

  const std::vector<std::string> cases = {"RTS/CTS on", "RTS/CTS off"};
  const std::string total = ReadFile(root + "/fig/study_throughput.svg");
  // Comparing whole vectors checks the count and order of the legend entries as well as their
  // text.
  EXPECT_EQ(KeyEntries(total), cases);
  EXPECT_EQ(KeyEntries(ReadFile(root + "/fig/study_fairness.svg")), cases);
  // The window is what remains after the warmup: 100000 - 20000 = 80000 ticks, shown as 0.08 s, or
  // 1 microsecond a tick.
  EXPECT_TRUE(HasText(total, "2 trials, window 0.08 s, payload 1500 B, seed 4"));
  const std::vector<std::string> flows = {"0 \u2192 1 (1 hop)", "2 \u2192 3 (1 hop)",
                                          "4 \u2192 5 (1 hop)", "6 \u2192 7 (1 hop)",
                                          "8 \u2192 9 (1 hop)"};
  std::vector<std::string> both = flows;
  // The legend entries of both panels are read as one list, so the five flows are expected twice,
  // ten entries in all.
  both.insert(both.end(), flows.begin(), flows.end());
  for (const char* stem : {"study_flow_throughput", "study_collision", "study_delay"}) {
    SCOPED_TRACE(stem);
    const std::string svg = ReadFile(root + "/fig/" + stem + ".svg");
    EXPECT_EQ(KeyEntries(svg), both);  // a panel of five flows per case
    // In these figures the legends name flows, so the case names are looked for among the other
    // text of the drawing.
    for (const std::string& c : cases) EXPECT_TRUE(HasText(svg, c)) << c;
  }
}

// A flow of a topology crosses several hops: the panels name it with its
// hops, and the collisions are those of the links that carried DATA, not of
// a link from the flow's source to its destination, which does not exist.
TEST(StudyFigures, TopologyCasesNameTheHopsAndDrawTheLinksThatCarriedData) {
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs gnuplot";
  const std::string root = MakeTempDir();
  const std::string topology = root + "/chain4.topo";
  std::ofstream(topology, std::ios::binary) << "node 0 0\nnode 30 0\nnode 60 0\nnode 90 0\nflow 0 3\n";
  std::vector<StudyTable> tables;
  for (const char* threshold : {"0", "100000"}) {
    const std::string name = std::string("rts-threshold-") + threshold;
    const testing_support::RunResult made = testing_support::RunQuorlen(
        testing_support::Words("--seed 4 --ticks 400000 --warmup 100000 --trials 2 --loads 2,4",
                               {"--topology", topology, "--rts-threshold", threshold, "--out",
                                root + "/" + name}));
    ASSERT_EQ(made.status, 0) << made.err;
    // The directory name joins the node count and the topology file's name without its extension.
    tables.push_back({name, name + "/4node_chain4/1500/summary.csv", 1500});
  }
  ::mkdir((root + "/fig").c_str(), 0755);
  const FigureRun run = DrawStudyFigures(root, tables);
  ASSERT_TRUE(run.missing.empty())
      << run.missing.front().stem_path << ": " << run.missing.front().reason;
  for (const char* stem : {"study_flow_throughput", "study_delay"}) {
    // Two equal entries: the single flow, once in each case's panel.
    EXPECT_EQ(KeyEntries(ReadFile(root + "/fig/" + stem + ".svg")),
              std::vector<std::string>(2, "0 \u2192 3 (3 hops)"))
        << stem;
  }
  // The three links of the chain, once for each case.
  const std::vector<std::string> links = {"0 \u2192 1", "1 \u2192 2", "2 \u2192 3",
                                          "0 \u2192 1", "1 \u2192 2", "2 \u2192 3"};
  const std::string collision = ReadFile(root + "/fig/study_collision.svg");
  EXPECT_EQ(KeyEntries(collision), links);
  EXPECT_TRUE(HasText(collision, "Collision probability on each link that carried DATA (each panel "
                                 "its own scale)"));
  // The caption has to agree with the title drawn in the figure. Index 2 depends on the order of
  // the list StudyFigures returns, so reordering that list means changing this line.
  EXPECT_NE(std::string(StudyFigures(true)[2].caption).find("each link that carried DATA"),
            std::string::npos);
}

}  // namespace
}  // namespace quorlen
