// End to end: runs stopped by a signal, extended, or left with gaps and
// damaged point files, then resumed: the result files are those of one
// uninterrupted run, and only the points without a usable file ran again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "output/points/point_file.h"
#include "output_test_support.h"
#include "run_binary.h"

extern char** environ;

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::CatalogueNames;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::SplitLines;

// 2 trials x 4 loads: 8 points of 200,000 ticks.
const std::string kSweep = "--ticks 200000 --warmup 50000 --max-load 3";
const std::string kPoints = "/points/1500/";

using testing_support::RunResult;

RunResult Quorlen(const std::string& args, const std::string& root,
                  const std::vector<std::string>& env = {}) {
  return testing_support::RunQuorlen(
      testing_support::Words(args, {"--out", root}), {.env = env});
}

// A run that stops itself with SIGTERM once it has written `points` point files.
RunResult StoppedAfter(int points, const std::string& args, const std::string& root) {
  return Quorlen(args, root, {"QUORLEN_TEST_STOP_AFTER_POINTS=" + std::to_string(points)});
}

// The number in "resume: N of M load points taken" on standard output.
int TakenPoints(const RunResult& run) {
  const size_t at = run.out.find("resume: ");
  if (at == std::string::npos) return -1;
  return std::atoi(run.out.c_str() + at + 8);
}

std::string WithoutRunTime(const std::string& text) {
  return text.substr(0, text.rfind("simulation run time : "));
}

void ExpectSameResultFiles(const std::string& expected, const std::string& got,
                           const std::string& payload = "1500") {
  const std::string dir = "/10node_design/" + payload + "/";
  for (const std::string& name : CatalogueNames()) {
    const std::string suffix = dir + name;
    EXPECT_TRUE(WithoutRunTime(ReadFile(expected + suffix)) ==
                WithoutRunTime(ReadFile(got + suffix)))
        << name << " differs";
  }
  for (const char* name : {"summary.csv", "points.csv"}) {
    const std::string suffix = dir + name;
    EXPECT_TRUE(ReadFile(expected + suffix) == ReadFile(got + suffix)) << name << " differs";
  }
  EXPECT_FALSE(ReadFile(got + dir + "throughput.txt").empty());
}

