// The result files: the catalogue, the run headers, and what happens when a
// file cannot be created or written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "output/tables/collision_report.h"
#include "output/tables/final_tables.h"
#include "output/tables/node_stat.h"
#include "output/tables/result_files.h"
#include "output/tables/result_record.h"
#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::CatalogueNames;
using testing_support::FileExists;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::SplitLines;

constexpr char kHyphens[] =
    "//-----------------------------------------------------------------------------\n";

TEST(ResultFilesTest, RunHeadersAndConsoleLinesAtPayload1500) {
  const std::string dir = MakeTempDir();
  WriterSim sim;
  fileopen(sim, dir);
  testing::internal::CaptureStdout();
  information(sim);
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fileclose(sim));

  EXPECT_EQ(console, "Ts:330\nTs/SLOTTIME:36.666667\nPACKET:252\nDIFS:34\nSIFS:16\nACK:28\n");
  EXPECT_EQ(ReadFile(dir + "/result.txt"),
            std::string(kHyphens) +
                "// DESIGN\n// trial = 2\n// IEEE 802.11a\n// POISSON\n"
                "// RTS threshold = 100000\n// Buffer size = 100000\n// Data rate = 54\n"
                "// Control rate = 24\n// Transmission renge = 40\n"
                "// Carrier sensing renge = 40\n// Distance of node = 30\n"
                "// simulation time = 40\n// trace time = 30\n// packet_size = 1472\n"
                "// MH:28\n// PAY:224\n// DAT:252\n// ACK:28\n// Ts:330\n// a = 0.763636\n" +
                kHyphens);
  EXPECT_EQ(ReadFile(dir + "/node_stat.txt"),
            std::string(kHyphens) +
                "// DESIGN\n// trial = 2\n// IEEE 802.11a  // POISSON\n"
                "// simulation time = 40\n// trace time = 30\n// Data rate = 54\n"
                "// Control rate = 24\n// packet_size = 1472\n// MH:28\n// PAY:224\n"
                "// DAT:252\n// ACK:28\n// a = 0.763636\n" +
                kHyphens);
  EXPECT_EQ(ReadFile(dir + "/collision.txt"),
            std::string(kHyphens) +
                "// DESIGN\n// trial = 2\n// simulation time = 40\n// trace time = 30\n"
                "// packet_size = 1500\n// MH:28\n// PAY:224\n// DAT:252\n// ACK:28\n"
                "// a = 0.763636\n" +
                kHyphens);
}

// The run length lines follow the command line: whole seconds, truncated.
TEST(ResultFilesTest, HeadersShowTrialsAndSecondsOfTheRun) {
  const std::string dir = MakeTempDir();
  WriterSim sim;
  sim.config.trials = 5;
  sim.config.ticks = 25900000;
  sim.config.warmup = 4000000;
  fileopen(sim, dir);
  testing::internal::CaptureStdout();
  information(sim);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(fileclose(sim));
  for (const char* name : {"result.txt", "node_stat.txt", "collision.txt"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadFile(dir + "/" + name);
    EXPECT_NE(text.find("// trial = 5\n"), std::string::npos);
    EXPECT_NE(text.find("// simulation time = 25\n"), std::string::npos);
    EXPECT_NE(text.find("// trace time = 21\n"), std::string::npos);
  }
}

TEST(ResultFilesTest, OpensTheCatalogueInOrderAndTruncatesEarlierFiles) {
  const std::string dir = MakeTempDir();
  for (const std::string& name : CatalogueNames()) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("left by an earlier run\n", f);
    std::fclose(f);
  }
  WriterSim sim;
  fileopen(sim, dir);
  ASSERT_EQ(sim.out.files.paths.size(), CatalogueNames().size());
  for (size_t k = 0; k < CatalogueNames().size(); ++k) {
    EXPECT_EQ(sim.out.files.paths[k], dir + "/" + CatalogueNames()[k]);
  }
  EXPECT_TRUE(sim.out.files.failed_opens.empty());
  ASSERT_TRUE(fileclose(sim));
  for (const std::string& name : CatalogueNames())
    EXPECT_EQ(ReadFile(dir + "/" + name), "") << name;
}

