// Drawing the figures with stand-in gnuplots: one that hangs, one whose
// figures come out cut short, and the checks of a whole figure file.
#include "output/figure_drawing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::FileExists;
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
  EXPECT_EQ(run.missing[0].stem_path, dir + "/fig/throughput");
  const std::vector<std::string> sleepers =
      testing_support::SplitLines(ReadFile(dir + "/sleepers"));
  EXPECT_EQ(sleepers.size(), 5u);  // one per script
  for (const std::string& pid : sleepers) EXPECT_TRUE(EndsSoon(pid)) << pid;
}

// Each drawing writes the files its script names (the figure script is
// read after the shared style, whose text names none); two of them come out cut
// short, as on a full disk, while gnuplot exits 0.
TEST(DrawFigures, FigureFilesCutShortAreNamedAndRemoved) {
  const std::string dir = MakeTempDir();
  ::mkdir((dir + "/fig").c_str(), 0755);
  const std::string gnuplot = WriteFakeGnuplot(dir, R"(
for stem in $(grep -o 'to_svg("[a-z_]*"' | sed 's/.*("//; s/"//'); do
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

}  // namespace
}  // namespace quorlen
