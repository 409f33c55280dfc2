// Sweeps with independent streams: the result files do not depend on how
// many points run at once, nor on how the sweep is split into shards, and
// the merge refuses point files it cannot trust.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cluster/shard.h"
#include "output/points/point_file.h"
#include "output/points/point_store.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::CatalogueNames;
using testing_support::MakeTempDir;
using testing_support::ReadFile;

// 2 trials x 5 loads: 10 points of 30,000 ticks.
const std::string kSweep =
    " --rng philox --seed 41 --ticks 30000 --warmup 6000 --trials 2 --max-load 4";

struct RunStatus {
  int status;
  std::string err;
};

// Standard output is not looked at.
RunStatus Quorlen(const std::string& args, const std::string& root) {
  // Words appends --out and the root as arguments of their own, so a caller passes options as one
  // string and never has to quote the path.
  const testing_support::RunResult run = testing_support::RunQuorlen(
      testing_support::Words(args, {"--out", root}),
      {.stdout_to = testing_support::StdoutTo::DISCARDED});
  return {run.status, run.err};
}

// result.txt ends with the wall-clock run time, which may differ.
std::string WithoutRunTime(const std::string& text) {
  // When the marker is absent, rfind gives npos and substr keeps the whole text, so a result.txt
  // without that line is compared in full.
  return text.substr(0, text.rfind("simulation run time : "));
}

// Compares byte for byte. The EXPECT_TRUE on == keeps a mismatch to the file's name, where
// EXPECT_EQ would print both files whole. run.json is left out because it records the number of
// workers, which differs between the runs compared here.
void ExpectSameResultFiles(const std::string& a, const std::string& b) {
  for (const std::string& name : CatalogueNames()) {
    const std::string suffix = "/10node_design/1500/" + name;
    std::string x = ReadFile(a + suffix);
    std::string y = ReadFile(b + suffix);
    if (name == "result.txt") {
      x = WithoutRunTime(x);
      y = WithoutRunTime(y);
    }
    EXPECT_TRUE(x == y) << name << " differs";
  }
  for (const char* name : {"summary.csv", "points.csv"}) {
    const std::string suffix = std::string("/10node_design/1500/") + name;
    EXPECT_TRUE(ReadFile(a + suffix) == ReadFile(b + suffix)) << name << " differs";
  }
  // Two empty files are equal as well, so one table that every run fills must have content.
  EXPECT_FALSE(ReadFile(a + "/10node_design/1500/throughput.txt").empty());
}

class ParallelSweepTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The path is stored before the run is checked: a failed assertion returns from this function
    // at once, and the pointer is set by then.
    reference_ = new std::string(MakeTempDir());
    ASSERT_EQ(Quorlen(kSweep + " --jobs 1", *reference_).status, 0);
  }
  static void TearDownTestSuite() {
    delete reference_;
    reference_ = nullptr;
  }

  // A root holding the point files of the whole sweep in `shards` shards.
  static std::string Sharded(int shards) {
    // The shards run one after another into the same root, numbered from 1: for 3 shards, 1/3, 2/3
    // and 3/3. The check is EXPECT_EQ because the bare return of an ASSERT does not compile in a
    // function that returns a value.
    const std::string root = MakeTempDir();
    for (int k = 1; k <= shards; ++k) {
      const std::string shard = std::to_string(k) + "/" + std::to_string(shards);
      EXPECT_EQ(Quorlen(kSweep + " --shard " + shard, root).status, 0);
    }
    return root;
  }

  // The root of the whole sweep run with one job. The tests share it and must only read it, or a
  // later comparison would fail for no fault of its own.
  static std::string* reference_;
};

std::string* ParallelSweepTest::reference_ = nullptr;

TEST_F(ParallelSweepTest, FilesDoNotDependOnTheNumberOfJobs) {
  for (const char* jobs : {"3", "0"}) {
    SCOPED_TRACE(jobs);
    const std::string root = MakeTempDir();
    ASSERT_EQ(Quorlen(kSweep + " --jobs " + jobs, root).status, 0);
    ExpectSameResultFiles(*reference_, root);
  }
}

// 1 shard, an uneven split, and more shards than points (some hold none).
TEST_F(ParallelSweepTest, AnySplitMergesToTheFilesOfOneRun) {
  for (int shards : {1, 3, 16}) {
    SCOPED_TRACE(shards);
    const std::string root = Sharded(shards);
    // Must come before the merge, which writes this very directory into the same root.
    EXPECT_FALSE(fs::exists(root + "/10node_design")) << "a shard wrote result files";
    const RunStatus merge = Quorlen("--merge", root);
    ASSERT_EQ(merge.status, 0) << merge.err;
    ExpectSameResultFiles(*reference_, root);
    EXPECT_TRUE(fs::exists(root + "/10node_design/1500/run.json"));
    EXPECT_TRUE(fs::exists(root + "/10node_design/1500/report.html"));
  }
}

