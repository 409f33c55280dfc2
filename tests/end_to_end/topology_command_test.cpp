// `quorlen topology`: what the real binary writes, where, and what it refuses.
#include "topology/topology_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::RunResult;

RunResult RunIn(const std::string& cwd, const std::vector<std::string>& args) {
  return testing_support::RunQuorlen(args, {.cwd = cwd});
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  return names;
}

TEST(TopologyCommandTest, WritesTheSameBytesToStandardOutputAndToAFile) {
  const std::string dir = MakeTempDir();
  const std::vector<std::string> kinds[] = {{"topology", "line", "--pairs", "3"},
                                            {"topology", "chain", "--nodes", "8"},
                                            {"topology", "grid", "--flows", "row-ends"},
                                            {"topology", "hidden"},
                                            {"topology", "exposed"},
                                            {"topology", "random", "--nodes", "30"}};
  for (std::vector<std::string> args : kinds) {
    const RunResult shown = RunIn(dir, args);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.substr(0, 19), "# quorlen topology ");
    args.insert(args.end(), {"--out", "made.txt"});
    const RunResult written = RunIn(dir, args);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(ReadFile(dir + "/made.txt"), shown.out);
    EXPECT_EQ(RunIn(dir, args).status, 0);  // a second time: the same file, replaced
    EXPECT_EQ(ReadFile(dir + "/made.txt"), shown.out);
    // Only the random placement has something to say: how many draws it took.
    EXPECT_EQ(written.err, args[1] == "random"
                               ? "quorlen topology: connected at draw 1 of the placement\n"
                               : "");
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"made.txt"});  // no temporary file left
}

// Every kind's file is one that --topology takes and runs, at its defaults
// and at its largest.
TEST(TopologyCommandTest, EveryGeneratedFileRuns) {
  const std::vector<std::string> kinds[] = {
      {"line", "--flows", "both"},
      {"line", "--pairs", "32"},
      {"chain", "--nodes", "64", "--flows", "both-ways"},
      {"grid", "--rows", "8", "--cols", "8", "--flows", "column-ends"},
      {"hidden"},
      {"exposed"},
      {"random", "--nodes", "64", "--width", "200", "--height", "150", "--flows", "64"}};
  for (std::vector<std::string> args : kinds) {
    SCOPED_TRACE(args[0]);
    const std::string dir = MakeTempDir();
    args.insert(args.begin(), "topology");
    args.insert(args.end(), {"--out", "made.txt"});
    ASSERT_EQ(RunIn(dir, args).status, 0);
    const RunResult run =
        RunIn(dir, {"--topology", "made.txt", "--seed", "4", "--ticks", "20000", "--warmup",
                    "10000", "--trials", "1", "--max-load", "1", "--out", "res"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

// Only a regular file is replaced: what else stands at the name (a link
// planted there, a pipe, a directory; a device like them, which the test
// leaves alone) is refused and left as it is, never renamed over.
TEST(TopologyCommandTest, OnlyARegularFileIsReplaced) {
  const std::string dir = MakeTempDir();
  const std::string target = dir + "/elsewhere.txt";
  std::ofstream(target) << "keep me\n";
  ASSERT_EQ(::symlink(target.c_str(), (dir + "/link.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  fs::create_directory(dir + "/folder");
  const struct {
    std::string out;
    std::string reason;
  } refused[] = {
      {"link.txt", "a symbolic link, which is not followed"},
      {"pipe", "not a regular file (a FIFO, a socket or a device)"},
      {"folder", "Is a directory"},
  };
  for (const auto& r : refused) {
    const RunResult run = RunIn(dir, {"topology", "chain", "--out", r.out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorlen topology: cannot write " + r.out + ": " + r.reason + "\n");
  }
  EXPECT_EQ(ReadFile(target), "keep me\n");
  EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
  EXPECT_TRUE(fs::is_fifo(dir + "/pipe"));
  EXPECT_TRUE(fs::is_empty(dir + "/folder"));
}

TEST(TopologyCommandTest, AFileThatCannotBeWrittenIsNamedWithStatusOne) {
  const std::string dir = MakeTempDir();
  const RunResult run = RunIn(dir, {"topology", "hidden", "--out", "missing/hidden.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "quorlen topology: cannot write missing/hidden.txt: No such file or directory\n");
  EXPECT_TRUE(Entries(dir).empty());
}

// Bad options: one line naming the option, the pointer to the help, status
// 2 and no file. The messages themselves are the unit tests'.
TEST(TopologyCommandTest, BadOptionsWriteNothing) {
  const std::vector<std::vector<std::string>> bad = {
      {"topology"},
      {"topology", "ring"},
      {"topology", "chain", "--nodes", "65"},
      {"topology", "chain", "--spacing", "41"},
      {"topology", "line", "--partner-distance", "41"},
      {"topology", "grid", "--rows", "8", "--cols", "9"},
      {"topology", "hidden", "--spacing", "20"},
      {"topology", "random", "--nodes", "3", "--flows", "7"},
      {"topology", "random", "--seed", "x"},
  };
  for (std::vector<std::string> args : bad) {
    const std::string dir = MakeTempDir();
    args.insert(args.end(), {"--out", "made.txt"});
    const RunResult run = RunIn(dir, args);
    SCOPED_TRACE(args[args.size() - 3]);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = testing_support::SplitLines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].substr(0, 18), "quorlen topology: ");
    EXPECT_EQ(lines[1], kTopologyTryHelpLine);
    EXPECT_TRUE(Entries(dir).empty());
  }
}

TEST(TopologyCommandTest, HelpListsTheKinds) {
  const RunResult run = RunIn(MakeTempDir(), {"topology", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, TopologyUsageText());
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace quorlen
