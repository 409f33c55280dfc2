// Drawing the figures with stand-in gnuplots: one that hangs, one whose
// figures come out cut short, and the checks of a whole figure file.
#include "output/exports/figure_drawing.h"
#include "output/exports/network_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "figure_test_support.h"
#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::FileExists;
using testing_support::HasText;
using testing_support::KeyEntries;
using testing_support::MakeTempDir;
using testing_support::ReadFile;

// An executable shell script at dir/gnuplot.
std::string WriteFakeGnuplot(const std::string& dir, const std::string& body) {
  const std::string path = dir + "/gnuplot";
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path;
}

// A process that is gone or dead (a zombie left to its new parent). A
// killed process dies once it is scheduled again, so this waits a while; a
// process that was never killed lives on past the wait.
bool EndsSoon(const std::string& pid) {
  for (int k = 0; k < 200; ++k) {
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    const size_t paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z")) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

const std::string kPng8 = "\x89PNG\r\n\x1a\n";
const std::string kPngEnd{"\0\0\0\0IEND\xae\x42\x60\x82", 12};

TEST(FigureFile, WholeOnlyWithItsClosingTagOrEndChunk) {
  EXPECT_TRUE(IsWholeSvg("<svg>\n</svg>\n\n"));
  EXPECT_FALSE(IsWholeSvg("<svg>\n<g>"));
  EXPECT_FALSE(IsWholeSvg(""));
  EXPECT_TRUE(IsWholePng(kPng8 + "IHDR...." + kPngEnd));
  EXPECT_FALSE(IsWholePng(kPng8 + "IHDR...."));
  EXPECT_FALSE(IsWholePng(kPng8 + "IHDR...." + kPngEnd.substr(0, 11)));
  EXPECT_FALSE(IsWholePng("GIF89a" + kPngEnd));
}

// A drawing that never ends is stopped at the limit with everything it
// started (here a sleep of its own); the run goes on without its figures.
TEST(DrawFigures, HangingGnuplotIsStoppedWithItsChildrenAndNamed) {
  const std::string dir = MakeTempDir();
  ::mkdir((dir + "/fig").c_str(), 0755);
  const std::string gnuplot =
      WriteFakeGnuplot(dir, "sleep 30 &\necho $! >> \"$PWD/sleepers\"\nwait\n");
  const FigureRun run =
      DrawFigures(dir, PayloadFigures(), gnuplot, {std::chrono::milliseconds(300)});
  EXPECT_TRUE(run.gnuplot_found);
  ASSERT_EQ(run.missing.size(), PayloadFigures().size());
  for (const MissingFigure& m : run.missing) {
    EXPECT_EQ(m.reason, "gnuplot did not finish within 300 ms and was stopped") << m.stem_path;
    EXPECT_EQ(m.extensions, (std::vector<std::string>{".svg", ".png"}));
  }
  EXPECT_EQ(run.missing[0].stem_path, dir + "/fig/network");
  const std::vector<std::string> sleepers =
      testing_support::SplitLines(ReadFile(dir + "/sleepers"));
  EXPECT_EQ(sleepers.size(), 6u);  // one per script
  for (const std::string& pid : sleepers) EXPECT_TRUE(EndsSoon(pid)) << pid;
}

// Each drawing writes the files its script names (the figure script is
// read after the shared style, whose text names none); two of them come out cut
// short, as on a full disk, while gnuplot exits 0.
TEST(DrawFigures, FigureFilesCutShortAreNamedAndRemoved) {
  const std::string dir = MakeTempDir();
  ::mkdir((dir + "/fig").c_str(), 0755);
  const std::string gnuplot = WriteFakeGnuplot(dir, R"(
for stem in $(grep -oE '(to_svg|svg_terminal)\("[a-z_]*"' | sed 's/.*("//; s/"//'); do
 for f in fig/$stem.svg fig/$stem.png; do
  case $f in
    fig/throughput.svg) printf '<svg>\n<g>' > $f ;;
    fig/drop.png) printf '\211PNG\r\n\032\nIHDR' > $f ;;
    *.svg) printf '<svg>\n</svg>\n' > $f ;;
    *.png) printf '\211PNG\r\n\032\nIHDR\000\000\000\000IEND\256B`\202' > $f ;;
  esac
 done
