// End to end: studies, their merge and their resume where something goes
// wrong: a stop, a case that cannot be written, a damaged or hostile case
// list. Each case checks the status, what standard error says and what is
// left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunQuorlen;
using testing_support::RunResult;
using testing_support::RunShellLine;
using testing_support::Words;
using testing_support::SplitLines;

// Two cases of 3 loads x 2 trials of 10,000 ticks.
const std::string kStudy = "--ticks 10000 --warmup 1000 --max-load 2 --pairs 3,5";
const char* const kCases[] = {"pairs-3", "pairs-5"};

RunResult Quorlen(const std::string& args, const std::string& root, const std::string& env = "") {
  RunOptions options;
  if (!env.empty()) options.env = {env};
  return RunQuorlen(Words(args, {"--out", root}), options);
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
    const RunResult resumed = RunShellLine(command);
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

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every file below `dir` with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().string()] = ReadFile(e.path().string());
  }
  return files;
}

// A study whose second case cannot be written: its lock held by another
// process (here the test itself), or a link planted at it. The pooled study
// used to abort (status 134) after it had removed the other case's and the
// study's files; now it names the case, leaves it as it is, and writes the
// rest.
TEST(StudyReliabilityTest, ACaseThatCannotBeWrittenIsNamedAndTheOthersAreWritten) {
  for (const std::string way : {"--rng philox --jobs 2", "--rng ran1"}) {
    for (const std::string planted : {"held", "link"}) {
      SCOPED_TRACE(way + ", " + planted);
      const std::string root = MakeTempDir() + "/study";
      const std::string args = kStudy + " --seed 4 " + way;
      ASSERT_EQ(Quorlen(args, root).status, 0);
      const std::string lock = root + "/pairs-5/.quorlen.lock";
      int fd = -1;
      if (planted == "held") {
        fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
      } else {
        fs::remove(lock);
        fs::create_symlink(root + "/../elsewhere", lock);
      }
      const std::map<std::string, std::string> kept = Files(root + "/pairs-5");
      fs::remove(root + "/pairs-3/6node_design/1500/summary.csv");

      const RunResult run = Quorlen(args, root);
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(run.status, 1) << run.err;
      const std::vector<std::string> lines = SplitLines(run.err);
      ASSERT_FALSE(lines.empty());
      EXPECT_NE(lines.front().find(root + "/pairs-5"), std::string::npos) << run.err;
      if (planted == "held") {
        // Not by the id of the run that wrote the file last.
        EXPECT_EQ(lines.front().rfind("quorlen: another program (", 0), 0u) << run.err;
      }
      EXPECT_EQ(Files(root + "/pairs-5"), kept);
      EXPECT_TRUE(fs::exists(root + "/pairs-3/6node_design/1500/summary.csv"));
      EXPECT_TRUE(fs::exists(root + "/study.csv"));
      EXPECT_TRUE(fs::exists(root + "/report.html"));
    }
  }
}

// A case whose directory cannot be made (a plain file at its name) used to
// break every comparison figure, with gnuplot's own error text (a page of
// carets and "undefined variable") on standard error. The figures are drawn
// from the cases that have a summary, the other named in one line, and
// every line on standard error is the run's own.
TEST(StudyReliabilityTest, FiguresAreDrawnFromTheCasesThatHaveASummary) {
  const bool gnuplot = RunShellLine("command -v gnuplot").status == 0;
  for (const std::string way : {"--rng philox --jobs 2", "--rng ran1"}) {
    SCOPED_TRACE(way);
    const std::string root = MakeTempDir() + "/study";
    fs::create_directories(root);
    Write(root + "/pairs-5", "a plain file where the case would go");
    const RunResult run = Quorlen(kStudy + " --seed 4 " + way, root);
    EXPECT_EQ(run.status, 1);
    for (const std::string& line : SplitLines(run.err)) {
      EXPECT_EQ(line.rfind("quorlen: ", 0), 0u) << line;
    }
    EXPECT_NE(run.err.find("quorlen: case pairs-5 has no " + root +
                           "/pairs-5/10node_design/1500/summary.csv; study.csv and the comparison "
                           "figures leave it out\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("figure not drawn"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(root + "/pairs-3/6node_design/1500/summary.csv"));
    EXPECT_EQ(fs::exists(root + "/fig/study_throughput.svg"), gnuplot);
  }
}

// The shards of a philox study, made once and copied into each case's root.
class StudyMergeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shards_ = new std::string(MakeTempDir() + "/shards");
    for (const char* k : {"1/2", "2/2"}) {
      const RunResult shard = Quorlen(kStudy + " --seed 5 --rng philox --shard " + k, *shards_);
      ASSERT_EQ(shard.status, 0) << shard.err;
    }
  }
  static void TearDownTestSuite() {
    delete shards_;
    shards_ = nullptr;
  }
  static std::string* shards_;
};
std::string* StudyMergeTest::shards_ = nullptr;

void Sh(const std::string& command) { ASSERT_EQ(RunShellLine(command).status, 0) << command; }

