#include "output/files/file_creation.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quorlen {

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp.";
constexpr size_t kRandomLetters = 12;
constexpr std::string_view kAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Without the kernel's generator (very old kernels, seccomp filters) the
// clock still makes the name unlikely to be guessed; O_EXCL keeps it safe.
void FillRandom(unsigned char* bytes, size_t size) {
  // A short read counts as a failure too; the loop below then overwrites all the bytes.
  if (::getrandom(bytes, size, GRND_NONBLOCK) == static_cast<ssize_t>(size)) return;
  uint64_t mix =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<uint64_t>(::getpid()) << 32);
  for (size_t k = 0; k < size; ++k) {
    mix = mix * 6364136223846793005u + 1442695040888963407u;
    // The top byte is taken because the low bits of such a multiply-and-add generator repeat after
    // short periods.
    bytes[k] = static_cast<unsigned char>(mix >> 56);
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A new file under a fresh temporary name; -1 with errno set if none could
// be created.
int CreateTemporaryFile(const std::string& path, std::string* temporary) {
  constexpr int kAttempts = 16;  // a clash is astronomically rare
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    *temporary = TemporaryNameFor(path);
    const int fd = CreateNewFile(*temporary, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int FailWith(int result, int error) {
  errno = error;
  return result;
}

}  // namespace

int CreateNewFile(const std::string& path, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int CheckWritableInPlace(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return kNotRegularFile;
  if (info.st_nlink > 1) return kSeveralLinks;
  return 0;
}

// Without O_NONBLOCK the open of a FIFO waits for a reader for ever; without
// O_TRUNC nothing is lost before the file is known to be the run's own.
int CreateFileNoFollow(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENXIO ? FailWith(-1, kNotRegularFile) : -1;
  int error = CheckWritableInPlace(fd);
  if (error == 0 && ::ftruncate(fd, 0) != 0) error = errno;
  if (error == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
  if (error == 0) return fd;
  ::close(fd);
  return FailWith(-1, error);
}

std::string TemporaryNameFor(const std::string& path) {
  unsigned char bytes[kRandomLetters];
  FillRandom(bytes, sizeof bytes);
  std::string name = path + std::string(kTemporaryInfix);
  for (const unsigned char b : bytes) name += kAlphabet[b % kAlphabet.size()];
  return name;
}

bool IsTemporaryNameOf(std::string_view file_name, std::string_view target_name) {
  // For the target "a.csv" the length must be 5 + 5 + 12 = 22. Once it matches, the prefix cuts
  // below cannot run past the end.
  if (file_name.size() != target_name.size() + kTemporaryInfix.size() + kRandomLetters) {
    return false;
  }
  if (file_name.substr(0, target_name.size()) != target_name) return false;
  file_name.remove_prefix(target_name.size());
  if (file_name.substr(0, kTemporaryInfix.size()) != kTemporaryInfix) return false;
  file_name.remove_prefix(kTemporaryInfix.size());
  return file_name.find_first_not_of(kAlphabet) == std::string_view::npos;
}

int ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string temporary;
  const int fd = CreateTemporaryFile(path, &temporary);
  if (fd < 0) return errno;
  // errno is read before close(), which could replace it with its own.
  int error = WriteAll(fd, bytes) ? 0 : errno;
  // A network file system may report a lost write only at close.
  if (::close(fd) != 0 && error == 0) error = errno;
  // Renaming comes last, after a clean close, so that an incomplete file never takes the place of
  // the previous one.
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FileErrorText(int error) {
  if (error == ELOOP) return "a symbolic link, which is not followed";
  if (error == kNotRegularFile) return "not a regular file (a FIFO, a socket or a device)";
  if (error == kSeveralLinks) return "a file with other hard links, which is not written through";
  return std::strerror(error);
}

}  // namespace quorlen
