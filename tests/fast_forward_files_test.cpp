// Runs of the real binary with and without the fast-forward over quiet ticks
// must write the same 43 files, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::CatalogueNames;
using testing_support::MakeTempDir;
using testing_support::ReadFile;

// Every load from 0 to 35 Mbit/s: low, middle and saturated loads.
int RunSweep(int seed, const std::string& root, bool plain) {
  const std::string command = std::string(QUORLEN_BINARY) + " --seed " + std::to_string(seed) +
                              " --ticks 100000 --warmup 20000 --trials 1 --out '" + root + "'" +
                              (plain ? " --plain-ticks" : "") + " > /dev/null";
  return std::system(command.c_str());
}

// result.txt ends with the wall-clock run time, which may differ.
std::string WithoutRunTime(const std::string& text) {
  return text.substr(0, text.rfind("simulation run time : "));
}

TEST(FastForwardFiles, SameFilesAsFullPassesForSeveralSeeds) {
  for (int seed : {5, 77, 2026}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::string fast = MakeTempDir();
    const std::string plain = MakeTempDir();
    ASSERT_EQ(RunSweep(seed, fast, false), 0);
    ASSERT_EQ(RunSweep(seed, plain, true), 0);
    for (const std::string& name : CatalogueNames()) {
      const std::string suffix = "/10node_design/1500/" + name;
      std::string a = ReadFile(fast + suffix);
      std::string b = ReadFile(plain + suffix);
      if (name == "result.txt") {
        a = WithoutRunTime(a);
        b = WithoutRunTime(b);
      }
      EXPECT_TRUE(a == b) << name << " differs";
    }
  }
}

}  // namespace
}  // namespace quorlen
