// printf into a block of text that is written to a result file later.
#pragma once

#include <string>

namespace quorlen {

// Appends the formatted text to `block`, exactly as fprintf would write it.
void Print(std::string* block, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace quorlen
