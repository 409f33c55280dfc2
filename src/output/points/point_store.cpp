/*
 * Stores point files so that a reader finds a whole file or none. A write goes to a randomly named
 * temporary in the target's own directory, is closed, and only then renamed over the final path; a
 * failure at any step removes the temporary. The payload directories must exist before the first
 * write. Leftover temporaries of a killed run are recognised by name and removed only for the
 * points the caller lists.
 */
#include "output/points/point_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

#include "output/files/file_creation.h"
#include "output/files/file_reading.h"
#include "output/points/point_file.h"

namespace quorlen {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTemporaryMark = ".tmp";  // "NAME.point.tmpXXXXXXXXXXXXXXXX"

// Sixteen hex digits from the system's entropy: two runs with one process id
// (two containers, say) still pick different names.
std::string RandomSuffix() {
  std::random_device device;
  const uint64_t bits = (static_cast<uint64_t>(device()) << 32) | device();
  // Sixteen digits and the terminating null.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// A write may take only part of the bytes, so the loop goes on from the count done; an interrupted
// call is repeated, and a call that writes nothing counts as failure.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Opens a temporary file beside `path` that did not exist before.
int CreateTemporary(const std::string& path, std::string* temporary) {
  // Only a name that is already taken is worth another try; other errors return at once, with
  // errno left for the caller to report.
  for (int attempt = 0; attempt < 8; ++attempt) {
    *temporary = path + kTemporaryMark + RandomSuffix();
    const int fd = CreateNewFile(*temporary, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string PointDirectory(const std::string& root) { return root + "/points"; }

std::string PointFilePath(const std::string& root, const PointKey& key) {
  return PointDirectory(root) + "/" + PointFileName(key);
}

void MakePointDirectories(const std::string& root, const std::vector<int32_t>& payloads) {
  const std::string dir = PointDirectory(root);
  ::mkdir(dir.c_str(), 0755);
  // The parent has to be made first, since mkdir creates one level only.
  for (int32_t payload : payloads) ::mkdir((dir + "/" + std::to_string(payload)).c_str(), 0755);
}

bool ReadPointFileBytes(const std::string& path, std::string* bytes, std::string* error,
                        bool* absent) {
  const bool read = ReadRegularFile(path, POINT_FILE_MAX_BYTES, bytes, error, absent);
  // Recognises the size failure by the start of its message, so this test must follow the wording
  // used by ReadRegularFile.
  if (!read && error->rfind("larger than ", 0) == 0) *error = "too large for a point file";
  return read;
}

bool WritePointFileWhole(const std::string& path, const std::string& bytes, std::string* error) {
  std::string temporary;
  const int fd = CreateTemporary(path, &temporary);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  // Saved at once, because close and unlink can overwrite errno before the message is made.
  int failure = errno;
  // Close can report a write error that came late, so the rename waits for it; an earlier failure
  // keeps its own reason.
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    *error = std::strerror(failure);
    ::unlink(temporary.c_str());
  }
  return ok;
}

void RemoveLeftoverTemporaries(const std::string& root, const std::vector<PointKey>& points) {
  std::set<std::string> names;  // "PAYLOAD/tTRIAL_lLOAD.point"
  std::set<int32_t> payloads;
  for (const PointKey& key : points) {
    names.insert(PointFileName(key));
    payloads.insert(key.payload);
  }
  for (int32_t payload : payloads) {
    const std::string dir = PointDirectory(root) + "/" + std::to_string(payload);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const size_t mark = name.find(std::string(".point") + kTemporaryMark);
      if (mark == std::string::npos) continue;
      // The 6 is the length of ".point": in "t0_l1000.point.tmpAB" the mark is at 8, so 14
      // characters remain and the owner under payload 1500 is "1500/t0_l1000.point".
      const std::string owner = std::to_string(payload) + "/" + name.substr(0, mark + 6);
      if (names.count(owner) != 0 && !it->is_directory(ec)) ::unlink(it->path().c_str());
    }
  }
}

}  // namespace quorlen
