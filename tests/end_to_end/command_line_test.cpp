// The real binary on bad input, --help, --version and short runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;

// Payload sizes 100, 200, ... in bytes, `count` of them, as a list.
std::string SizeList(int32_t count) {
  std::string list;
  // The comma goes before each size but the first, so SizeList(3) is "100,200,300" and a count of
  // 0 gives an empty string. The table below asks for one entry too many: SizeList(17) ends at
  // 1700, and its sizes are increasing and inside the payload range, so the count is the one thing
  // wrong with it.
  for (int32_t k = 1; k <= count; ++k) list += (list.empty() ? "" : ",") + std::to_string(100 * k);
  return list;
}
// The real binary.

using testing_support::RunResult;

// A file that cannot be opened reads as an empty string, not as an error. Two missing files would
// therefore compare equal, which is why the payload test also expects the files to exist.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh directory of the test's own.
class TempDir {
 public:
  // The directory is made when the object is constructed, so each TempDir has its own. The class
  // does not remove it at the end of its scope.
  TempDir() : path_(testing_support::MakeTempDir()) {}
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs quorlen with `args` in the working directory `cwd`; its streams are
// captured elsewhere, so that `cwd` shows only what quorlen made.
RunResult RunQuorlen(const std::vector<std::string>& args, const fs::path& cwd) {
  // The qualified name picks the helper; the bare name would find this wrapper. A relative --out
  // such as "res" ends up below `cwd`, so tests can look for the results under their own
  // directory.
  return testing_support::RunQuorlen(args, {.cwd = cwd.string()});
}

// One rejected command line and the two pieces of the error message that identify it. The rest of
// the wording is left open, so messages can be extended without touching the table.
struct BadInput {
  std::vector<std::string> args;
  // Compared right after "quorlen: ", so it may hold more than the option's name: the row for
  // "12\n" also pins down that the newline is shown escaped, which keeps the message on one line.
  std::string option;   // named at the start of the message
  std::string problem;  // what the message says is wrong
};

// Many rows sit just past a limit, so a changed limit shows up here. The arrival rows follow from
// one tick being 1 µs: at 1500 bytes a packet is 12000 bits, so 32 flows at 376 Mbit/s bring 32 x
// 376 / 12000 = 1.003 packets per tick, while 375 would give exactly 1. At payload 29 (232 bits)
// the five default flows pass 1 at 47: 5 x 47 / 232 = 1.013. The 128 cases are 8 thresholds x 2
// ranges x 8 pair counts; the message names the list at which the product passes 64, not the last
// one typed.
const std::vector<BadInput> kBadInputs = {
    {{"--bogus"}, "--bogus", "unknown option"},
    {{"--bogus=3"}, "--bogus", "unknown option"},
    {{"-x"}, "-x", "unknown option"},
    {{"--t", "5"}, "--t", "unknown option"},  // no abbreviations, ambiguous or not
    {{"--tick", "1000"}, "--tick", "unknown option"},
    {{"--help=1"}, "--help", "takes no value"},
    {{"--seed"}, "--seed", "missing value"},
    {{"--out"}, "--out", "missing value"},
    {{"--seed", "abc"}, "--seed", "not a whole number"},
    {{"--seed", "3.5"}, "--seed", "not a whole number"},
    {{"--ticks", "10x"}, "--ticks", "not a whole number"},
    {{"--ticks=10x"}, "--ticks", "not a whole number"},
    {{"--ticks="}, "--ticks", "not a whole number"},
    {{"--ticks", " 10"}, "--ticks", "not a whole number"},
    {{"--seed", "0"}, "--seed", "out of range"},
    {{"--seed", "2147483647"}, "--seed", "out of range"},
    {{"--seed", "-1"}, "--seed", "out of range"},
    {{"--seed", "99999999999999999999"}, "--seed", "out of range"},
    {{"--ticks", "0"}, "--ticks", "out of range"},
    {{"--ticks", "4000000010"}, "--ticks", "out of range"},
    {{"--ticks", "15"}, "--ticks", "not a multiple of 10"},
    {{"--warmup", "4000000001"}, "--warmup", "out of range"},
    {{"--ticks", "1000", "--warmup", "1000"}, "--warmup", "not below"},
    {{"--warmup", "10000001", "--ticks", "10000000"}, "--warmup", "not below"},
    {{"--ticks", "1000"}, "--warmup", "not below"},  // the default warmup is 10000000
    {{"--trials", "0"}, "--trials", "out of range"},
    {{"--trials", "101"}, "--trials", "out of range"},
    {{"--max-load", "1001"}, "--max-load", "out of range"},
    {{"--max-load", "-1"}, "--max-load", "out of range"},
    {{"--out", ""}, "--out", "empty"},
    {{"--rts-threshold", "-1"}, "--rts-threshold", "out of range"},
    {{"--rts-threshold", "100001"}, "--rts-threshold", "out of range"},
    {{"--rts-threshold", "x"}, "--rts-threshold", "not a whole number"},
    {{"--rts-threshold"}, "--rts-threshold", "missing value"},
    {{"--payload", "28"}, "--payload", "out of range"},
    {{"--payload", "2305"}, "--payload", "out of range"},
    {{"--payload", "500,2305"}, "--payload", "2305 is out of range"},
    {{"--payload", "1500,1000"}, "--payload", "strictly increasing"},
    {{"--payload", "1500,1500"}, "--payload", "strictly increasing"},
    {{"--payload", "1500,"}, "--payload", "empty size"},
    {{"--payload", ",1500"}, "--payload", "empty size"},
    {{"--payload", "500,,1500"}, "--payload", "empty size"},
    {{"--payload="}, "--payload", "empty size"},
    {{"--payload", "500;1500"}, "--payload", "not a whole number"},
    {{"--payload", " 500"}, "--payload", "not a whole number"},
    {{"--payload", SizeList(17)}, "--payload", "more than 16 sizes"},
    {{"extra"}, "'extra'", "unexpected argument"},
    {{"--seed", "3", "extra"}, "'extra'", "unexpected argument"},
    {{""}, "''", "unexpected argument"},  // quoted, so that it shows
    {{"--help", "stray"}, "'stray'", "unexpected argument"},
    {{"--version", "--seed", "x"}, "--seed", "not a whole number"},
    {{"--seed", "12\n"}, "--seed: '12\\n'", "not a whole number"},
    // Regression: the unknown short option used to be reported under the name
    // of the argument before it.
    {{"--plain-ticks", "-xy"}, "-x", "unknown option"},
    {{"--rng", "mt19937"}, "--rng", "not ran1 or philox"},
    {{"--jobs", "-1"}, "--jobs", "out of range"},
    {{"--jobs", "1025"}, "--jobs", "out of range"},
    {{"--jobs", "2"}, "--jobs", "needs --rng philox"},  // ran1 is one sequence
    {{"--jobs", "0"}, "--jobs", "needs --rng philox"},
    {{"--rng", "philox", "--seed", "1", "--shard", "0/4"}, "--shard", "out of range"},
    {{"--rng", "philox", "--seed", "1", "--shard", "5/4"}, "--shard", "K is above N"},
    {{"--rng", "philox", "--seed", "1", "--shard", "4"}, "--shard", "not of the form K/N"},
    {{"--rng", "philox", "--seed", "1", "--shard", "a/b"}, "--shard", "not a whole number"},
    {{"--rng", "philox", "--seed", "1", "--shard", "1/100001"}, "--shard", "out of range"},
    {{"--rng", "philox", "--shard", "1/4"}, "--shard", "needs --seed"},
    {{"--seed", "1", "--shard", "1/4"}, "--shard", "needs --rng philox"},
    {{"--merge", "--seed", "3"}, "--merge", "only --out"},
    {{"--merge", "--pairs", "3"}, "--merge", "only --out"},
    {{"--trails", "3"}, "--trails", "unknown option; did you mean --trials?"},
    {{"--pairs", "0"}, "--pairs", "out of range (1 to 32)"},
    {{"--pairs", "33"}, "--pairs", "out of range (1 to 32)"},
    {{"--pairs", "x"}, "--pairs", "not a whole number"},
    {{"--pair-distance", "0"}, "--pair-distance", "out of range (1 to 10000)"},
    {{"--pair-distance", "10001"}, "--pair-distance", "out of range"},
    {{"--partner-distance", "41"}, "--partner-distance", "above the range (40)"},
    {{"--range", "0"}, "--range", "out of range (1 to 10000)"},
    {{"--interference-range", "39"}, "--interference-range", "39 is below the range (40)"},
    {{"--interference-range", "50", "--range", "60"}, "--interference-range", "below the range"},
    {{"--flows", "one"}, "--flows", "'one' is not pairs or both"},
    {{"--cw-min", "0"}, "--cw-min", "out of range (1 to 1023)"},
    {{"--cw-min", "64", "--cw-max", "32"}, "--cw-min", "64 is above --cw-max (32)"},
    {{"--cw-max", "1024"}, "--cw-max", "out of range (1 to 1023)"},
    {{"--retry-limit", "32"}, "--retry-limit", "out of range (0 to 31)"},
    {{"--retry-limit", "-1"}, "--retry-limit", "out of range"},
    {{"--data-rate", "11"}, "--data-rate", "11 is not one of 6, 9, 12, 18, 24, 36, 48 or 54"},
    {{"--data-rate", "99999999999999999999"}, "--data-rate", "is not one of"},
    {{"--data-rate", "54M"}, "--data-rate", "not a whole number"},
    // More than one arrival per tick on the whole line.
    {{"--pairs", "32", "--max-load", "400"}, "--max-load", "more than one packet per tick"},
    {{"--pairs", "32", "--max-load", "376"}, "--max-load", "more than one packet per tick"},
    {{"--pairs", "32", "--flows", "both", "--max-load", "200"}, "--max-load", "on each of 64"},
    {{"--payload", "29", "--max-load", "1000"}, "--max-load", "at payload 29"},
    {{"--payload", "29,1500", "--max-load", "47"}, "--max-load", "at payload 29"},
    {{"--loads", "3,2"}, "--loads", "not above 3"},
    {{"--loads", "5,5"}, "--loads", "not above 5"},
    {{"--loads", "0,1001"}, "--loads", "out of range"},
    {{"--loads", "1,,2"}, "--loads", "empty load"},
    {{"--loads", "a"}, "--loads", "not a whole number"},
    {{"--loads", "1:0:1"}, "--loads", "A is above B"},
    {{"--loads", "0:10:0"}, "--loads", "at least 1"},
    {{"--loads", "0:10"}, "--loads", "not of the form A:B:S"},
    {{"--loads", "0:10:1:1"}, "--loads", "not of the form A:B:S"},
    {{"--loads", "0:-1:1"}, "--loads", "out of range"},
    {{"--loads", "0,10", "--max-load", "10"}, "--loads", "cannot be given with --max-load"},
    {{"--max-load", "10", "--loads", "0,10"}, "--loads", "cannot be given with --max-load"},
    {{"--payload", "29", "--loads", "5,47"}, "--loads", "the highest load, 47"},
    // Lists of a study: each value checked, then every case as a single run.
    {{"--pairs", "3,3"}, "--pairs", "3 is given twice"},
    {{"--flows", "both,pairs,both"}, "--flows", "both is given twice"},
    {{"--pairs", "3,"}, "--pairs", "'3,' has an empty value"},
    {{"--pairs", "1,33"}, "--pairs", "33 is out of range"},
    {{"--data-rate", "6,11"}, "--data-rate", "11 is not one of"},
    {{"--rts-threshold", SizeList(65)}, "--rts-threshold", "more than 64 values"},
    {{"--rts-threshold", "0,1,2,3,4,5,6,7", "--range", "40,41", "--pairs", "1,2,3,4,5,6,7,8"},
     "--range",
     "the lists up to this one give 128 cases, more than 64"},
    {{"--range", "40,60", "--interference-range", "50"},
     "--interference-range",
     "in case range-60, 50 is below the range (60)"},
    {{"--pairs", "32", "--flows", "pairs,both", "--max-load", "200"},
     "--max-load",
     "in case flows-both, 200 Mbit/s on each of 64 flows"},
    {{"--cw-max", "32", "--cw-min", "15,64"}, "--cw-min", "in case cw-min-64, 64 is above"},
};

// Each row runs the binary once and checks the whole contract of a usage error: status 2, nothing
// on standard output, one message line, the help pointer and no files made.
TEST(CommandLineTest, BadInputExitsTwoWithOneLineAndThePointerToHelp) {
  for (const BadInput& bad : kBadInputs) {
    // All rows share the same assertions, so without the trace a failure would not tell which
    // arguments caused it.
    SCOPED_TRACE(testing::PrintToString(bad.args));
    // A new directory for each row keeps the emptiness check at the end from seeing what an
    // earlier row left behind.
    const TempDir dir;
    std::vector<std::string> args = {"--out", (dir.path() / "res").string()};
    // The row's arguments go last, so that an option without its value, such as a lone "--seed",
    // really ends the command line. The --out in front does not disturb the --merge rows, since
    // that is the one option --merge accepts.
    args.insert(args.end(), bad.args.begin(), bad.args.end());
    const RunResult run = RunQuorlen(args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const size_t line_end = run.err.find('\n');
    // This has to stop the test: with npos, `line_end + 1` would wrap to 0 and the checks below
    // would look at the wrong text. It also ends the loop, so later rows are not run after such a
    // failure.
    ASSERT_NE(line_end, std::string::npos) << run.err;
    const std::string line = run.err.substr(0, line_end);
    // rfind with position 0 can match at the start and nowhere else, which makes this a test for a
    // prefix.
    EXPECT_EQ(line.rfind("quorlen: " + bad.option, 0), 0u) << line;
    EXPECT_NE(line.find(bad.problem), std::string::npos) << line;
    // Comparing everything after the first line, not searching in it, makes a second error message
    // fail the test.
    EXPECT_EQ(run.err.substr(line_end + 1), kTryHelpLine + std::string("\n"));
    // Neither the chosen root nor the default one was created.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CommandLineTest, HelpAndVersionPrintToStandardOutput) {
  const TempDir dir;
  const RunResult help = RunQuorlen({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  // The expected text comes from the same function the options code offers, so this checks that
  // the binary prints it whole and to the right stream, not what it says. The version constant
  // below has no newline of its own, hence the one added there.
  EXPECT_EQ(help.out, UsageText());
  EXPECT_EQ(help.err, "");
  const RunResult version = RunQuorlen({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(kVersionLine) + "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The warmup has to be given along with so few ticks, because it must stay below them and its
// default is far larger. The relative "res" makes the printed paths the same whichever directory
// the run starts in.
const std::vector<std::string> kShortRun = {"--seed",   "3",   "--ticks",    "1000",
                                            "--warmup", "100", "--max-load", "1",
                                            "--trials", "1",   "--out",      "res"};

// Newlines are dropped and blank lines kept. A newline at the end adds no empty last line, and
// empty text gives an empty list, so sizes can be compared as line counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CommandLineTest, ShortRunPrintsTheSeedAndNineMarksPerLoadPoint) {
  const TempDir dir;
  const RunResult run = RunQuorlen(kShortRun, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Counting whole lines, not searching the text, also catches a seed that is printed twice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "seed = 3"), 1);
  std::vector<std::string> bars;
  for (const std::string& line : lines) {
    // The two spaces and the bar at the start of the line tell progress bars from the other
    // output.
    if (line.rfind("  |", 0) == 0) bars.push_back(line);
  }
  // Load points 0 and 1 Mbit/s of the one trial.
  EXPECT_EQ(bars, (std::vector<std::string>{"  |=========|", "  |=========|"}));
  // The directory name comes from the defaults: five pairs make 10 nodes, and the payload is 1500
  // bytes.
  EXPECT_TRUE(fs::is_directory(dir.path() / "res/10node_design/1500/fig"));
  EXPECT_FALSE(fs::exists(dir.path() / "result"));
}

// Everything but the wall-clock lines depends on the seed alone.
TEST(CommandLineTest, SameSeedGivesTheSameOutput) {
  // Drops the lines that depend on the clock. The prefixes must match the program's output letter
  // for letter, leading space included; if one no longer matches, timings enter the comparison and
  // equal runs can differ.
  auto without_times = [](const std::string& text) {
    std::vector<std::string> kept;
    for (const std::string& line : Lines(text)) {
      if (line.rfind(" elapsed time", 0) == 0 || line.rfind("ramaining time", 0) == 0 ||
          line.rfind("simulation run time", 0) == 0) {
        continue;
      }
      kept.push_back(line);
    }
    return kept;
  };
  // Separate directories keep the second run from meeting the files of the first.
  const TempDir first_dir;
  const TempDir second_dir;
  const RunResult first = RunQuorlen(kShortRun, first_dir.path());
  const RunResult second = RunQuorlen(kShortRun, second_dir.path());
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  const std::vector<std::string> kept = without_times(first.out);
  EXPECT_EQ(kept, without_times(second.out));
  // Two empty outputs would also be equal, so this makes sure there was something to compare.
  EXPECT_GT(kept.size(), 20u);
}

// The lines from the one that names `payload_dir` on, without the wall-clock
// lines: what one payload pass printed.
std::vector<std::string> PassOutput(const std::string& out, const std::string& payload_dir) {
  std::vector<std::string> kept;
  // Once set it stays set, so the result runs to the end of the output and not to the next
  // payload. To isolate a single pass, name the last one: with "500,1500" asking for 1500 drops
  // the 500 pass, while asking for 500 would return both.
  bool in_pass = false;
  for (const std::string& line : Lines(out)) {
    // Updated before the test below, so the line naming the directory is itself kept. The whole
    // line must equal `payload_dir`; if none does, the result is empty.
    in_pass = in_pass || line == payload_dir;
    if (!in_pass || line.rfind(" elapsed time", 0) == 0 || line.rfind("ramaining time", 0) == 0 ||
        line.rfind("simulation run time", 0) == 0) {
      continue;
    }
    kept.push_back(line);
  }
  return kept;
}

// result.txt ends with the wall-clock run time, which may differ.
std::string FileWithoutRunTime(const fs::path& path) {
  const std::string text = ReadFile(path);
  // When the text has no such line, rfind returns npos and substr keeps the whole file. That lets
  // the same function serve all the result files, not just result.txt.
  return text.substr(0, text.rfind("simulation run time : "));
}

// `args` is taken by value, so the shared constant passed in is not changed and each test extends
// its own copy.
std::vector<std::string> WithArgs(std::vector<std::string> args,
                                  const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Seed and payload are left out for each test to add. A maximum load of 3 gives the load points 0
// to 3, measured over 20000 - 5000 = 15000 ticks.
const std::vector<std::string> kPayloadRun = {
    "--ticks", "20000", "--warmup", "5000", "--trials", "1", "--max-load", "3", "--out", "res"};

// Each payload gets a complete sweep of its own, seeded with the same value;
// the 1500 pass is the run that --payload 1500 alone does.
TEST(CommandLineTest, PayloadListRunsOneCompleteSweepPerSize) {
  const TempDir both_dir;
  const TempDir alone_dir;
  const RunResult both =
      RunQuorlen(WithArgs(kPayloadRun, {"--seed", "9", "--payload", "500,1500"}), both_dir.path());
  const RunResult alone =
      RunQuorlen(WithArgs(kPayloadRun, {"--seed", "9", "--payload", "1500"}), alone_dir.path());
  ASSERT_EQ(both.status, 0) << both.err;
  ASSERT_EQ(alone.status, 0) << alone.err;

  const std::vector<std::string> lines = Lines(both.out);
  // One seed line per pass: the second sweep is seeded afresh and does not go on from where the
  // first left the generator.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "seed = 9"), 2);
  // 1500 is the second pass of the list run, so equality here shows that the 500 sweep before it
  // left no state behind that changes the results. The relative output root keeps the directory
  // lines identical too.
  EXPECT_EQ(PassOutput(both.out, "res/10node_design/1500"),
            PassOutput(alone.out, "res/10node_design/1500"));

  const fs::path small = both_dir.path() / "res/10node_design/500";
  const fs::path large = both_dir.path() / "res/10node_design/1500";
  const fs::path single = alone_dir.path() / "res/10node_design/1500";
  EXPECT_TRUE(fs::is_directory(small / "fig"));
  EXPECT_TRUE(fs::is_directory(large / "fig"));
  for (const std::string& name : testing_support::CatalogueNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(small / name));
    EXPECT_TRUE(fs::is_regular_file(large / name));
    // The same comparison for the files as for standard output, made for each name in the
    // catalogue so that a difference is reported with its file.
    EXPECT_EQ(FileWithoutRunTime(large / name), FileWithoutRunTime(single / name));
    // The same rows and blocks in both passes: every load point was written.
    EXPECT_EQ(Lines(ReadFile(small / name)).size(), Lines(ReadFile(large / name)).size());
  }
  EXPECT_NE(ReadFile(small / "collision.txt").find("// packet_size = 500\n"), std::string::npos);
  // The record in the 500 directory holds the list as it was given, not just the size of its own
  // pass.
  EXPECT_NE(ReadFile(small / "run.json").find("\"payload\": \"500,1500\""), std::string::npos);
  // The header for payload 500 at the default 54 Mbit/s. 472 is 500 less the 28 of MH. A symbol
  // holds 4 x 54 = 216 bits, so the body takes (8 x 504 + 5 + 216) / 216 = 19 symbols after
  // truncation, PAY is 4 x 19 = 76, DAT is 76 + 28 = 104 and Ts is 104 + 78 = 182.
  EXPECT_NE(ReadFile(small / "result.txt")
                .find("// packet_size = 472\n// MH:28\n// PAY:76\n"
                      "// DAT:104\n// ACK:28\n// Ts:182\n"),
            std::string::npos);
}

// Without --seed the clock is read once, and both passes use its value.
TEST(CommandLineTest, PayloadPassesShareTheClockSeed) {
  const TempDir dir;
  // No --seed here, so the value can be learned only from what the run prints.
  const RunResult run = RunQuorlen(WithArgs(kPayloadRun, {"--payload", "64,500"}), dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> seeds;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("seed = ", 0) == 0) seeds.push_back(line);
  }
  // Must stop the test, as both elements are read below.
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_EQ(seeds[0], seeds[1]);
  const TempDir again;
  // "seed = " is 7 characters long, so substr(7) is the number alone. Running 500 by itself with
  // that number must reproduce the pass that came second after 64, which shows that the printed
  // seed is the one really used.
  const RunResult repeat = RunQuorlen(
      WithArgs(kPayloadRun, {"--seed", seeds[1].substr(7), "--payload", "500"}), again.path());
  ASSERT_EQ(repeat.status, 0) << repeat.err;
  EXPECT_EQ(FileWithoutRunTime(dir.path() / "res/10node_design/500/throughput.txt"),
            FileWithoutRunTime(again.path() / "res/10node_design/500/throughput.txt"));
}

// With every DATA frame on RTS/CTS the header says so and the flows carry
// traffic: before idle receivers waited for the complete RTS, none did.
TEST(CommandLineTest, RtsThresholdZeroIsPrintedAndCarriesTraffic) {
  const TempDir dir;
  // The measured window is 200000 - 50000 = 150000 ticks, ten times that of the payload runs, so
  // that each flow has time to deliver enough packets for the throughput check.
  const RunResult run =
      RunQuorlen({"--seed", "3", "--ticks", "200000", "--warmup", "50000", "--trials", "1",
                  "--max-load", "2", "--rts-threshold", "0", "--out", "res"},
                 dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path payload_dir = dir.path() / "res/10node_design/1500";
  // The newlines on both sides tie the match to a complete line; the comma in the run.json check
  // likewise ends the number, so a longer value starting with 0 cannot match.
  EXPECT_NE(ReadFile(payload_dir / "result.txt").find("\n// RTS threshold = 0\n"),
            std::string::npos);
  EXPECT_NE(ReadFile(payload_dir / "run.json").find("\"rts-threshold\": 0,"), std::string::npos);
  const std::vector<std::string> rows = Lines(ReadFile(payload_dir / "throughput.txt"));
  ASSERT_EQ(rows.size(), 4u);  // the heading and loads 0, 1 and 2 Mbit/s
  // The last row is the highest load, 2 Mbit/s. Its first field is the offered load, so the
  // throughput of flow k is field 1 + k.
  const std::vector<std::string> fields = testing_support::SplitFields(rows.back());
  for (int32_t flow = 0; flow < 5; ++flow) {
    SCOPED_TRACE(flow);
    // The bound is a quarter of the offered load: loose enough for a short random run, yet out of
    // reach for a flow that delivers nothing.
    EXPECT_GT(std::stod(fields[1 + flow]), 0.5);  // of 2 Mbit/s offered
  }
}

}  // namespace
}  // namespace quorlen