// Rewrites a point file with one record value changed and a valid checksum.
void WriteAlteredCopy(const std::string& from, const std::string& to) {
  // The point's key is left as it was, so both files claim the same point and each is valid by
  // itself. Only comparing the two can show the conflict.
  ParsedPointFile parsed;
  std::string error;
  ASSERT_TRUE(ParsePointFile(ReadFile(from), &parsed, &error)) << error;
  parsed.point.values.flow_off_thr[0][1] += 1.0;
  std::ofstream(to, std::ios::binary) << FormatPointFile(parsed.settings, parsed.point, nullptr);
}

// Writes the point of a file again under the key of another load, in the
// place its name would have.
void WriteCopyAtLoad(const std::string& root, const std::string& from, int32_t load_mbps) {
  ParsedPointFile parsed;
  std::string error;
  ASSERT_TRUE(ParsePointFile(ReadFile(from), &parsed, &error)) << error;
  // The key holds kbit/s, so load 5 becomes 5000. The file name is made from the changed key, so
  // name and content agree and only the sweep's range is left to refuse the point.
  parsed.point.key.load_kbps = load_mbps * 1000;
  const std::string to = PointDirectory(root) + "/" + PointFileName(parsed.point.key);
  std::ofstream(to, std::ios::binary) << FormatPointFile(parsed.settings, parsed.point, nullptr);
}

