/*
 * Both readers open the file first and then judge the open descriptor with fstat, so the file
 * checked is the one read even if its name is replaced meanwhile. ReadAll then fills a buffer that
 * its caller has already sized.
 */
#include "output/files/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quorlen {

namespace {

// The size of `bytes` on entry is the count to read; after a failure it keeps that size with only
// the first `done` bytes filled.
bool ReadAll(int fd, std::string* bytes, std::string* error) {
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      *error = "the file shrank while it was read";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* bytes,
                     std::string* error, bool* absent) {
  *absent = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *absent = errno == ENOENT;
    *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    *error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    ok = false;
  } else if (static_cast<uintmax_t>(st.st_size) > max_bytes) {
    *error = "larger than " + std::to_string(max_bytes) + " bytes";
    ok = false;
  }
  if (ok) {
    // Bytes appended after the fstat are not read, so the result stays within `max_bytes`.
    bytes->resize(static_cast<size_t>(st.st_size));
    ok = ReadAll(fd, bytes, error);
  }
  ::close(fd);
  return ok;
}

bool RegularFileStartsWith(const std::string& path, const std::string& prefix) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string head(prefix.size(), '\0');
  std::string error;
  // The size test comes before ReadAll, so a file shorter than `prefix` fails without a read; an
  // empty prefix matches any regular file that opens.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  static_cast<uintmax_t>(st.st_size) >= prefix.size() && ReadAll(fd, &head, &error) &&
                  head == prefix;
  ::close(fd);
  return ok;
}

}  // namespace quorlen
