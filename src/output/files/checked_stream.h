// Buffered output streams that keep the reason of their first failed write.
#pragma once

#include <cstdio>

namespace quorlen {

// Whether closing the stream closes its descriptor too.
enum class DescriptorOwnership { CLOSE_WITH_STREAM, KEEP_OPEN };

// Opens a fully buffered stdio stream that writes to `fd`. A plain stdio
// stream keeps only an error flag: errno is gone by the time anyone looks,
// since a failed write often happens inside a later printf or in an outside
// fflush. This stream remembers the errno of its first failed write, and
// fclose then fails with that errno (or with the error of closing `fd`).
// Returns null, with errno set, if the stream cannot be made; `fd` is then
// left as it was.
FILE* OpenCheckedStream(int fd, DescriptorOwnership ownership);

}  // namespace quorlen
