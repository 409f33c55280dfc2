// The output pinned: a few short seeded runs, and the SHA-256 of every result
// file they write and of their standard output, against the digests kept in
// fingerprint.txt beside this file. The other tests compare two ways of
// getting the same result (fast path and full passes, a pool and one worker,
// shards and their merge); a change that moves both alike passes them all,
// but not this one.
//
// A change that alters the output on purpose regenerates the digests:
//   QUORLEN_UPDATE_FINGERPRINT=1 ctest --test-dir build -R Fingerprint
// and commits fingerprint.txt with it, saying in the message why the output
// changed.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "run_binary.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::SplitLines;

// Each run takes well under a second. The window is short, the loads reach
// saturation, two trials give the averages something to average.
struct FingerprintRun {
  const char* name;
  const char* options;
  // A pool prints its points as they end, with their wall times.
  bool pinned_stdout = true;
  // The arguments of `quorlen topology` that make the run's topology file,
  // given to it as --topology; empty for a line.
  const char* topology = "";
};
const FingerprintRun kRuns[] = {
    {"default", "--seed 21 --ticks 200000 --warmup 50000 --trials 2 --max-load 12"},
    {"rts_cts",
     "--seed 22 --ticks 200000 --warmup 50000 --trials 2 --max-load 12 --rts-threshold 0"},
    {"payloads",
     "--seed 23 --ticks 100000 --warmup 20000 --trials 1 --max-load 12 --payload 64,500,2304"},
    {"both_ways",
     "--seed 24 --ticks 200000 --warmup 50000 --trials 2 --max-load 8 --flows both "
     "--partner-distance 30"},
    {"sixteen_pairs",
     "--seed 25 --ticks 100000 --warmup 20000 --trials 1 --max-load 4 --pairs 16 --pair-distance "
     "20"},
    {"philox_pool",
     "--seed 26 --ticks 200000 --warmup 50000 --trials 2 --max-load 12 --rng philox --jobs 3",
     false},
    // Relays on a chain of five nodes, its file made by the topology command.
    {"chain_topology", "--seed 27 --ticks 200000 --warmup 50000 --trials 2 --max-load 6", true,
     "chain --nodes 5"},
};

// The lines that hold the wall-clock time of the run.
bool IsTimeLine(const std::string& line) {
  return line.find("simulation run time : ") != std::string::npos ||
         line.find("elapsed time") != std::string::npos ||
         line.find("ramaining time") != std::string::npos;
}

std::string WithoutTimeLines(const std::string& text) {
  std::string kept;
  for (const std::string& line : SplitLines(text)) {
    if (!IsTimeLine(line)) kept += line + "\n";
  }
  return kept;
}

std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr), 1);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int k = 0; k < size; ++k) {
    hex += kHex[digest[k] >> 4];
    hex += kHex[digest[k] & 15];
  }
  return hex;
}

// The files a run writes from its results alone: the 43 result files of a
// line, and the tables (summary.csv, points.csv, headline.csv, network.csv of
// a topology). run.json, report.html, the figures and the point files hold
// times or paths of the run.
bool IsPinned(const fs::path& relative) {
  return relative.extension() == ".txt" || relative.extension() == ".csv";
}

// "RUN PATH" -> digest, for every pinned file of the runs and the standard
// output of those run in turn ("RUN stdout"). The runs write into a relative root so that the
// paths they print are the same at every run of the test.
std::map<std::string, std::string> Fingerprint() {
  std::map<std::string, std::string> digests;
  for (const FingerprintRun& run : kRuns) {
    SCOPED_TRACE(run.name);
    const std::string work = MakeTempDir();
    std::vector<std::string> options = testing_support::Words(run.options, {"--out", "result"});
    if (*run.topology != '\0') {
      const RunResult made = testing_support::RunQuorlen(
          testing_support::Words(std::string("topology ") + run.topology, {"--out", "net.txt"}),
          {.cwd = work});
      EXPECT_EQ(made.status, 0) << made.err;
      digests[std::string(run.name) + " net.txt"] = Sha256(ReadFile(work + "/net.txt"));
      options.push_back("--topology");
      options.push_back("net.txt");
    }
    const RunResult result = testing_support::RunQuorlen(options, {.cwd = work});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    if (run.pinned_stdout) {
      digests[std::string(run.name) + " stdout"] = Sha256(WithoutTimeLines(result.out));
    }
    const fs::path root = fs::path(work) / "result";
    size_t files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      const fs::path relative = fs::relative(e.path(), root);
      if (!e.is_regular_file() || *relative.begin() == "points" || !IsPinned(relative)) continue;
      digests[std::string(run.name) + " " + relative.string()] =
          Sha256(WithoutTimeLines(ReadFile(e.path().string())));
      ++files;
    }
    EXPECT_GE(files, *run.topology != '\0' ? 3u : 45u);
  }
  return digests;
}

std::map<std::string, std::string> ReadFingerprint(const std::string& text) {
  std::map<std::string, std::string> digests;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string::size_type at = line.rfind(' ');
    digests[line.substr(0, at)] = line.substr(at + 1);
  }
  return digests;
}

constexpr char kHeading[] =
    "# SHA-256 of every result file, every table (.csv) and the standard output (but a\n"
    "# pool's) of the runs in fingerprint_test.cpp, their wall-clock lines left out. After a\n"
    "# change that alters the output on purpose:\n"
    "#   QUORLEN_UPDATE_FINGERPRINT=1 ctest --test-dir build -R Fingerprint\n"
    "# and commit this file with the change, saying in the message why the output changed.\n";

TEST(FingerprintTest, EveryResultFileOfTheSeededRunsIsAsPinned) {
  const std::map<std::string, std::string> got = Fingerprint();
  if (std::getenv("QUORLEN_UPDATE_FINGERPRINT") != nullptr) {
    std::ofstream out(QUORLEN_FINGERPRINT_FILE, std::ios::binary | std::ios::trunc);
    out << kHeading;
    for (const auto& [file, digest] : got) out << file << " " << digest << "\n";
    ASSERT_TRUE(out.flush()) << "cannot write " << QUORLEN_FINGERPRINT_FILE;
    GTEST_SKIP() << "written anew: " << QUORLEN_FINGERPRINT_FILE;
  }
  const std::map<std::string, std::string> pinned =
      ReadFingerprint(ReadFile(QUORLEN_FINGERPRINT_FILE));
  ASSERT_FALSE(pinned.empty()) << "no digests in " << QUORLEN_FINGERPRINT_FILE;
  std::vector<std::string> differ;
  for (const auto& [file, digest] : pinned) {
    const auto it = got.find(file);
    if (it == got.end()) {
      differ.push_back(file + ": not written");
    } else if (it->second != digest) {
      differ.push_back(file + ": other bytes");
    }
  }
  for (const auto& [file, digest] : got) {
    if (pinned.count(file) == 0) differ.push_back(file + ": not pinned");
  }
  EXPECT_EQ(differ, std::vector<std::string>{})
      << "if the change is meant, regenerate the digests (see " << QUORLEN_FINGERPRINT_FILE << ")";
}

}  // namespace
}  // namespace quorlen
