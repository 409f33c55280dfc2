// Studies from runs of the real binary: every case written as the single run
// of its settings writes it, study.csv with the rows of every case, and the
// root's run.json and report.html naming every case.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "csv_test_support.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::CsvRow;
using testing_support::FileExists;
using testing_support::MakeTempDir;
using testing_support::ParseCsv;
using testing_support::ReadFile;
using testing_support::Select;

constexpr char kShort[] = "--seed 3 --ticks 100000 --warmup 25000 --max-load 4";

using testing_support::RunResult;

RunResult RunQuorlen(const std::string& options, const std::string& root,
                     const std::vector<std::string>& env = {}) {
  return testing_support::RunQuorlen(testing_support::Words(options, {"--out", root}),
                                     {.env = env});
}

// The lines of a result file but the run-time lines.
std::string WithoutRunTimes(const std::string& text) {
  std::string kept;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start + 1);
    if (line.find("elapsed time") == std::string::npos &&
        line.find("ramaining time") == std::string::npos &&
        line.find("run time") == std::string::npos) {
      kept += line;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return kept;
}

// Every result file and export of a run but those that hold times of the
// run (run.json, report.html, the point files).
void ExpectSameFiles(const std::string& single, const std::string& in_study) {
  namespace fs = std::filesystem;
  size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(single)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name == "run.json" || name == "report.html" || name == ".quorlen.lock") continue;
    const std::string relative = fs::relative(entry.path(), single).string();
    if (relative.rfind("points/", 0) == 0) continue;  // they hold their wall time
    SCOPED_TRACE(relative);
    ASSERT_TRUE(FileExists(in_study + "/" + relative));
    EXPECT_EQ(WithoutRunTimes(ReadFile(entry.path().string())),
              WithoutRunTimes(ReadFile(in_study + "/" + relative)));
    ++compared;
  }
  EXPECT_GT(compared, 43u);
}

class StudyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = MakeTempDir();
    run_ = RunQuorlen(std::string(kShort) + " --rts-threshold 0,100000 --pairs 3,5", root_);
  }
  static std::string root_;
  static RunResult run_;
};
std::string StudyTest::root_;
RunResult StudyTest::run_;

const char* const kCases[] = {"rts-threshold-0_pairs-3", "rts-threshold-0_pairs-5",
                              "rts-threshold-100000_pairs-3", "rts-threshold-100000_pairs-5"};

TEST_F(StudyTest, EveryCaseIsTheSingleRunOfItsSettings) {
  ASSERT_EQ(run_.status, 0) << run_.err;
  const std::string options[] = {"--rts-threshold 0 --pairs 3", "--rts-threshold 0 --pairs 5",
                                 "--rts-threshold 100000 --pairs 3",
                                 "--rts-threshold 100000 --pairs 5"};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(kCases[k]);
    const std::string single = MakeTempDir();
    std::string args = kShort;  // appended, not added: GCC 12 warns on the temporaries
    args += ' ';
    args += options[k];
    ASSERT_EQ(RunQuorlen(args, single).status, 0);
    ExpectSameFiles(single, root_ + "/" + kCases[k]);
  }
}

TEST_F(StudyTest, StudyCsvHoldsEveryCaseWithItsSettings) {
  ASSERT_EQ(run_.status, 0);
  const std::vector<CsvRow> rows = ParseCsv(ReadFile(root_ + "/study.csv"));
  for (const char* threshold : {"0", "100000"}) {
    for (const char* pairs : {"3", "5"}) {
      SCOPED_TRACE(std::string(threshold) + " " + pairs);
      const std::vector<CsvRow> flows =
          Select(rows, {{"rts_threshold", threshold}, {"pairs", pairs}, {"kind", "flow"}});
      EXPECT_EQ(flows.size(), static_cast<size_t>(std::stoi(pairs) * 5));  // 5 loads
      const std::vector<CsvRow> nodes =
          Select(rows, {{"rts_threshold", threshold}, {"pairs", pairs}, {"kind", "node"}});
      EXPECT_EQ(nodes.size(), static_cast<size_t>(2 * std::stoi(pairs) * 5));
    }
  }
}

