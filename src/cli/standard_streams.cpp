#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "output/files/checked_stream.h"

namespace quorlen {

namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

bool OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (IsOpen(fd)) continue;
    // The lower descriptors are open by now, so open returns `fd` itself.
    const int made = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (made < 0) return false;
    if (made != fd) {
      const bool moved = ::dup2(made, fd) == fd;
      const int error = errno;
      ::close(made);
      errno = error;
      if (!moved) return false;
    }
  }
  return true;
}

// The GNU C library lets a program set stdout like any variable; printf and
// every other use of stdout then write through the checked stream.
CheckedStandardOutput::CheckedStandardOutput() : original_(stdout) {
  checked_ = OpenCheckedStream(STDOUT_FILENO, DescriptorOwnership::KEEP_OPEN);
  if (checked_ == nullptr) {
    start_error_ = errno;
    return;
  }
  // Like the C library's own stdout: a terminal sees each line at once.
  if (::isatty(STDOUT_FILENO)) std::setvbuf(checked_, nullptr, _IOLBF, BUFSIZ);
  stdout = checked_;
}

CheckedStandardOutput::~CheckedStandardOutput() { Finish(); }

int CheckedStandardOutput::Finish() {
  if (checked_ == nullptr) return 0;
  stdout = original_;
  errno = 0;
  const int error = std::fclose(checked_) == 0 ? 0 : errno;
  checked_ = nullptr;
  return error;
}

}  // namespace quorlen