// Every writer must cope with files that were never opened: nothing is
// written, the run goes on, and the close fails. The files of a directory
// that could not be made are not named one by one (whoever made it named the
// directory once).
TEST(ResultFilesTest, MissingDirectoryFailsEveryFileAndWritesNothing) {
  const std::string dir = MakeTempDir() + "/not_made";
  WriterSim sim;
  testing_support::BuildNetwork(sim);
  sim.out.result.assign(3, RESULT{});
  const std::vector<std::string> expected_errors;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fileopen(sim, dir);
  EXPECT_EQ(SplitLines(testing::internal::GetCapturedStderr()), expected_errors);
  information(sim);
  WriteNodeStat(sim, 0, 0);
  WriteCollision(sim, 0, 0);
  WriteResult(sim);
  FlushPerLoadFiles(sim);
  WriteTotalResult(sim);
  WriteFinalTables(sim);
  const std::string console = testing::internal::GetCapturedStdout();

  std::string expected_console;
  for (size_t k = 0; k < CatalogueNames().size(); ++k)
    expected_console += "ファイルを開けません.\n";
  EXPECT_EQ(console.substr(0, expected_console.size()), expected_console);
  EXPECT_EQ(sim.out.files.failed_opens.size(), CatalogueNames().size());

  testing::internal::CaptureStderr();
  EXPECT_FALSE(fileclose(sim));
  EXPECT_EQ(SplitLines(testing::internal::GetCapturedStderr()), expected_errors);
  EXPECT_FALSE(FileExists(dir + "/result.txt"));
}

// A symbolic link planted at a result name (the root may be a shared
// directory) is not followed: that file is lost and named at the open and at
// the close, its target stays as it was, and the other files are written.
TEST(ResultFilesTest, LinkAtAResultNameIsNotFollowed) {
  const std::string dir = MakeTempDir();
  const std::string target = dir + "/outside";
  std::FILE* outside = std::fopen(target.c_str(), "w");
  ASSERT_TRUE(outside != nullptr && std::fclose(outside) == 0);
  const std::string link = dir + "/collision.txt";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  WriterSim sim;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fileopen(sim, dir);
  information(sim);
  const bool closed = fileclose(sim);
  const std::string errors = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(closed);
  const std::string line =
      "quorlen: could not create " + link + ": a symbolic link, which is not followed";
  EXPECT_EQ(SplitLines(errors), std::vector<std::string>({line, line}));
  EXPECT_EQ(ReadFile(target), "");
  EXPECT_FALSE(ReadFile(dir + "/result.txt").empty());
}

// Points the descriptor that `path` was opened on at /dev/full, so that the
// stream's next write fails with ENOSPC as on a full disk.
void FillDiskUnder(const std::string& path) {
  const std::filesystem::path opened = std::filesystem::canonical(path);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) != opened) continue;
    ASSERT_GE(::dup2(full, std::stoi(entry.path().filename().string())), 0);
    ::close(full);
    return;
  }
  ::close(full);
  FAIL() << path << " is not open";
}

// A write that fails at a flush leaves no errno behind for the close: the C
// library drops the data and fclose then succeeds. An outside fflush(NULL)
// used to lose the errno altogether, so the line gave no reason; the file
// must be named with the reason of its first failed write in every case.
TEST(ResultFilesTest, WriteErrorIsReportedWithTheFileWhetherSeenAtFlushOrAtClose) {
  enum Flush { AT_CLOSE, PER_LOAD, EVERY_STREAM };
  struct Case {
    const char* file;
    Flush flush;
    const char* error;
  };
  const Case cases[] = {{"node_stat.txt", PER_LOAD, "No space left on device"},
                        {"node_stat.txt", AT_CLOSE, "No space left on device"},
                        {"result.txt", AT_CLOSE, "No space left on device"},
                        {"result.txt", EVERY_STREAM, "No space left on device"},
                        {"node_stat.txt", EVERY_STREAM, "No space left on device"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " flushed " << c.flush);
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/" + c.file;
    WriterSim sim;
    fileopen(sim, dir);
    FillDiskUnder(path);
    if (testing::Test::HasFatalFailure()) return;
    // Capturing flushes every stream, so it starts before anything is written.
    testing::internal::CaptureStderr();
    Print(sim.out.files.g_fp, "%s", "a line of result.txt\n");
    Print(sim.out.files.g_fpns, "%s", "a line of node_stat.txt\n");
    if (c.flush == PER_LOAD) FlushPerLoadFiles(sim);
    if (c.flush == EVERY_STREAM) std::fflush(nullptr);
    const bool closed = fileclose(sim);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(closed);
    EXPECT_EQ(errors, "quorlen: " + path + ": " + c.error + "\n");
  }
}

// A run stopped after a load point keeps that load point's blocks.
TEST(ResultFilesTest, PerLoadFilesReachTheDiskAfterEachLoadPoint) {
  const std::string dir = MakeTempDir();
  WriterSim sim;
  testing_support::BuildNetwork(sim);
  fileopen(sim, dir);
  WriteNodeStat(sim, 0, 1000);
  WriteCollision(sim, 0, 1000);
  FlushPerLoadFiles(sim);
  for (const char* name : {"node_stat.txt", "trans_con.txt", "collision.txt"}) {
    EXPECT_NE(ReadFile(dir + "/" + name).find("1.000000"), std::string::npos) << name;
  }
  ASSERT_TRUE(fileclose(sim));
}

}  // namespace
}  // namespace quorlen