// One stopped run per generator: ran1 stops after exactly three points; the
// pool of three workers lets the points it has started finish.
TEST(ResumeTest, StoppedRunResumedWithItsOwnCommandWritesTheFilesOfAnUninterruptedRun) {
  struct Case {
    const char* name;
    std::string args;
  };
  const Case cases[] = {
      {"ran1 seeded from the clock", kSweep},
      {"philox on three workers", kSweep + " --seed 4 --rng philox --jobs 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = MakeTempDir() + "/it's a root";  // quoted in the command
    const RunResult stopped = StoppedAfter(3, c.args, root);
    EXPECT_EQ(stopped.status, 143) << stopped.err;
    const std::vector<std::string> lines = SplitLines(stopped.err);
    ASSERT_EQ(lines.size(), 1u) << stopped.err;
    EXPECT_NE(lines[0].find("quorlen: stopped by SIGTERM: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" of 8 load points are kept in "), std::string::npos) << lines[0];
    EXPECT_FALSE(fs::exists(root + "/10node_design/1500/summary.csv"));
    const std::string marker = "resume with: ";
    const size_t at = lines[0].find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string command = lines[0].substr(at + marker.size());
    EXPECT_NE(command.find("--resume"), std::string::npos) << command;
    EXPECT_NE(command.find("--seed "), std::string::npos) << "the seed it chose: " << command;

    const RunResult resumed = testing_support::RunShellLine(command);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    const int taken = TakenPoints(resumed);
    EXPECT_GE(taken, 3) << resumed.out;
    if (c.args == kSweep) {
      EXPECT_EQ(taken, 3) << resumed.out;
    }
    EXPECT_NE(resumed.out.find(" of 8 load points taken from "), std::string::npos);

    const std::string seed = command.substr(command.find("--seed ") + 7);
    const std::string fresh = MakeTempDir();
    const std::string fresh_args = c.args + " --seed " + seed.substr(0, seed.find(' '));
    ASSERT_EQ(Quorlen(fresh_args, fresh).status, 0);
    ExpectSameResultFiles(fresh, root);
  }
}

// The extent of a sweep is no part of a point: more trials and more loads
// take every point there is.
TEST(ResumeTest, ExtendedSweepRunsOnlyItsNewPoints) {
  struct Case {
    const char* name;
    std::string rng;
    std::string longer;  // the extent of the resumed run
    int taken;           // of the 8 points of the first run
    int points;
    const char* not_taken = "";  // the first of the files not taken, named on standard error
  };
  const Case cases[] = {
      {"philox, a trial and a load more", "--rng philox", " --trials 3 --max-load 4", 8, 15},
      {"ran1, a trial more", "", " --trials 3", 8, 12},
      // The points of trial 2 started from the stream after load 3 of trial
      // 1, not after the new load 4: only trial 1's loads 0 to 3 chain.
      {"ran1, a load more", "", " --max-load 4", 4, 10, "t002_l0000.point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string args = kSweep + " --seed 6 " + c.rng;
    const std::string root = MakeTempDir();
    ASSERT_EQ(Quorlen(args, root).status, 0);
    const RunResult resumed = Quorlen(args + c.longer + " --resume", root);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string named = *c.not_taken == '\0'
                                  ? ""
                                  : "quorlen: --resume: 4 later point files of the pass (from " +
                                        root + kPoints + c.not_taken +
                                        " on) follow on from a point that runs again; their "
                                        "points run again\n";
    EXPECT_EQ(resumed.err, named);
    EXPECT_EQ(TakenPoints(resumed), c.taken) << resumed.out;
    EXPECT_NE(resumed.out.find(" of " + std::to_string(c.points) + " load points"),
              std::string::npos)
        << resumed.out;
    const std::string fresh = MakeTempDir();
    ASSERT_EQ(Quorlen(args + c.longer, fresh).status, 0);
    ExpectSameResultFiles(fresh, root);
    if (!c.rng.empty()) {
      // The taken files were given the new extent: they merge with the new ones.
      const RunResult merge = Quorlen("--merge", root);
      EXPECT_EQ(merge.status, 0) << merge.err;
      ExpectSameResultFiles(fresh, root);
    }
  }
}

TEST(ResumeTest, Ran1ChainWithAMissingPointResumesFromThePointBeforeTheGap) {
  const std::string args = kSweep + " --seed 8";
  const std::string root = MakeTempDir();
  ASSERT_EQ(Quorlen(args, root).status, 0);
  const std::string reference = MakeTempDir();
  fs::copy(root, reference, fs::copy_options::recursive);
  ASSERT_TRUE(fs::remove(root + kPoints + "t001_l0002.point"));
  const RunResult resumed = Quorlen(args + " --resume", root);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  // A missing file is no fault; the files after it, which follow on from
  // its point, are not taken, and are named together.
  EXPECT_EQ(resumed.err, "quorlen: --resume: 5 later point files of the pass (from " + root +
                             kPoints +
                             "t001_l0003.point on) follow on from a point that runs "
                             "again; their points run again\n");
  EXPECT_EQ(TakenPoints(resumed), 2) << resumed.out;
  ExpectSameResultFiles(reference, root);
}

// Rewrites a point file of `from` with one record value changed and a valid
// checksum, as a file of a run with other results.
void WriteOtherResult(const std::string& from, const std::string& to) {
  ParsedPointFile parsed;
  std::string error;
  ASSERT_TRUE(ParsePointFile(ReadFile(from), &parsed, &error)) << error;
  parsed.settings.seed += 1;
  std::ofstream(to, std::ios::binary)
      << FormatPointFile(parsed.settings, parsed.point, parsed.chain ? &*parsed.chain : nullptr);
}

TEST(ResumeTest, DamagedAndForeignFilesAreNamedAndTheirPointsRunAgain) {
  for (const std::string rng : {"--rng philox", ""}) {
    SCOPED_TRACE(rng);
    const std::string args = kSweep + " --seed 9 " + rng;
    const std::string root = MakeTempDir();
    ASSERT_EQ(Quorlen(args, root).status, 0);
    const std::string reference = MakeTempDir();
    fs::copy(root, reference, fs::copy_options::recursive);
    // ran1 reads its chain up to the first file it cannot use.
    const std::string damaged =
        root + kPoints + (rng.empty() ? "t001_l0003.point" : "t002_l0001.point");
    const std::string foreign = root + kPoints + "t001_l0001.point";
    {
      std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(500);
      f.put('#');
    }
    if (!rng.empty()) WriteOtherResult(foreign, foreign);
    std::ofstream(root + kPoints + "t009_l0000.point") << "not in this sweep";
    std::ofstream(root + "/points/notes.point") << "nor is this";

    const RunResult resumed = Quorlen(args + " --resume", root);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    std::vector<std::string> lines = SplitLines(resumed.err);
    if (rng.empty()) {
      // The files after the damaged one follow on from it: named together.
      ASSERT_EQ(lines.size(), 2u) << resumed.err;
      EXPECT_EQ(lines[1], "quorlen: --resume: 4 later point files of the pass (from " + root +
                              kPoints +
                              "t002_l0000.point on) follow on from a point that runs "
                              "again; their points run again");
      lines.pop_back();
      EXPECT_EQ(TakenPoints(resumed), 3);
    } else {
      ASSERT_EQ(lines.size(), 2u) << resumed.err;
      EXPECT_NE(lines[0].find(foreign + ": a point of other settings ('seed 10' against 'seed 9')"),
                std::string::npos)
          << lines[0];
      EXPECT_EQ(TakenPoints(resumed), 6);
    }
    EXPECT_NE(lines.back().find(damaged + ": damaged point file"), std::string::npos)
        << lines.back();
    EXPECT_NE(lines.back().find("its point runs again"), std::string::npos) << lines.back();
    ExpectSameResultFiles(reference, root);
  }
}

// A resume takes a point only when its file holds that very point of this
// run, and for ran1 only when the stream runs on unbroken from the start of
// the point's payload pass; every other point runs again, and the files are
// those of one uninterrupted run of the resumed command.
TEST(ResumeTest, TakesOnlyThePointsItsFilesTrulyHold) {
  struct Case {
    const char* name;
    std::string first;                                  // the run that made the root
    std::function<void(const std::string& root)> spoil;  // then done to the root
    std::string resumed;                                // the resumed command's options
    int taken;
    std::vector<std::string> payloads;
  };
  // Short points: what is taken matters here, not what the points give.
  const std::string sweep = "--ticks 50000 --warmup 10000 --max-load 3";
  const std::string ran1 = sweep + " --seed 6";
  const std::string philox = sweep + " --seed 6 --rng philox";
  const auto copy_over = [](const std::string& from, const std::string& to) {
    return [from, to](const std::string& root) {
      fs::copy_file(root + from, root + to, fs::copy_options::overwrite_existing);
    };
  };
  const Case cases[] = {
      // Trial 2 of the root starts after load 2 of trial 1; in the shorter
      // sweep it starts after load 1, so none of its points follows on.
      {"ran1, a --max-load 1 resume of a --max-load 2 root", ran1 + " --max-load 2",
       [](const std::string&) {}, ran1 + " --max-load 1", 2, {"1500"}},
      {"philox, a file that holds another point", philox,
       copy_over(kPoints + "t001_l0000.point", kPoints + "t001_l0001.point"), philox, 7,
       {"1500"}},
      {"ran1, a file that holds another point", ran1,
       copy_over(kPoints + "t001_l0000.point", kPoints + "t001_l0001.point"), ran1, 1, {"1500"}},
      // Each payload pass starts its stream again from the seed.
      {"ran1, a gap in the first payload pass", ran1 + " --payload 500,1500",
       [](const std::string& root) { fs::remove(root + "/points/500/t001_l0001.point"); },
       ran1 + " --payload 500,1500", 1 + 8, {"500", "1500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = MakeTempDir();
    ASSERT_EQ(Quorlen(c.first, root).status, 0);
    c.spoil(root);
    const RunResult resumed = Quorlen(c.resumed + " --resume", root);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(TakenPoints(resumed), c.taken) << resumed.out;
    const std::string fresh = MakeTempDir();
    ASSERT_EQ(Quorlen(c.resumed, fresh).status, 0);
    for (const std::string& payload : c.payloads) {
      SCOPED_TRACE(payload);
      ExpectSameResultFiles(fresh, root, payload);
    }
  }
}

// A FIFO where a point file would be: nothing writes into it, so opening it
// to read must not wait for a writer; the point runs again.
TEST(ResumeTest, AFifoAtAPointFileNameIsNamedAndItsPointRunsAgain) {
  const std::string args = kSweep + " --seed 6 --rng philox";
  const std::string root = MakeTempDir();
  ASSERT_EQ(Quorlen(args, root).status, 0);
  const std::string fifo = root + kPoints + "t001_l0001.point";
  ASSERT_TRUE(fs::remove(fifo));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const RunResult resumed = testing_support::RunQuorlen(
      testing_support::Words(args + " --resume", {"--out", root}), {.timeout_seconds = 30});
  ASSERT_FALSE(resumed.timed_out) << "the resume waits on the FIFO";
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(TakenPoints(resumed), 7) << resumed.out;
  EXPECT_NE(resumed.err.find(fifo), std::string::npos) << resumed.err;
}

// A point file of the format before the per-link delay mends holds delays
// this program would not give: it is not taken, and its point runs again.
TEST(ResumeTest, PointFileMadeBeforeTheDelayMendsIsNotTaken) {
  const std::string args = kSweep + " --seed 4 --rng philox";
  const std::string root = MakeTempDir();
  ASSERT_EQ(Quorlen(args, root).status, 0);
  const std::string reference = MakeTempDir();
  fs::copy(root, reference, fs::copy_options::recursive);
  const std::string old = root + kPoints + "t001_l0002.point";
  std::ofstream(old, std::ios::binary) << "quorlen point file 2\ncrc32 c3cbacfd\n";

  const RunResult resumed = Quorlen(args + " --resume", root);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(TakenPoints(resumed), 7);
  const std::vector<std::string> lines = SplitLines(resumed.err);
  ASSERT_EQ(lines.size(), 1u) << resumed.err;
  EXPECT_NE(lines[0].find(old + ": point file of format 2, made before the per-link delays were "
                                "mended (this program reads format 4): its delays are not this "
                                "program's; its point runs again"),
            std::string::npos)
      << lines[0];
  ExpectSameResultFiles(reference, root);
}

// Rewrites a point file with `change` made to what it holds and a valid
// checksum: a file whole by its checksum that no run of its settings made.
void Forge(const std::string& path, const std::function<void(ParsedPointFile&)>& change) {
  ParsedPointFile parsed;
  std::string error;
  ASSERT_TRUE(ParsePointFile(ReadFile(path), &parsed, &error)) << error;
  change(parsed);
  std::ofstream(path, std::ios::binary)
      << FormatPointFile(parsed.settings, parsed.point, parsed.chain ? &*parsed.chain : nullptr);
}

// --resume used to take a point whose window its settings cannot give, which
// --merge refuses (both now check a file with one function), and dropped
// without a word a ran1 file whose stream does not follow on.
TEST(ResumeTest, ForgedFilesWithAValidChecksumAreNamedAndTheirPointsRunAgain) {
  struct Case {
    const char* what;
    std::string rng;
    std::function<void(ParsedPointFile&)> change;
    std::string reason;
    int taken;
  };
  const Case cases[] = {
      {"a window its settings cannot give", "--rng philox",
       [](ParsedPointFile& p) { p.point.window_ticks += 10; },
       "a window that its settings do not give", 7},
      {"a ran1 stream that does not follow on", "",
       [](ParsedPointFile& p) { p.chain->before.idum += 1; },
       "its stream does not follow on from the point before it", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string args = kSweep + " --seed 7 " + c.rng;
    const std::string root = MakeTempDir();
    ASSERT_EQ(Quorlen(args, root).status, 0);
    const std::string reference = MakeTempDir();
    fs::copy(root, reference, fs::copy_options::recursive);
    const std::string forged = root + kPoints + "t001_l0002.point";
    Forge(forged, c.change);
    if (!c.rng.empty()) {
      const RunResult merge = Quorlen("--merge", root);
      EXPECT_EQ(merge.status, 2);
      EXPECT_EQ(merge.err, "quorlen: --merge: " + forged + ": " + c.reason + "\n");
    }
    const RunResult resumed = Quorlen(args + " --resume", root);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::vector<std::string> lines = SplitLines(resumed.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0],
              "quorlen: --resume: " + forged + ": " + c.reason + "; its point runs again");
    EXPECT_EQ(lines.size(), c.rng.empty() ? 2u : 1u) << resumed.err;  // ran1: the later files
    EXPECT_EQ(TakenPoints(resumed), c.taken) << resumed.out;
    ExpectSameResultFiles(reference, root);
  }
}

// A philox root that a resume made smaller (fewer trials, a lower highest
// load) still merges, as the README promises: the files of the dropped
// points are left out, named in one line. It used to refuse them as "from
// another run".
TEST(ResumeTest, RootShrunkByAResumeStillMerges) {
  struct Case {
    const char* smaller;
    const char* difference;
  };
  const Case cases[] = {{" --trials 1", "'trials 2' against 'trials 1'"},
                        {" --max-load 2", "'max_load 3' against 'max_load 2'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smaller);
    const std::string args = kSweep + " --seed 5 --rng philox";
    const std::string root = MakeTempDir();
    ASSERT_EQ(Quorlen(args, root).status, 0);
    ASSERT_EQ(Quorlen(args + c.smaller + " --resume", root).status, 0);
    const RunResult merge = Quorlen("--merge", root);
    EXPECT_EQ(merge.status, 0) << merge.err;
    const std::vector<std::string> lines = SplitLines(merge.err);
    ASSERT_EQ(lines.size(), 1u) << merge.err;
    EXPECT_NE(lines[0].find("point files of a larger sweep, left by a resume that made it "
                            "smaller, are not merged"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(c.difference), std::string::npos) << lines[0];
    const std::string fresh = MakeTempDir();
    ASSERT_EQ(Quorlen(args + c.smaller, fresh).status, 0);
    ExpectSameResultFiles(fresh, root);
  }
}

// Every file below `dir` with its bytes and its time of change.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string path = e.path().string();
    const auto changed = fs::last_write_time(e.path()).time_since_epoch().count();
    files[path] = (e.is_regular_file() ? ReadFile(path) : "<dir>") + std::to_string(changed);
  }
  return files;
}

// A mistyped option of a resume used to run every point again over the kept
// files. With none of them of its settings it is bad input: one line naming
// the first setting that differs and how many kept points have it, nothing
// touched. Without --resume the run starts over as ever.
TEST(ResumeTest, ResumeWithOtherSettingsThanEveryKeptPointIsRefusedAndTouchesNothing) {
  struct Case {
    const char* other;
    const char* kept;
    const char* wanted;
  };
  const Case cases[] = {
      {"--ticks 300000", "ticks 200000", "ticks 300000"},
      {"--cw-min 31", "cw_min 15", "cw_min 31"},
      {"--seed 3", "seed 2", "seed 3"},
      {"--rng ran1", "rng philox", "rng ran1"},
  };
  const std::string root = MakeTempDir() + "/root";
  const std::string args = kSweep + " --seed 2 --rng philox";
  ASSERT_EQ(Quorlen(args, root).status, 0);
  const std::map<std::string, std::string> before = Snapshot(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    const RunResult resumed = Quorlen(args + " " + c.other + " --resume", root);
    EXPECT_EQ(resumed.status, 2) << resumed.err;
    EXPECT_EQ(resumed.out, "");
    EXPECT_EQ(resumed.err, "quorlen: --resume: 8 kept points in " + root + "/points have '" +
                               c.kept + "' where this run has '" + c.wanted +
                               "', and none is of this run's settings; give the options they "
                               "were made with, or leave out --resume to run every point anew\n");
    EXPECT_EQ(Snapshot(root), before);
  }
  const std::string other = args + " --ticks 300000";
  ASSERT_EQ(Quorlen(other, root).status, 0);
  const std::string fresh = MakeTempDir();
  ASSERT_EQ(Quorlen(other, fresh).status, 0);
  ExpectSameResultFiles(fresh, root);
}

// A shard's points may share a root with those of another sweep only by
// mistake: it keeps their files, and removes what a killed run of its own
// points left.
TEST(ResumeTest, ShardKeepsOtherSweepsFilesAndRemovesItsOwnLeftovers) {
  const std::string args = kSweep + " --seed 3 --rng philox --shard 1/2";
  const std::string root = MakeTempDir();
  ASSERT_EQ(Quorlen(args, root).status, 0);
  const std::string own = root + kPoints + "t001_l0000.point";  // point 1 of shard 1
  const std::string own_leftover = own + ".tmp12345";
  const std::string others_leftover = root + kPoints + "t001_l0001.point.tmp12345";
  std::ofstream(own_leftover) << "half";
  std::ofstream(others_leftover) << "being written by shard 2";
  const std::string before = ReadFile(own);

  const RunResult other_sweep =
      Quorlen("--ticks 300000 --warmup 50000 --max-load 3 --seed 3 --rng philox --shard 1/2", root);
  EXPECT_EQ(other_sweep.status, 1);
  EXPECT_TRUE(fs::exists(own_leftover)) << "a refused shard touches nothing";
  ASSERT_EQ(SplitLines(other_sweep.err).size(), 1u) << other_sweep.err;
  EXPECT_NE(other_sweep.err.find(own + ": a point of other settings ('ticks 200000' against "
                                       "'ticks 300000'); it is not overwritten"),
            std::string::npos)
      << other_sweep.err;
  EXPECT_EQ(ReadFile(own), before);

  const RunResult again = Quorlen(args + " --resume", root);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(TakenPoints(again), 4) << again.out;
  EXPECT_FALSE(fs::exists(own_leftover));
  EXPECT_TRUE(fs::exists(others_leftover));
}

// The threads of process `pid`.
size_t ThreadsOf(pid_t pid) {
  std::error_code error;
  const fs::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  return error ? 0 : static_cast<size_t>(std::distance(fs::begin(tasks), fs::end(tasks)));
}

// SIGINT asks the run to finish its point; SIGTERM after it ends the run at
// once, in the middle of a point that would take seconds. The run's other
// threads (the one drawing ran1 ahead, the workers of a pool) must leave
// both signals to the main thread: were they taken on two threads at once,
// either could count as the first.
TEST(ResumeTest, SecondSignalEndsTheRunAtOnce) {
  const std::vector<std::string> streams[] = {{}, {"--rng", "philox", "--jobs", "3"}};
  for (const std::vector<std::string>& stream : streams) {
    SCOPED_TRACE(stream.empty() ? "ran1" : "philox on a pool");
    const std::string root = MakeTempDir();
    std::vector<std::string> text = {
        QUORLEN_BINARY, "--seed", "1",        "--ticks", "4000000000", "--warmup", "0",
        "--max-load",   "0",      "--trials", "1",       "--out",      root};
    text.insert(text.end(), stream.begin(), stream.end());
    std::vector<char*> argv;
    for (std::string& t : text) argv.push_back(t.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, QUORLEN_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The handlers are in place once run.json appears (a pass written in
    // turn opens it first) or a second thread has started (a pool delivers
    // its first point before the pass is opened).
    int status = 0;
    while (!fs::exists(root + "/10node_design/1500/run.json") && ThreadsOf(pid) < 2) {
      ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the run ended early";
      ::usleep(1000);
    }
    ::usleep(20000);  // the point, and with it every helper thread, has started
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
}

}  // namespace
}  // namespace quorlen
