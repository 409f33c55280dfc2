// End to end: studies, their merge and their resume where something goes
// wrong: a stop, a case that cannot be written, a damaged or hostile case
// list. Each case checks the status, what standard error says and what is
// left on disk.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output_test_support.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::SplitLines;

// Two cases of 3 loads x 2 trials of 10,000 ticks.
const std::string kStudy = "--ticks 10000 --warmup 1000 --max-load 2 --pairs 3,5";
const char* const kCases[] = {"pairs-3", "pairs-5"};

// `command` through the shell, with its streams captured.
RunResult Shell(const std::string& command) {
  const std::string dir = MakeTempDir();
  const std::string full = command + " > " + Quote(dir + "/out") + " 2> " + Quote(dir + "/err");
  const int status = std::system(full.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir + "/out"),
          ReadFile(dir + "/err")};
}

RunResult Quorlen(const std::string& args, const std::string& root, const std::string& env = "") {
  return Shell(env + " " + QUORLEN_BINARY + " " + args + " --out " + Quote(root));
}

// The command after "resume with: " in the stop line.
std::string ResumeLine(const std::string& err) {
  const std::string marker = "resume with: ";
  const size_t at = err.find(marker);
  if (at == std::string::npos) return "";
  return err.substr(at + marker.size(), err.find('\n', at) - at - marker.size());
}

// A study seeded from the clock, stopped in its first case: the line says
// the seed it chose, so that its command takes every point kept. It used to
// leave the seed out (every case runs with one), and the resumed study then
// found every kept point of another seed and ran them all again.
TEST(StudyReliabilityTest, StoppedStudySeededFromTheClockResumesWithItsOwnLine) {
  for (const std::string way : {"--rng philox --jobs 2", "--rng ran1"}) {
    SCOPED_TRACE(way);
    const std::string root = MakeTempDir() + "/study";
    const RunResult stopped =
        Quorlen(kStudy + " " + way, root, "QUORLEN_TEST_STOP_AFTER_POINTS=2");
    ASSERT_EQ(stopped.status, 143) << stopped.err;
    const std::string command = ResumeLine(stopped.err);
    EXPECT_NE(command.find(" --seed "), std::string::npos) << command;
    const RunResult resumed = Shell(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    // The pool lets the points it has started finish: 2 or more are kept.
    const size_t at = resumed.out.find("resume: ");
    ASSERT_NE(at, std::string::npos) << resumed.out;
    EXPECT_GE(std::atoi(resumed.out.c_str() + at + 8), 2) << resumed.out;
    for (const char* c : kCases) {
      EXPECT_TRUE(fs::exists(root + "/" + c + "/" +
                             (std::string(c) == "pairs-3" ? "6" : "10") +
                             "node_design/1500/summary.csv"))
          << c;
    }
  }
}

}  // namespace
}  // namespace quorlen