// headline.csv of the root: one row per case (and payload), the case's own
// headline.csv row, which the study's page shows under the case's label.
TEST_F(StudyTest, HeadlineCsvHasARowPerCase) {
  ASSERT_EQ(run_.status, 0);
  const std::string joined = ReadFile(root_ + "/headline.csv");
  const std::vector<CsvRow> rows = ParseCsv(joined);
  ASSERT_EQ(rows.size(), 4u);
  std::string expected;
  for (size_t k = 0; k < 4; ++k) {
    const std::string own =
        ReadFile(root_ + "/" + kCases[k] + "/" + (k % 2 == 0 ? "6" : "10") +
                 "node_design/1500/headline.csv");
    expected += k == 0 ? own : own.substr(own.find('\n') + 1);
    EXPECT_EQ(rows[k].at("top_load_max_mbps"), "4");
    EXPECT_FALSE(rows[k].at("saturation_throughput_mbps_mean").empty());
  }
  EXPECT_EQ(joined, expected);
  const std::string report = ReadFile(root_ + "/report.html");
  EXPECT_NE(report.find("Headline results"), std::string::npos);
  EXPECT_NE(report.find("<td>RTS/CTS on, pairs 3</td>"), std::string::npos);
}

TEST_F(StudyTest, RootFilesNameEveryCase) {
  ASSERT_EQ(run_.status, 0);
  const nlohmann::json run = nlohmann::json::parse(ReadFile(root_ + "/run.json"));
  ASSERT_EQ(run["cases"].size(), 4u);
  const std::string report = ReadFile(root_ + "/report.html");
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(run["cases"][k]["name"], kCases[k]);
    EXPECT_EQ(run["cases"][k]["directory"], kCases[k]);
    const std::string page = run["cases"][k]["reports"][0];
    EXPECT_TRUE(FileExists(root_ + "/" + page)) << page;
    EXPECT_NE(report.find("href=\"" + page + "\""), std::string::npos) << page;
  }
  // The settings read as on a case's page, not as JSON (null, false).
  for (const char* row : {"<tr><th>--loads</th><td>(not given)</td></tr>",
                          "<tr><th>--resume</th><td>off</td></tr>",
                          "<tr><th>--ticks</th><td>100000</td></tr>"}) {
    EXPECT_NE(report.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(run["cases"][1]["varying"]["pairs"], 5);
  EXPECT_EQ(run["cases"][1]["settings"]["flows"], "pairs");
  EXPECT_NE(run_.out.find(root_ + "/report.html"), std::string::npos);
}

// Every comparison figure names each case by the settings that vary, and
// the root page holds every figure.
TEST_F(StudyTest, ComparisonFiguresNameEveryCase) {
  ASSERT_EQ(run_.status, 0);
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "no gnuplot";
  const std::string report = ReadFile(root_ + "/report.html");
  for (const char* stem :
       {"study_throughput", "study_flow_throughput", "study_collision", "study_delay",
        "study_fairness"}) {
    SCOPED_TRACE(stem);
    const std::string svg = ReadFile(root_ + "/fig/" + std::string(stem) + ".svg");
    ASSERT_NE(svg.find("</svg>"), std::string::npos);
    for (const char* label : {"RTS/CTS on, pairs 3", "RTS/CTS on, pairs 5",
                              "RTS/CTS off, pairs 3", "RTS/CTS off, pairs 5"}) {
      EXPECT_NE(svg.find(label), std::string::npos) << label;
    }
  }
  EXPECT_NE(report.find("<svg"), std::string::npos);
}

// With --rng philox the points of all cases share one pool, or are split
// into shards across the cases; either way the cases are the files the cases
// run one after the other write.
TEST(StudyPool, PointsOfAllCasesOnOnePoolWriteTheSameCases) {
  const std::string pooled = MakeTempDir();
  const std::string in_turn = MakeTempDir();
  const std::string study =
      std::string(kShort) + " --rng philox --rts-threshold 0,100000 --pairs 3,5";
  const RunResult on_pool = RunQuorlen(study + " --jobs 3", pooled);
  ASSERT_EQ(on_pool.status, 0) << on_pool.err;
  const RunResult one_worker = RunQuorlen(study + " --jobs 1", in_turn);
  ASSERT_EQ(one_worker.status, 0) << one_worker.err;
  for (const char* c : kCases) {
    SCOPED_TRACE(c);
    ExpectSameFiles(in_turn + "/" + c, pooled + "/" + c);
  }
  EXPECT_EQ(ReadFile(pooled + "/study.csv"), ReadFile(in_turn + "/study.csv"));

  // The same points split into three shards, numbered across the cases, and
  // merged: every case and the study's own table.
  const std::string sharded = MakeTempDir();
  for (int k = 1; k <= 3; ++k) {
    const RunResult shard = RunQuorlen(study + " --shard " + std::to_string(k) + "/3", sharded);
    ASSERT_EQ(shard.status, 0) << shard.err;
  }
  const RunResult merge = RunQuorlen("--merge", sharded);
  ASSERT_EQ(merge.status, 0) << merge.err;
  for (const char* c : kCases) {
    SCOPED_TRACE(std::string("merged ") + c);
    ExpectSameFiles(in_turn + "/" + c, sharded + "/" + c);
  }
  EXPECT_EQ(ReadFile(sharded + "/study.csv"), ReadFile(in_turn + "/study.csv"));
  EXPECT_TRUE(FileExists(sharded + "/report.html"));
  // The merged study's record has the study's options, not the defaults.
  const nlohmann::json merged = nlohmann::json::parse(ReadFile(sharded + "/run.json"));
  EXPECT_EQ(merged["options"]["ticks"], 100000);
  EXPECT_EQ(merged["options"]["max-load"], 4);
  EXPECT_EQ(merged["options"]["seed"], 3);
  EXPECT_EQ(merged["options"]["rts-threshold"], "0,100000");
  EXPECT_EQ(merged["options"]["pairs"], "3,5");
  EXPECT_EQ(merged["options"]["merge"], true);
  EXPECT_EQ(merged["complete"], true);
  EXPECT_NE(ReadFile(sharded + "/report.html").find("<tr><th>--ticks</th><td>100000</td></tr>"),
            std::string::npos);

  // Stopped in its first case and resumed with the same command: the same
  // cases and table.
  // The stop line counts the points of every case, and the study's record
  // says it is not complete; the resumed study's record starts where the
  // first invocation started and takes in its wall time.
  const std::string stopped = MakeTempDir();
  const RunResult stop =
      RunQuorlen(study + " --jobs 3", stopped, {"QUORLEN_TEST_STOP_AFTER_POINTS=5"});
  ASSERT_EQ(stop.status, 143);
  EXPECT_NE(stop.err.find("quorlen: stopped by SIGTERM: "), std::string::npos) << stop.err;
  EXPECT_NE(stop.err.find(" of 40 load points are kept, in the points directory of each case "
                          "under " + stopped + " (rts-threshold-0_pairs-3 "),
            std::string::npos)
      << stop.err;
  EXPECT_NE(stop.err.find(", rts-threshold-100000_pairs-5 0 of 10); resume with: "),
            std::string::npos)
      << stop.err;
  EXPECT_EQ(std::count(stop.err.begin(), stop.err.end(), '\n'), 1) << stop.err;
  const nlohmann::json first = nlohmann::json::parse(ReadFile(stopped + "/run.json"));
  EXPECT_EQ(first["complete"], false);
  EXPECT_EQ(first["cases"].size(), 4u);
  const RunResult resumed = RunQuorlen(study + " --jobs 3 --resume", stopped);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const nlohmann::json record = nlohmann::json::parse(ReadFile(stopped + "/run.json"));
  EXPECT_EQ(record["complete"], true);
  EXPECT_EQ(record["start_utc"], first["start_utc"]);
  EXPECT_GT(record["wall_seconds"].get<double>(), first["wall_seconds"].get<double>());
  for (const char* c : kCases) {
    SCOPED_TRACE(std::string("resumed ") + c);
    ExpectSameFiles(in_turn + "/" + c, stopped + "/" + c);
  }
  EXPECT_EQ(ReadFile(stopped + "/study.csv"), ReadFile(in_turn + "/study.csv"));
}

// A value added to a list: the resumed study copies in the points that a
// case of the earlier study holds with the same settings, and runs only the
// new value's; the case is written as if it had run them.
TEST(StudyResume, AValueAddedToAListRerunsOnlyWhatNoCaseHolds) {
  for (const char* rng : {"philox", "ran1"}) {
    SCOPED_TRACE(rng);
    const std::string study = std::string(kShort) + " --rng " + rng + " --pairs 3,5";
    const std::string root = MakeTempDir();
    ASSERT_EQ(RunQuorlen(study, root).status, 0);
    const RunResult grown = RunQuorlen(study + " --cw-min 15,31 --resume", root);
    ASSERT_EQ(grown.status, 0) << grown.err;
    EXPECT_NE(grown.out.find("resume: 10 of 10 load points taken from " + root +
                             "/pairs-3_cw-min-15/points (10 of their files copied there from " +
                             root + "/pairs-3/points, which hold points of the same settings), 0 "
                             "to run\n"),
              std::string::npos)
        << grown.out;
    EXPECT_NE(grown.out.find("resume: 0 of 10 load points taken from " + root +
                             "/pairs-5_cw-min-31/points, 10 to run\n"),
              std::string::npos)
        << grown.out;
    ExpectSameFiles(root + "/pairs-5", root + "/pairs-5_cw-min-15");
  }
}

// A root reused by a run that writes other payloads, another line or other
// cases: the run names, in one line, what it leaves as it is.
TEST(StudySingleRun, ReuseOfARootNamesWhatItLeavesAlone) {
  const std::string root = MakeTempDir();
  ASSERT_EQ(RunQuorlen(std::string(kShort) + " --payload 64", root).status, 0);
  ASSERT_EQ(RunQuorlen(std::string(kShort) + " --pairs 2", root).status, 0);
  const RunResult reuse = RunQuorlen(kShort, root);
  ASSERT_EQ(reuse.status, 0);
  EXPECT_EQ(reuse.err, "quorlen: " + root +
                           " holds results this run does not write, left as "
                           "they are: 4node_design, 10node_design/64\n");
  EXPECT_TRUE(FileExists(root + "/10node_design/64/result.txt"));

  const std::string study = MakeTempDir();
  ASSERT_EQ(RunQuorlen(std::string(kShort) + " --pairs 2", study + "/old").status, 0);
  const RunResult cases = RunQuorlen(std::string(kShort) + " --pairs 2,3", study);
  ASSERT_EQ(cases.status, 0);
  EXPECT_NE(cases.err.find("left as they are: old\n"), std::string::npos) << cases.err;
}

// Without --seed the clock is read once: every case runs with the seed the
// study printed, and is the single run of its settings with that seed.
TEST(StudySeed, CasesOfAClockSeededStudyRunWithThePrintedSeed) {
  for (const std::string rng : {"ran1", "philox"}) {
    SCOPED_TRACE(rng);
    const std::string options = "--ticks 100000 --warmup 25000 --max-load 2 --rng " + rng;
    const std::string root = MakeTempDir();
    const RunResult study = RunQuorlen(options + " --pairs 2,3", root);
    ASSERT_EQ(study.status, 0) << study.err;
    const size_t at = study.out.find("seed = ");
    ASSERT_NE(at, std::string::npos) << study.out;
    const std::string seed = study.out.substr(at + 7, study.out.find('\n', at) - at - 7);
    const std::string single = MakeTempDir();
    ASSERT_EQ(RunQuorlen(options + " --pairs 3 --seed " + seed, single).status, 0);
    ExpectSameFiles(single, root + "/pairs-3");
  }
}

// A case that fails fails the study (status 1, the case's file named), also
// when it wrote its summary; the other case is written whole.
TEST(StudyFailures, ACaseThatFailsFailsTheStudy) {
  for (const std::string streams : {"", " --rng philox --jobs 2"}) {
    SCOPED_TRACE(streams);
    const std::string root = MakeTempDir();
    const std::string blocked = root + "/pairs-2/4node_design/1500/collision.txt";
    std::filesystem::create_directories(blocked);
    const RunResult run = RunQuorlen(std::string(kShort) + " --pairs 2,3" + streams, root);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(blocked), std::string::npos) << run.err;
    EXPECT_TRUE(FileExists(root + "/pairs-2/4node_design/1500/summary.csv"));
    EXPECT_TRUE(FileExists(root + "/pairs-3/6node_design/1500/summary.csv"));
    EXPECT_TRUE(FileExists(root + "/study.csv"));
  }
}