done
echo image bytes that must not reach standard output
)");
  testing::internal::CaptureStdout();
  const FigureRun run = DrawFigures(dir, PayloadFigures(), gnuplot);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(run.missing.size(), 2u);
  EXPECT_EQ(run.missing[0].stem_path, dir + "/fig/throughput");
  EXPECT_EQ(run.missing[0].extensions, std::vector<std::string>{".svg"});
  EXPECT_EQ(run.missing[0].reason, "cut short");
  EXPECT_EQ(run.missing[1].stem_path, dir + "/fig/drop");
  EXPECT_EQ(run.missing[1].extensions, std::vector<std::string>{".png"});
  EXPECT_FALSE(FileExists(dir + "/fig/throughput.svg"));
  EXPECT_FALSE(FileExists(dir + "/fig/drop.png"));
  EXPECT_TRUE(FileExists(dir + "/fig/throughput.png"));
  EXPECT_TRUE(FileExists(dir + "/fig/delay.svg"));
}

TEST(DrawFigures, FailedScriptNamesItsFiguresWithTheStatus) {
  const std::string dir = MakeTempDir();
  const std::string gnuplot = WriteFakeGnuplot(dir, "exit 3\n");
  const FigureRun run = DrawFigures(dir, {PayloadFigures()[0]}, gnuplot);
  ASSERT_EQ(run.missing.size(), 1u);
  EXPECT_EQ(run.missing[0].reason, "gnuplot exited with status 3");
  EXPECT_FALSE(DrawFigures(dir, PayloadFigures(), dir + "/no-such-gnuplot").gnuplot_found);
}

// What gnuplot says on standard error (a page of carets for one error, and
// whatever the commands it starts say) used to reach the run's own; it is
// kept, and its error line joins the reason of the figures not drawn.
TEST(DrawFigures, GnuplotsOwnWordsBecomeOneLineOfTheReason) {
  const std::string dir = MakeTempDir();
  const std::string gnuplot = WriteFakeGnuplot(dir, R"(
echo '         stats data using "load_mbps" nooutput' >&2
echo '                                               ^' >&2
echo '"-", line 4: warning: Skipping data file with no valid points' >&2
echo '"-", line 12: undefined variable: STATS_max' >&2
echo 'head: write error: Broken pipe' >&2
exit 1
)");
  testing::internal::CaptureStderr();
  const FigureRun run = DrawFigures(dir, {PayloadFigures()[0]}, gnuplot);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(run.missing.size(), 1u);
  EXPECT_EQ(run.missing[0].reason,
            "gnuplot exited with status 1 (gnuplot: line 12: undefined variable: STATS_max)");
}

// A summary of three pairs with flows both ways, in the layout of the
// writer, with the settings columns in front: the figures draw the six
// flows and six nodes it has, whatever the built-in scenario is.
std::string ThreePairsBothWaysSummary() {
  const char* quantities[] = {"throughput_mbps", "delay_us", "collision_prob", "drop_ratio",
                              "overflow_ratio",  "x_share",  "y_share",        "z_share"};
  std::string text =
      "pairs,pair_distance_m,partner_distance_m,range_m,interference_range_m,flows,cw_min,"
      "cw_max,retry_limit,data_rate_mbps,rts_threshold,rng,seed,payload_bytes,kind,load_mbps,"
      "flow,src,dst,node,trials";
  for (const char* q : quantities) {
    for (const char* suffix : {"_mean", "_sd", "_ci95_halfwidth"}) {
      text += std::string(",") + q + suffix;
    }
  }
  text += "\n";
  const auto row = [&](const std::string& kind, int load, const std::string& ids) {
    text += "3,30,1,40,40,both,15,1023,7,54,0,ran1,5,1500," + kind + "," + std::to_string(load) +
            "," + ids + ",1";
    for (size_t q = 0; q < std::size(quantities); ++q)
      text += "," + std::to_string(0.1 * (load + 1)) + ",,";
    text += "\n";
  };
  const int src[] = {0, 2, 4, 1, 3, 5};
  const int dst[] = {1, 3, 5, 0, 2, 4};
  for (int k = 0; k < 6; ++k) {
    for (int load = 0; load <= 2; ++load) {
      row("flow", load,
          std::to_string(k) + "," + std::to_string(src[k]) + "," + std::to_string(dst[k]) + ",");
    }
  }
  for (int load = 0; load <= 2; ++load) row("all_flows", load, ",,,");
  for (int i = 0; i < 6; ++i) {
    for (int j : {i + 1, i - 1}) {
      if (j < 0 || j > 5) continue;
      for (int load = 0; load <= 2; ++load) {
        row("link", load, "," + std::to_string(i) + "," + std::to_string(j) + ",");
      }
    }
  }
  for (int n = 0; n < 6; ++n) {
    for (int load = 0; load <= 2; ++load) row("node", load, ",,," + std::to_string(n));
  }
  return text;
}

