// Reading a file whose name someone else may have taken: in a shared root a
// FIFO at the name would hold the run in open() or read() for ever, and a
// link to a device would feed it without end.
#pragma once

#include <cstddef>
#include <string>

namespace quorlen {

// Reads `path` whole if it is a regular file of at most `max_bytes`: opened
// without blocking, then refused unless fstat says it is regular. On
// failure returns false with the reason ("not a regular file", "larger than
// N bytes", strerror); `absent` tells a missing file from another failure.
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* bytes,
                     std::string* error, bool* absent);

// Whether `path` is a regular file (a symbolic link not followed) that
// begins with `prefix`: a look at a file's head before it is read whole.
bool RegularFileStartsWith(const std::string& path, const std::string& prefix);

}  // namespace quorlen
