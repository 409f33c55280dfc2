// Runs of the real binary with and without the fast-forward over quiet ticks
// must write the same 43 files, byte for byte, for every RTS threshold and
// payload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::CatalogueNames;
using testing_support::MakeTempDir;
using testing_support::ReadFile;

struct Case {
  const char* name;
  int seed;
  int max_load;  // the sweep visits every load from 0 to this, in Mbit/s
  int ticks;
  std::string scenario;               // further options
  std::vector<std::string> payloads;  // the directories the run writes
  int pairs = 5;                      // as the scenario gives it
};

int RunSweep(const Case& c, const std::string& root, bool plain) {
  std::vector<std::string> args = testing_support::Words(
      "--seed " + std::to_string(c.seed) + " --ticks " + std::to_string(c.ticks) + " --warmup " +
      std::to_string(c.ticks / 5) + " --trials 1 --max-load " + std::to_string(c.max_load) + " " +
      c.scenario);
  args.insert(args.end(), {"--out", root});
  if (plain) args.push_back("--plain-ticks");
  return testing_support::RunQuorlen(args, {.stdout_to = testing_support::StdoutTo::DISCARDED})
      .status;
}

// result.txt ends with the wall-clock run time, which may differ.
std::string WithoutRunTime(const std::string& text) {
  return text.substr(0, text.rfind("simulation run time : "));
}

const std::vector<std::string> k1500 = {"1500"};

// Each case is a test of its own, so that they run side by side.
const Case kCases[] = {
    // Low, middle and saturated loads.
    {"Seed5", 5, 35, 100000, "", k1500},
    {"Seed77", 77, 35, 100000, "", k1500},
    {"Seed2026", 2026, 35, 100000, "", k1500},
    // Every DATA frame on RTS/CTS: low loads for long, up to the middle,
    // and up to saturation.
    {"RtsCtsLowLoads", 7, 2, 400000, "--rts-threshold 0", k1500},
    {"RtsCtsToMiddleLoads", 8, 15, 150000, "--rts-threshold 0", k1500},
    {"RtsCtsToSaturation", 9, 35, 80000, "--rts-threshold 0", k1500},
    // Other payloads, with basic access and with RTS/CTS.
    {"Payloads", 10, 25, 50000, "--payload 29,64,500,2304", {"29", "64", "500", "2304"}},
    {"RtsCtsPayloads", 11, 25, 50000, "--rts-threshold 0 --payload 29,2304", {"29", "2304"}},
    // Other lines: hidden senders both ways, a dense long line, receivers
    // that keep each other busy, a slow rate with a small window and no
    // retries, and the longest line.
    {"BothWaysOffTheLine", 12, 12, 100000, "--pairs 3 --flows both --partner-distance 30", k1500,
     3},
    {"DenseLine", 13, 6, 60000, "--pairs 16 --pair-distance 5", k1500, 16},
    {"BusyReceivers", 14, 20, 80000, "--pair-distance 20", k1500},
    {"SlowSmallWindow", 15, 6, 100000,
     "--pairs 2 --data-rate 6 --cw-min 3 --cw-max 7 --retry-limit 0", k1500, 2},
    {"LongestLine", 16, 4, 40000, "--pairs 32 --range 60 --interference-range 90", k1500, 32},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << "--seed " << c.seed << " --max-load " << c.max_load << " --ticks " << c.ticks << " "
      << c.scenario;
}

class FastForwardFiles : public testing::TestWithParam<Case> {};

TEST_P(FastForwardFiles, SameFilesAsFullPasses) {
  const Case& c = GetParam();
  const std::string fast = MakeTempDir();
  const std::string design = "/" + std::to_string(2 * c.pairs) + "node_design/";
  const std::string plain = MakeTempDir();
  ASSERT_EQ(RunSweep(c, fast, false), 0);
  ASSERT_EQ(RunSweep(c, plain, true), 0);
  for (const std::string& payload : c.payloads) {
    for (const std::string& name : CatalogueNames()) {
      const std::string suffix = design + payload + "/" + name;
      std::string a = ReadFile(fast + suffix);
      std::string b = ReadFile(plain + suffix);
      if (name == "result.txt") {
        a = WithoutRunTime(a);
        b = WithoutRunTime(b);
      }
      EXPECT_FALSE(a.empty() && name == "throughput.txt") << payload << " not written";
      EXPECT_TRUE(a == b) << payload << "/" << name << " differs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FastForwardFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlen
