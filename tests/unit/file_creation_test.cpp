// Creating and replacing files in a result root that others may write into:
// a planted symbolic link is never followed, temporary names cannot be
// guessed, and the files get the modes the user's umask asks for.
#include "output/files/file_creation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "output_test_support.h"

namespace quorlen {
namespace {

namespace fs = std::filesystem;
using testing_support::MakeTempDir;
using testing_support::ReadFile;

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  ASSERT_EQ(std::fclose(f), 0);
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileCreationTest, ReplacingALinkReplacesTheLinkAndLeavesItsTarget) {
  const std::string dir = MakeTempDir();
  WriteText(dir + "/outside", "someone else's\n");
  ASSERT_EQ(::symlink((dir + "/outside").c_str(), (dir + "/run.json").c_str()), 0);
  EXPECT_EQ(ReplaceFile(dir + "/run.json", "{}\n"), 0);
  EXPECT_EQ(ReadFile(dir + "/outside"), "someone else's\n");
  EXPECT_FALSE(fs::is_symlink(dir + "/run.json"));
  EXPECT_EQ(ReadFile(dir + "/run.json"), "{}\n");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"outside", "run.json"}));
}

TEST(FileCreationTest, CreatingAtALinkFailsAndLeavesItsTarget) {
  const std::string dir = MakeTempDir();
  WriteText(dir + "/outside", "someone else's\n");
  for (const char* target : {"/outside", "/dangling"}) {
    SCOPED_TRACE(target);
    const std::string link = dir + "/result.txt";
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink((dir + target).c_str(), link.c_str()), 0);
    errno = 0;
    EXPECT_EQ(CreateFileNoFollow(link), -1);
    EXPECT_EQ(FileErrorText(errno), "a symbolic link, which is not followed");
  }
  EXPECT_EQ(ReadFile(dir + "/outside"), "someone else's\n");
  EXPECT_FALSE(fs::exists(dir + "/dangling"));
}

// A temporary name is created anew or not at all: whatever is already at it
// (a file, a hard link to someone else's file, a symbolic link, a dangling
// one) stays as it was, and its target keeps its bytes.
TEST(FileCreationTest, ANewFileIsNeverOneThatWasThere) {
  const std::string dir = MakeTempDir();
  const std::string outside = dir + "/outside";
  WriteText(outside, "someone else's\n");
  struct Planted {
    const char* what;
    std::function<void(const std::string& path)> plant;
  };
  const Planted planted[] = {
      {"a file", [&](const std::string& path) { WriteText(path, "an old temporary\n"); }},
      {"a hard link",
       [&](const std::string& path) { EXPECT_EQ(::link(outside.c_str(), path.c_str()), 0); }},
      {"a symbolic link",
       [&](const std::string& path) { EXPECT_EQ(::symlink(outside.c_str(), path.c_str()), 0); }},
      {"a dangling link",
       [&](const std::string& path) {
         EXPECT_EQ(::symlink((dir + "/nowhere").c_str(), path.c_str()), 0);
       }},
  };
  int n = 0;
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    const std::string path = dir + "/summary.csv.tmp." + std::to_string(n++);
    p.plant(path);
    errno = 0;
    const int fd = CreateNewFile(path, 0644);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EEXIST);
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, "X", 1), 1);
      ::close(fd);
    }
  }
  EXPECT_EQ(ReadFile(outside), "someone else's\n");
  EXPECT_FALSE(fs::exists(dir + "/nowhere"));
  const int fd = CreateNewFile(dir + "/fresh", 0644);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

// Two shards with the same process id in two containers used to pick the
// same temporary name.
TEST(FileCreationTest, TemporaryNamesAreFreshAndRecognisable) {
  const std::string path = "/root/points/1500/t0_l0.point";
  const std::string a = TemporaryNameFor(path);
  const std::string b = TemporaryNameFor(path);
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    EXPECT_EQ(name.find(std::to_string(::getpid())), std::string::npos) << name;
    EXPECT_TRUE(IsTemporaryNameOf(fs::path(name).filename().string(), "t0_l0.point")) << name;
  }
  for (const char* other : {"t0_l0.point", "t0_l0.point.tmp", "t0_l0.point.tmp.abc",
                            "t0_l0.point.tmp.abcdefghijk!", "t1_l0.point.tmp.abcdefghijkl"}) {
    EXPECT_FALSE(IsTemporaryNameOf(other, "t0_l0.point")) << other;
  }
}

TEST(FileCreationTest, ReplacedFilesFollowTheUmask) {
  const std::string dir = MakeTempDir();
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    const int error = ReplaceFile(dir + "/summary.csv", "a\n");
    ::umask(before);
    ASSERT_EQ(error, 0);
    struct stat info {};
    ASSERT_EQ(::stat((dir + "/summary.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  }
}

TEST(FileCreationTest, AFailedReplaceLeavesNoTemporaryFile) {
  const std::string dir = MakeTempDir();
  EXPECT_EQ(ReplaceFile(dir + "/missing/run.json", "{}\n"), ENOENT);
  // A directory at the name: the rename fails after the write.
  ASSERT_TRUE(fs::create_directory(dir + "/report.html"));
  EXPECT_EQ(ReplaceFile(dir + "/report.html", "<html>\n"), EISDIR);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"report.html"});
}

}  // namespace
}  // namespace quorlen
