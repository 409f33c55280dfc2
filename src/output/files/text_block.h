// printf into a block of text that is written to a result file later.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace quorlen {

// Appends the formatted text to `block`, exactly as fprintf would write it.
void Print(std::string* block, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The same with the arguments in a va_list, which is left as it was given.
void AppendFormatted(std::string* block, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

// What Print writes for "%a" and "%" PRId64 / "%" PRIu64, without a format to
// read: a point file holds thousands of values.
void AppendHexFloat(std::string* block, double v);
void AppendDecimal(std::string* block, int64_t v);
void AppendDecimal(std::string* block, uint64_t v);

}  // namespace quorlen
