// The stream every result file is written through keeps the reason of its
// first failed write and reports it, or a failed close, when it is closed:
// a run whose files lost data must not end with status 0.
#include "output/files/checked_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quorlen {
namespace {

// A write fails (the device is full), the ones after it succeed (the
// descriptor now leads elsewhere): fclose still fails, with the first error.
TEST(CheckedStreamTest, AFailedWriteIsReportedAtCloseThoughLaterWritesSucceed) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FILE* f = OpenCheckedStream(fd, DescriptorOwnership::CLOSE_WITH_STREAM);
  ASSERT_NE(f, nullptr);
  std::fputs("lost\n", f);
  EXPECT_NE(std::fflush(f), 0);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  ASSERT_EQ(::dup2(null_fd, fd), fd);
  ::close(null_fd);
  std::clearerr(f);
  std::fputs("written\n", f);
  EXPECT_EQ(std::fflush(f), 0);
  errno = 0;
  EXPECT_NE(std::fclose(f), 0);
  EXPECT_EQ(errno, ENOSPC);
}

// Every write went through, but closing the descriptor failed (as a network
// file system may report a lost write only then).
TEST(CheckedStreamTest, AFailedCloseIsReported) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FILE* f = OpenCheckedStream(fd, DescriptorOwnership::CLOSE_WITH_STREAM);
  ASSERT_NE(f, nullptr);
  std::fputs("written\n", f);
  EXPECT_EQ(std::fflush(f), 0);
  ASSERT_EQ(::close(fd), 0);  // the stream's own close of it now fails
  errno = 0;
  EXPECT_NE(std::fclose(f), 0);
  EXPECT_EQ(errno, EBADF);
}

TEST(CheckedStreamTest, AStreamThatKeepsItsDescriptorLeavesItOpen) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FILE* f = OpenCheckedStream(fd, DescriptorOwnership::KEEP_OPEN);
  ASSERT_NE(f, nullptr);
  std::fputs("written\n", f);
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(::write(fd, "x", 1), 1);
  EXPECT_EQ(::close(fd), 0);
}

}  // namespace
}  // namespace quorlen
