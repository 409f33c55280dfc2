#include "resume/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "output/files/file_creation.h"

namespace quorlen {

namespace {

// The owner's id as "<pid>\n". Without the newline the owner is still
// writing it (or never did), and the id counts as unknown.
pid_t ReadHolder(int fd) {
  char text[32];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  if (n <= 1 || text[n - 1] != '\n') return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text, text + n - 1, pid);
  if (ec != std::errc() || end != text + n - 1 || pid <= 0) return 0;
  return pid;
}

// The process that holds the flock on the file open at `fd`, from the
// kernel's table of locks ("1: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE 0
// EOF", device numbers in hex; waiters are marked "->"); 0 if not found.
pid_t LockerOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return 0;
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    fields >> number >> kind >> advisory >> mode >> pid >> file;
    if (kind == "FLOCK" && file == device) return static_cast<pid_t>(std::atol(pid.c_str()));
  }
  return 0;
}

std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Best effort: the id only makes the message of a refused run more helpful.
void WriteHolder(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t ignored = ::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

RunLock RunLock::TryAcquire(const std::string& root) {
  RunLock lock;
  lock.path_ = root + "/" + kRunLockFileName;
  // Read and write: over NFS an exclusive lock needs a file open for writing.
  // A symbolic link planted at the name is not followed, so that the run
  // never truncates a file outside the root.
  // Nor does it wait on a FIFO, or write its id through a hard link into a
  // file elsewhere.
  lock.fd_ = ::open(lock.path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0644);
  if (lock.fd_ < 0) {
    lock.error_ = errno;
    return lock;
  }
  if (const int error = CheckWritableInPlace(lock.fd_); error != 0) {
    lock.error_ = error;
    lock.Release();
    return lock;
  }
  int result;
  do {
    result = ::flock(lock.fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    lock.state_ = HELD;
    WriteHolder(lock.fd_);
    return lock;
  }
  if (errno == EWOULDBLOCK) {
    lock.state_ = HELD_ELSEWHERE;
    lock.holder_ = ReadHolder(lock.fd_);
    lock.locker_ = LockerOf(lock.fd_);
    if (lock.locker_ > 0) lock.locker_name_ = ProcessName(lock.locker_);
  } else {
    lock.error_ = errno;
  }
  lock.Release();
  return lock;
}

RunLock::RunLock(RunLock&& other) noexcept
    : state_(other.state_),
      path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      holder_(other.holder_),
      locker_(other.locker_),
      locker_name_(std::move(other.locker_name_)),
      error_(other.error_) {}

RunLock::~RunLock() { Release(); }

// Closing the descriptor drops the lock. The file stays: removing it would
// let a run that opened it just before hold a lock on a file no longer in
// the root, beside a run that creates a new one.
void RunLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace quorlen
