// Runs of the real binary with and without the fast-forward over quiet ticks
// must write the same 43 files, byte for byte, for every RTS threshold and
// payload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::CatalogueNames;
using testing_support::MakeTempDir;
using testing_support::ReadFile;

struct Case {
  int seed;
  int max_load;  // the sweep visits every load from 0 to this, in Mbit/s
  int ticks;
  std::string scenario;               // further options
  std::vector<std::string> payloads;  // the directories the run writes
};

int RunSweep(const Case& c, const std::string& root, bool plain) {
  const std::string command = std::string(QUORLEN_BINARY) + " --seed " + std::to_string(c.seed) +
                              " --ticks " + std::to_string(c.ticks) + " --warmup " +
                              std::to_string(c.ticks / 5) + " --trials 1 --max-load " +
                              std::to_string(c.max_load) + " " + c.scenario + " --out '" + root +
                              "'" + (plain ? " --plain-ticks" : "") + " > /dev/null";
  return std::system(command.c_str());
}

// result.txt ends with the wall-clock run time, which may differ.
std::string WithoutRunTime(const std::string& text) {
  return text.substr(0, text.rfind("simulation run time : "));
}

TEST(FastForwardFiles, SameFilesAsFullPasses) {
  const std::vector<std::string> k1500 = {"1500"};
  const Case cases[] = {
      // Low, middle and saturated loads.
      {5, 35, 100000, "", k1500},
      {77, 35, 100000, "", k1500},
      {2026, 35, 100000, "", k1500},
      // Every DATA frame on RTS/CTS: low loads for long, up to the middle,
      // and up to saturation.
      {7, 2, 500000, "--rts-threshold 0", k1500},
      {8, 15, 200000, "--rts-threshold 0", k1500},
      {9, 35, 100000, "--rts-threshold 0", k1500},
      // Other payloads, with basic access and with RTS/CTS.
      {10, 35, 50000, "--payload 29,64,500,2304", {"29", "64", "500", "2304"}},
      {11, 35, 50000, "--rts-threshold 0 --payload 29,2304", {"29", "2304"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "seed " << c.seed << " --max-load " << c.max_load << " " << c.scenario);
    const std::string fast = MakeTempDir();
    const std::string plain = MakeTempDir();
    ASSERT_EQ(RunSweep(c, fast, false), 0);
    ASSERT_EQ(RunSweep(c, plain, true), 0);
    for (const std::string& payload : c.payloads) {
      for (const std::string& name : CatalogueNames()) {
        const std::string suffix = "/10node_design/" + payload + "/" + name;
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
}

}  // namespace
}  // namespace quorlen
