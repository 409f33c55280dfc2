/*
 * Deletes a fixed list of named files from a directory, then the entries of its figure
 * subdirectory. Both public functions share one template and differ only in the list they pass.
 * The first failure ends the work, and its errno and path go up unchanged.
 */
#include "output/exports/derived_files.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace quorlen {

namespace {

namespace fs = std::filesystem;

// A symbolic link is removed itself, never its target.
int RemoveIfThere(const std::string& path) {
  // errno is read only after unlink has failed, and ENOENT counts as success.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int RemoveFigureFiles(const std::string& fig_dir, std::string* failed_path) {
  std::error_code ec;
  fs::directory_iterator it(fig_dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return 0;
    *failed_path = fig_dir;
    return ec.value();
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // is_directory follows links, so the second test lets a link to a directory be removed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    const std::string path = it->path().string();
    if (const int error = RemoveIfThere(path); error != 0) {
      *failed_path = path;
      return error;
    }
  }
  // A failed increment turns the iterator into the end one, so a read error shows only here.
  if (ec) *failed_path = fig_dir;
  return ec.value();
}

template <size_t N>
int RemoveNamedAndFigures(const std::string& dir, const char* const (&names)[N],
                          std::string* failed_path) {
  for (const char* name : names) {
    const std::string path = dir + "/" + name;
    if (const int error = RemoveIfThere(path); error != 0) {
      *failed_path = path;
      return error;
    }
  }
  return RemoveFigureFiles(dir + "/" + kFigureDirectoryName, failed_path);
}

}  // namespace

int RemoveDerivedFiles(const std::string& payload_dir, std::string* failed_path) {
  return RemoveNamedAndFigures(payload_dir, kDerivedFileNames, failed_path);
}

int RemoveStudyFiles(const std::string& root, std::string* failed_path) {
  return RemoveNamedAndFigures(root, kStudyFileNames, failed_path);
}

}  // namespace quorlen
