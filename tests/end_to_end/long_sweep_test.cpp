// End to end: what a run records about itself in run.json as it goes, and
// what that costs a long sweep.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "sweep/run_outputs.h"
#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFile;

// The run's standard error, or its failure: empty when it exited 0.
std::string RunQuorlen(const std::vector<std::string>& wrapper, const std::string& options,
                       const std::string& root) {
  const testing_support::RunResult run = testing_support::RunQuorlen(
      testing_support::Words(options, {"--out", root}),
      {.stdout_to = testing_support::StdoutTo::DISCARDED, .wrapper = wrapper});
  return run.status == 0 ? "" : "status " + std::to_string(run.status) + ": " + run.err;
}

// run.json lists every point so far; rewritten after each one, a sweep of
// 1000 loads and 10 trials took 145 s for under a second of simulation. It
// is written when the pass starts, at the end, and in between at most every
// few seconds: here, with 600 points, a handful of times at most, not 600.
TEST(LongSweepTest, RunJsonIsNotRewrittenAfterEveryPoint) {
  const std::string work = MakeTempDir();
  const std::string root = work + "/result";
  const std::string dir = root + "/10node_design/1500";
  ASSERT_TRUE(std::filesystem::create_directories(dir));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunQuorlen({}, "--seed 2 --ticks 1000 --warmup 100 --max-load 299 --trials 2", root),
            "");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int writes = 0;
  alignas(inotify_event) char buffer[1 << 16];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      writes += (event->mask & IN_MOVED_TO) != 0 && std::string(event->name) == "run.json";
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  // The start, the end, and one per interval the run lasted (a slow machine
  // may take longer than the interval).
  EXPECT_GE(writes, 2);
  const double interval = static_cast<double>(RunOutputs::kRunJsonInterval.count());
  EXPECT_LE(writes, 3 + static_cast<int>(seconds / interval)) << seconds << " s";
  const nlohmann::json doc = nlohmann::json::parse(ReadFile(dir + "/run.json"));
  EXPECT_EQ(doc["points"].size(), 600u);
  EXPECT_EQ(doc["complete"], true);
}

// `--jobs 0` started one worker per core of the machine whatever CPUs the
// run was given (taskset, a batch system's allocation); run.json said
// "cores": 16 with two allowed.
TEST(LongSweepTest, JobsZeroUsesTheCpusTheRunMayUseAndRunJsonSaysSo) {
  if (std::system("command -v taskset >/dev/null") != 0) GTEST_SKIP() << "no taskset";
  const std::string root = MakeTempDir() + "/result";
  ASSERT_EQ(RunQuorlen({"taskset", "-c", "0"},
                       "--seed 2 --ticks 1000 --warmup 100 --max-load 3 --rng philox --jobs 0",
                       root),
            "");
  const nlohmann::json doc = nlohmann::json::parse(ReadFile(root + "/10node_design/1500/run.json"));
  EXPECT_EQ(doc["cores"], 1);
  EXPECT_EQ(doc["workers"], 1);
  const std::string other = MakeTempDir() + "/result";
  ASSERT_EQ(RunQuorlen({}, "--seed 2 --ticks 1000 --warmup 100 --max-load 3 --rng philox --jobs 3",
                       other),
            "");
  EXPECT_EQ(nlohmann::json::parse(ReadFile(other + "/10node_design/1500/run.json"))["workers"], 3);
}

}  // namespace
}  // namespace quorlen
