#include "driver/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "output/checked_stream.h"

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
      ::close(made);
      if (!moved) return false;
    }
  }
  return true;
}

// The GNU C library lets a program set stdout like any variable; printf and
// every other use of stdout then write through the checked stream.
CheckedStandardOutput::CheckedStandardOutput() : original_(stdout) {
  std::fflush(original_);
  checked_ = OpenCheckedStream(STDOUT_FILENO, DescriptorOwnership::KEEP_OPEN);
  if (checked_ == nullptr) return;  // stay with the unchecked stream
  // Like the C library's own stdout: a terminal sees each line at once.
  if (::isatty(STDOUT_FILENO)) std::setvbuf(checked_, nullptr, _IOLBF, BUFSIZ);
  stdout = checked_;
}

CheckedStandardOutput::~CheckedStandardOutput() {
  if (!finished_) Finish();
}

int CheckedStandardOutput::Finish() {
  finished_ = true;
  errno = 0;
  if (checked_ == nullptr) {
    // The plain stream keeps only its error flag; the reason may be gone.
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    return failed ? (errno != 0 ? errno : EIO) : 0;
  }
  stdout = original_;
  const int error = std::fclose(checked_) == 0 ? 0 : errno;
  checked_ = nullptr;
  return error;
}

}  // namespace quorlen