TEST(DrawFigures, EveryFlowAndNodeOfTheSummaryWithTheSettingsThatDiffer) {
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "needs gnuplot";
  const std::string dir = MakeTempDir();
  ::mkdir((dir + "/fig").c_str(), 0755);
  std::ofstream(dir + "/summary.csv") << ThreePairsBothWaysSummary();
  SweepSettings line;
  line.pairs = 3;
  line.flows = FlowPattern::BOTH;
  std::ofstream(dir + "/network.csv") << FormatNetworkCsv(PictureOf(line));
  const FigureRun run = DrawFigures(dir, PayloadFigures());
  ASSERT_TRUE(run.missing.empty())
      << run.missing.front().stem_path << ": " << run.missing.front().reason;
  const std::vector<std::string> flows = {
      "0 \u2192 1 (1 hop)", "2 \u2192 3 (1 hop)", "4 \u2192 5 (1 hop)",
      "1 \u2192 0 (1 hop)", "3 \u2192 2 (1 hop)", "5 \u2192 4 (1 hop)"};
  std::vector<std::string> network = {"within range (40 m)"};
  for (size_t k = 0; k < flows.size(); ++k) network.push_back("flow " + std::to_string(k) + ": " + flows[k]);
  std::vector<std::string> with_total = flows;
  with_total.push_back("all flows");
  std::vector<std::string> drop = flows;
  for (const char* n : {"node 0", "node 2", "node 4", "node 1", "node 3", "node 5"}) {
    drop.push_back(n);
  }
  const struct {
    const char* stem;
    std::vector<std::string> key;
  } figures[] = {
      {"network", network},
      {"throughput", with_total},
      {"collision", flows},
      {"delay", flows},
      {"drop", drop},
      // The middle source of three pairs is node 2 x floor(3 / 2).
      {"time_shares_vs_load",
       {"X, node 0", "Y, node 0", "Z, node 0", "X, node 2", "Y, node 2", "Z, node 2",
        "other, node 0", "other, node 2"}},
  };
  for (const auto& f : figures) {
    SCOPED_TRACE(f.stem);
    const std::string svg = ReadFile(dir + "/fig/" + f.stem + ".svg");
    std::vector<std::string> key = KeyEntries(svg);
    // The network's flow numbers and node ids follow its key.
    if (std::string(f.stem) == "network") key.resize(std::min(key.size(), f.key.size()));
    EXPECT_EQ(key, f.key);
    EXPECT_TRUE(
        HasText(svg, "1 trial, payload 1500 B, pairs 3, flows both, RTS/CTS on, seed 5"));
  }
  // Six bars, one per node.
  const std::string bars = ReadFile(dir + "/fig/time_shares_max_load.svg");
  for (const char* tic : {"<text> 0</text>", "<text> 5</text>"}) {
    EXPECT_NE(bars.find(tic), std::string::npos) << tic;
  }
}

}  // namespace
}  // namespace quorlen
