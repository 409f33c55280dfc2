/*
 * Formats into a stack buffer first, and a second time straight into the string when the text is
 * too long for it.
 */
#include "output/files/text_block.h"

#include <cstdarg>
#include <cstdio>

namespace quorlen {

void Print(std::string* block, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up its argument list, so the second pass needs a copy.
  va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    block->append(small, static_cast<size_t>(n));
  } else {
    const size_t old = block->size();
    // vsnprintf also writes a terminating NUL. For 600 characters the block grows by 601, and the
    // resize below drops the extra one.
    block->resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(block->data() + old, static_cast<size_t>(n) + 1, format, again);
    block->resize(old + static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace quorlen
