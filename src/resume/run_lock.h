// Ownership of a result root for the life of a run, so that two runs never
// write into the same files.
#pragma once

#include <sys/types.h>

#include <string>

namespace quorlen {

// The lock file in the result root; it stays there between runs and holds
// the process id of the last run that owned the root.
constexpr const char* kRunLockFileName = ".quorlen.lock";

// The name the kernel gives a run's process (/proc/PID/comm).
constexpr const char* kProgramName = "quorlen";

// An advisory lock (flock) on the lock file of a result root. The kernel
// drops it when the process ends in whatever way, so a crashed or killed run
// leaves no stale lock behind. The owner keeps the object for as long as it
// writes; destroying it releases the lock.
class RunLock {
 public:
  enum State {
    HELD,            // this process owns the root
    HELD_ELSEWHERE,  // another process owns it
    UNAVAILABLE,     // the lock file could not be opened or locked
  };

  // Tries once to take the lock of `root`, without waiting. The root must
  // exist already. Writes this process's id into the lock file once held.
  static RunLock TryAcquire(const std::string& root);

  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&&) = delete;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  State state() const { return state_; }
  const std::string& path() const { return path_; }
  // HELD_ELSEWHERE: the id the owner wrote, or 0 if it has not written it yet.
  pid_t holder() const { return holder_; }
  // HELD_ELSEWHERE: the process the kernel names as holding the lock
  // (/proc/locks), or 0 if it cannot tell, and that process's name.
  pid_t locker() const { return locker_; }
  const std::string& locker_name() const { return locker_name_; }
  // HELD_ELSEWHERE by a program other than a run, which wrote no id: the id
  // in the file is then only that of the last run.
  bool HeldByAnotherProgram() const {
    return locker_ > 0 && locker_ != holder_ && locker_name_ != kProgramName;
  }
  // UNAVAILABLE: the errno of the failed open or lock; ELOOP for a symbolic
  // link at the lock file's name, kNotRegularFile and kSeveralLinks for a
  // FIFO or a hard link there.
  int error() const { return error_; }

 private:
  RunLock() = default;
  void Release();

  State state_ = UNAVAILABLE;
  std::string path_;
  int fd_ = -1;
  pid_t holder_ = 0;
  pid_t locker_ = 0;
  std::string locker_name_;
  int error_ = 0;
};

}  // namespace quorlen
