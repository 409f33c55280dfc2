// The lock of a result root as a second run sees it, and the holder's id it
// reads from the lock file.
#include "resume/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "output_test_support.h"

namespace quorlen {
namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFile;

// Another run holding the lock of `root` through its own open of the lock
// file (flock locks belong to the open file, so this process contends with
// it), having written `holder_text` so far.
class OtherRun {
 public:
  OtherRun(const std::string& root, const std::string& holder_text) {
    fd_ = ::open((root + "/" + kRunLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::ftruncate(fd_, 0), 0);
    EXPECT_EQ(::pwrite(fd_, holder_text.data(), holder_text.size(), 0),
              static_cast<ssize_t>(holder_text.size()));
  }
  ~OtherRun() { ::close(fd_); }
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;

 private:
  int fd_ = -1;
};

// The id counts only once its line is complete: a holder still writing it
// (or one that died before) gives no id rather than a wrong one.
TEST(RunLockTest, SecondRunReadsTheHolderOnlyFromAWholeLine) {
  struct Case {
    const char* text;
    pid_t holder;
  };
  const Case cases[] = {
      {"4242\n", 4242},
      {"4242", 0},  // half written; cut at its last byte it would read 424
      {"", 0},
      {"42x\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string root = MakeTempDir();
    {
      const OtherRun other(root, c.text);
      const RunLock lock = RunLock::TryAcquire(root);
      EXPECT_EQ(lock.state(), RunLock::HELD_ELSEWHERE);
      EXPECT_EQ(lock.holder(), c.holder);
      // The kernel names the process that holds it (this test, no run),
      // whatever the file says: a lock held by another program is told from
      // one of a run, whose id the file would hold.
      EXPECT_EQ(lock.locker(), ::getpid());
      EXPECT_TRUE(lock.HeldByAnotherProgram());
    }
    // Once the other run is gone the root is free, and holds the new id.
    const RunLock lock = RunLock::TryAcquire(root);
    EXPECT_EQ(lock.state(), RunLock::HELD);
    EXPECT_EQ(ReadFile(root + "/" + kRunLockFileName), std::to_string(::getpid()) + "\n");
  }
}

}  // namespace
}  // namespace quorlen