TEST_F(StudyMergeTest, EachFaultIsRefusedOrHandledBeforeAnyCaseIsWritten) {
  struct Case {
    const char* what;
    int status;
    std::string first_error;  // "ROOT" stands for the root; empty: no error
    std::function<void(const std::string& root)> before;
    std::function<void(const std::string& root, const RunResult&)> after;
    std::string env = "";
  };
  const auto nothing_written = [](const std::string& root, const RunResult&) {
    EXPECT_FALSE(fs::exists(root + "/pairs-3/6node_design"));
    EXPECT_FALSE(fs::exists(root + "/study.csv"));
  };
  const Case cases[] = {
      // The first case used to be written before the second was refused.
      {"a point missing in the second case", 2,
       "quorlen: --merge: 1 of 12 points is missing; the first: case pairs-5, payload 1500, trial "
       "2, load 2 Mbit/s (1500/t002_l0002.point)",
       [](const std::string& root) { fs::remove(root + "/pairs-5/points/1500/t002_l0002.point"); },
       nothing_written},
      // Counted over every case, the first named with its case.
      {"points missing in both cases", 2,
       "quorlen: --merge: 3 of 12 points are missing; the first: case pairs-3, payload 1500, "
       "trial 1, load 1 Mbit/s (1500/t001_l0001.point)",
       [](const std::string& root) {
         for (const char* point : {"pairs-3/points/1500/t001_l0001.point",
                                   "pairs-5/points/1500/t001_l0000.point",
                                   "pairs-5/points/1500/t002_l0002.point"}) {
           fs::remove(root + "/" + point);
         }
       },
       nothing_written},
      // It used to hang in open() on the FIFO, and to read /dev/zero until
      // memory ran out.
      {"a FIFO at the case list", 2, "quorlen: --merge: ROOT/study_cases.txt: not a regular file",
       [](const std::string& root) {
         fs::remove(root + "/study_cases.txt");
         Sh("mkfifo " + Quote(root + "/study_cases.txt"));
       },
       nothing_written},
      {"the case list a link to a device", 2,
       "quorlen: --merge: ROOT/study_cases.txt: not a regular file",
       [](const std::string& root) {
         fs::remove(root + "/study_cases.txt");
         fs::create_symlink("/dev/zero", root + "/study_cases.txt");
       },
       nothing_written},
      {"a case directory that is a symbolic link to outside", 2,
       "quorlen: --merge: ROOT/pairs-5: a symbolic link, which is not followed",
       [](const std::string& root) {
         fs::rename(root + "/pairs-5", root + "/../outside");
         fs::create_directory_symlink("../outside", root + "/pairs-5");
       },
       [&](const std::string& root, const RunResult& run) {
         nothing_written(root, run);
         EXPECT_FALSE(fs::exists(root + "/../outside/10node_design"));
       }},
      {"a case listed twice", 0, "",
       [](const std::string& root) {
         Write(root + "/study_cases.txt", "pairs-3\npairs-5\npairs-3\n");
       },
       [](const std::string& root, const RunResult& run) {
         EXPECT_EQ(run.out.find("case pairs-3\n"), run.out.rfind("case pairs-3\n")) << run.out;
         EXPECT_EQ(ReadFile(root + "/study_cases.txt"), "pairs-3\npairs-5\n");
       }},
      // Printed raw, they reached the terminal. The figures do not carry such
      // a name (said once per figure); the cases are merged all the same.
      {"a case name with control bytes", 1,
       "quorlen: ROOT/fig/study_throughput.svg and .png: figure not drawn: a case name",
       [](const std::string& root) {
         fs::rename(root + "/pairs-5", root + "/pairs-5\x1b[2J");
         Write(root + "/study_cases.txt", "pairs-3\npairs-5\x1b[2J\n");
       },
       [](const std::string& root, const RunResult& run) {
         EXPECT_EQ(run.out.find("case pairs-5\x1b"), std::string::npos);
         EXPECT_TRUE(fs::exists(root + "/pairs-5\x1b[2J/10node_design/1500/summary.csv"));
         EXPECT_NE(run.out.find("case pairs-5\\x1b[2J\n"), std::string::npos) << run.out;
       }},
      // It used to end with status 143 and no word.
      {"a merge stopped by SIGTERM", 143, "quorlen: --merge stopped by SIGTERM; the result files",
       nullptr,
       [](const std::string& root, const RunResult& run) {
         EXPECT_NE(run.err.find("merge again with: "), std::string::npos) << run.err;
         EXPECT_NE(run.err.find(" --merge --out " + root), std::string::npos) << run.err;
         EXPECT_FALSE(fs::exists(root + "/study.csv"));
       },
       "QUORLEN_TEST_STOP_AFTER_POINTS=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = MakeTempDir() + "/study";
    fs::copy(*shards_, root, fs::copy_options::recursive);
    if (c.before) c.before(root);
    RunOptions options{.wrapper = {"timeout", "-s", "KILL", "60"}};
    if (!c.env.empty()) options.env = {c.env};
    const RunResult run = RunQuorlen({"--merge", "--out", root}, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string expected = c.first_error;
    if (const size_t at = expected.find("ROOT"); at != std::string::npos) {
      expected.replace(at, 4, root);
    }
    const std::vector<std::string> lines = SplitLines(run.err);
    if (expected.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front().substr(0, expected.size()), expected) << run.err;
      if (c.status != 1) {
        EXPECT_EQ(lines.size(), 1u) << run.err;
      }
    }
    if (c.after) c.after(root, run);
  }
}

}  // namespace
}  // namespace quorlen