TEST_F(ParallelSweepTest, MergeRefusesPointFilesItCannotTrust) {
  // The point of trial 2 at load 3, inside the sweep. File names and messages count trials from 1,
  // while the key counts from 0.
  const std::string point = "/points/1500/t002_l0003.point";
  struct Case {
    const char* name;
    std::function<void(const std::string& root)> spoil;
    const char* problem;
  };
  const Case cases[] = {
      {"missing point", [&](const std::string& r) { fs::remove(r + point); },
       "1 of 10 points is missing; the first: payload 1500, trial 2, load 3 Mbit/s "
       "(1500/t002_l0003.point)"},
      {"cut in half",
       [&](const std::string& r) { fs::resize_file(r + point, fs::file_size(r + point) / 2); },
       "damaged point file"},
      {"one byte changed",
       [&](const std::string& r) {
         // Opening for both reading and writing keeps the content, where writing alone would
         // truncate it. One byte is overwritten in place and the length stays, so this is not the
         // cut file of the case before.
         std::fstream f(r + point, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(400);
         f.put('7');
       },
       "checksum does not match"},
      {"two different files for one point",
       [&](const std::string& r) {
         fs::create_directories(r + "/points/copy");
         WriteAlteredCopy(r + point, r + "/points/copy/again.point");
       },
       "differs from"},
      {"points of another run",
       [&](const std::string& r) {
         // Only the seed differs. The sweep has 10 points, so one shard of ten spares most of the
         // work, but it must be the shard that holds trial 1 at load 0, which is copied below.
         const std::string other = MakeTempDir();
         ASSERT_EQ(Quorlen(std::string(" --rng philox --seed 42 --ticks 30000 --warmup 6000") +
                           " --trials 2 --max-load 4 --shard 1/10", other)
                       .status,
                   0);
         fs::copy_file(other + "/points/1500/t001_l0000.point", r + "/points/other.point");
       },
       "from another run"},
      {"no point files", [&](const std::string& r) { fs::remove_all(r + "/points"); },
       "no point files"},
      {"a point beyond the highest load",
       [&](const std::string& r) { WriteCopyAtLoad(r, r + point, 5); },
       "a point outside the sweep: payload 1500, trial 2, load 5 Mbit/s"},
      {"a point outside the sweep, checksum made again",
       [&](const std::string& r) {
         ParsedPointFile parsed;
         std::string error;
         ASSERT_TRUE(ParsePointFile(ReadFile(r + point), &parsed, &error)) << error;
         // Trial 7 in the key is trial 8 in the message. The original file stays, so no point is
         // missing and the extra one is the only reason to refuse.
         parsed.point.key.trial = 7;
         std::ofstream(r + "/points/extra.point", std::ios::binary)
             << FormatPointFile(parsed.settings, parsed.point, nullptr);
       },
       "a point outside the sweep: payload 1500, trial 8, load 3 Mbit/s"},
      {"points of a ran1 run",
       [&](const std::string& r) {
         const std::string other = MakeTempDir();
         ASSERT_EQ(
             Quorlen(" --seed 41 --ticks 30000 --warmup 6000 --trials 2 --max-load 4", other)
                 .status,
             0);
         // The directory is emptied first because fs::copy fails on files that exist, and because
         // leftovers would make this a mix of two runs instead of one whole run with the other
         // generator.
         fs::remove_all(r + "/points");
         fs::copy(other + "/points", r + "/points", fs::copy_options::recursive);
       },
       "resume that run with --resume"},
      {"a point file of format 1",
       [&](const std::string& r) {
         std::ofstream(r + point, std::ios::binary) << "quorlen point file 1\ncrc32 e8e6ff3e\n";
       },
       "another format"},
      {"a window its settings cannot give, checksum made again",
       [&](const std::string& r) {
         ParsedPointFile parsed;
         std::string error;
         ASSERT_TRUE(ParsePointFile(ReadFile(r + point), &parsed, &error)) << error;
         // The settings stay as read, so the file still matches its sweep and only the window
         // disagrees with them.
         parsed.point.window_ticks += 10;
         std::ofstream(r + point, std::ios::binary)
             << FormatPointFile(parsed.settings, parsed.point, nullptr);
       },
       "a window that its settings do not give"},
      {"a point file made before the delay mends",
       [&](const std::string& r) {
         std::ofstream(r + point, std::ios::binary) << "quorlen point file 2\ncrc32 c3cbacfd\n";
       },
       "made before the per-link delays were mended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh, complete root, so what it spoils is the only thing wrong there.
    const std::string root = Sharded(2);
    c.spoil(root);
    const RunStatus merge = Quorlen("--merge", root);
    // A refused merge exits with 2, explains itself in exactly one line, and leaves no result
    // directory, so the point files must be judged before any result is written.
    EXPECT_EQ(merge.status, 2);
    EXPECT_EQ(std::count(merge.err.begin(), merge.err.end(), '\n'), 1) << merge.err;
    EXPECT_NE(merge.err.find(c.problem), std::string::npos) << merge.err;
    EXPECT_FALSE(fs::exists(root + "/10node_design")) << "result files were written";
  }
}

// A listed load's point is the full sweep's point at that load, so a list is
// a part of the sweep: its files hold those rows only, in the list's order,
// and its shards merge to the files of one run of the list.
TEST_F(ParallelSweepTest, ListedLoadsAreTheFullSweepsPoints) {
  // Repeats the settings of kSweep without --max-load, which the list replaces. The two must be
  // changed together, or the points compared below would come from different runs.
  const std::string listed = " --rng philox --seed 41 --ticks 30000 --warmup 6000 --trials 2";
  const std::string root = MakeTempDir();
  ASSERT_EQ(Quorlen(listed + " --loads 1,3,4 --jobs 2", root).status, 0);
  // Load 4 is the fifth load of the full sweep but the third of the list, so equal results show
  // that a point's random stream does not depend on its position among the loads.
  for (const char* name : {"t001_l0001.point", "t002_l0004.point"}) {
    ParsedPointFile a;
    ParsedPointFile b;
    std::string error;
    ASSERT_TRUE(ParsePointFile(ReadFile(*reference_ + "/points/1500/" + name), &a, &error));
    ASSERT_TRUE(ParsePointFile(ReadFile(root + "/points/1500/" + name), &b, &error));
    EXPECT_EQ(ComparableResultText(a.point, nullptr), ComparableResultText(b.point, nullptr))
        << name;
  }
  EXPECT_FALSE(fs::exists(root + "/points/1500/t001_l0002.point"));
  const std::string table = ReadFile(root + "/10node_design/1500/throughput.txt");
  const std::string full = ReadFile(*reference_ + "/10node_design/1500/throughput.txt");
  std::vector<std::string> rows;  // the header, then loads 0 to 4
  // Cuts the table after each newline and keeps the newline in the row, so that rows can be joined
  // again into the exact text of a file.
  for (size_t at = 0, next; (next = full.find('\n', at)) != std::string::npos; at = next + 1) {
    rows.push_back(full.substr(at, next + 1 - at));
  }
  ASSERT_EQ(rows.size(), 6u);
  // Load L is in rows[L + 1], after the header, so loads 1, 3 and 4 are rows 2, 4 and 5. The size
  // check above keeps these indices in range.
  EXPECT_EQ(table, rows[0] + rows[2] + rows[4] + rows[5]);

  const std::string sharded = MakeTempDir();
  for (const char* shard : {"1/2", "2/2"}) {
    ASSERT_EQ(Quorlen(listed + " --loads 1,3,4 --shard " + shard, sharded).status, 0);
  }
  // The merge is given only the root, so it has to learn the list of loads from the point files.
  ASSERT_EQ(Quorlen("--merge", sharded).status, 0);
  ExpectSameResultFiles(root, sharded);

  // The plain list is the sweep of --max-load.
  const std::string plain = MakeTempDir();
  // From 0 to 4 in steps of 1, the same five loads as --max-load 4.
  ASSERT_EQ(Quorlen(listed + " --loads 0:4:1", plain).status, 0);
  ExpectSameResultFiles(*reference_, plain);
}

}  // namespace
}  // namespace quorlen
