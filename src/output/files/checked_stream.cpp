/*
 * Wraps a file descriptor in a stdio stream through fopencookie, a glibc extension. StreamState is
 * the cookie shared by both callbacks: WriteAll records the first errno there, and CloseStream
 * hands it back through fclose. The state is created by OpenCheckedStream and freed by
 * CloseStream.
 */
#include "output/files/checked_stream.h"

#include <unistd.h>

#include <cerrno>
#include <new>

namespace quorlen {

namespace {

struct StreamState {
  int fd;
  DescriptorOwnership ownership;
  int first_error = 0;
};

ssize_t WriteAll(void* cookie, const char* data, size_t size) {
  StreamState& state = *static_cast<StreamState*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(state.fd, data + done, size - done);
    // A short write goes round again: if 4 of 10 bytes were taken, the next call offers the
    // remaining 6.
    if (n >= 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (state.first_error == 0) state.first_error = errno;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

int CloseStream(void* cookie) {
  StreamState* state = static_cast<StreamState*>(cookie);
  int error = state->first_error;
  // close() stands before the error test, so an owned descriptor is closed even after a failed
  // write, while the older error is the one reported.
  if (state->ownership == DescriptorOwnership::CLOSE_WITH_STREAM && ::close(state->fd) != 0 &&
      error == 0) {
    error = errno;  // a network file system may report a lost write only here
  }
  delete state;
  if (error == 0) return 0;
  // Set after the delete, which may itself change errno.
  errno = error;
  return -1;
}

}  // namespace

FILE* OpenCheckedStream(int fd, DescriptorOwnership ownership) {
  StreamState* state = new (std::nothrow) StreamState{fd, ownership};
  if (state == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  const cookie_io_functions_t functions = {nullptr, WriteAll, nullptr, CloseStream};
  FILE* stream = ::fopencookie(state, "w", functions);
  // Without a stream CloseStream will not run, so the state has to be freed here.
  if (stream == nullptr) delete state;
  return stream;
}

}  // namespace quorlen
