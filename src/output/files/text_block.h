// printf into a block of text that is written to a result file later.
#pragma once

#include <cstdarg>
#include <string>

namespace quorlen {

// Appends the formatted text to `block`, exactly as fprintf would write it.
void Print(std::string* block, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same with the arguments in a va_list, which is left as it was given.
void AppendFormatted(std::string* block, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

}  // namespace quorlen