// Shard K of N of a study takes every N-th point from point K - 1 on,
// numbered across the cases in their order (3 points per case here), and
// --merge refuses a study with a case it cannot merge before writing any
// case after it.
TEST(StudyShards, PointsAreNumberedAcrossTheCasesAndAMergeStopsAtABadCase) {
  const std::string study =
      "--seed 3 --ticks 20000 --warmup 5000 --max-load 2 --trials 1 --rng philox --pairs 2,3";
  struct Share {
    int shard;
    std::vector<std::string> files;  // below the root
  };
  const Share shares[] = {
      {1, {"pairs-2/points/1500/t001_l0000.point", "pairs-3/points/1500/t001_l0001.point"}},
      {2, {"pairs-2/points/1500/t001_l0001.point", "pairs-3/points/1500/t001_l0002.point"}},
      {3, {"pairs-2/points/1500/t001_l0002.point"}},
      {4, {"pairs-3/points/1500/t001_l0000.point"}},
  };
  const std::string all = MakeTempDir();
  for (const Share& s : shares) {
    SCOPED_TRACE(s.shard);
    const std::string root = MakeTempDir();
    const std::string shard = " --shard " + std::to_string(s.shard) + "/4";
    ASSERT_EQ(RunQuorlen(study + shard, root).status, 0);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.path().extension() == ".point") {
        files.push_back(std::filesystem::relative(e.path(), root).string());
      }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, s.files);
    ASSERT_EQ(RunQuorlen(study + shard, all).status, 0);
  }
  std::filesystem::remove(all + "/pairs-2/points/1500/t001_l0001.point");
  const RunResult merge = RunQuorlen("--merge", all);
  EXPECT_EQ(merge.status, 2) << merge.err;
  EXPECT_NE(merge.err.find("1 of 6 points is missing; the first: case pairs-2, payload 1500, "
                           "trial 1, load 1 Mbit/s"),
            std::string::npos)
      << merge.err;
  EXPECT_FALSE(FileExists(all + "/pairs-3/6node_design/1500/result.txt"));
  EXPECT_FALSE(FileExists(all + "/study.csv"));
}

// A single run (no list) writes no study files.
TEST(StudySingleRun, WritesNoStudyFiles) {
  const std::string root = MakeTempDir();
  ASSERT_EQ(RunQuorlen(std::string(kShort) + " --pairs 3", root).status, 0);
  EXPECT_FALSE(FileExists(root + "/study.csv"));
  EXPECT_FALSE(FileExists(root + "/report.html"));
  EXPECT_TRUE(FileExists(root + "/6node_design/1500/summary.csv"));
}

}  // namespace
}  // namespace quorlen
